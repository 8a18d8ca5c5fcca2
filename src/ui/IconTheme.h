// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QColor;
class QString;

// Makes the freedesktop icons findable everywhere, offscreen too (where no desktop theme names
// the icon folders), with Breeze as the fallback theme, so toolbars look the same on any
// desktop. Call once the application object exists.
void SetUpIconTheme();

// Puts a look in force: the program's own base rules (a checked tool button looks pressed),
// then the skin's style sheet (empty for the plain look), then icons to match.
void ApplyLook(const QString& skinStyleSheet);
// The application's style sheet for a skin's style sheet.
QString LookStyleSheet(const QString& skinStyleSheet);

// After a change of the application's style sheet: a toolbar of the new look is drawn off the
// screen, and when its background is dark the light variant of the icons ("breeze-dark") is
// taken, else the theme in force at start, so that icons stay legible in every skin.
void MatchIconsToLook();

// The relative luminance of a colour (0 black, 1 white) and the contrast of two colours, as
// the accessibility guidelines reckon them (1 to 21).
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);
