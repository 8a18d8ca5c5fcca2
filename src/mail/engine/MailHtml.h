// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The most tables one inside another's cell that the HTML view shows as tables. Qt lays out a
// table in a cell about twice for each table around it, so each level doubles the time: a
// message of a few hundred bytes of tables nested twenty deep would hold the window for a minute.
constexpr int kMostNestedTables = 8;

// The largest length (in pixels or points, or a percentage) the HTML view takes from a message:
// Qt's layout counts in fixed point up to about 33 million pixels, and a padding, spacing, margin
// or line height past that makes it run without end. Anything larger is shown as this much.
constexpr double kLongestHtmlLength = 10000;

// The HTML the mail page's HTML view is given for a text: the text itself when Qt can lay it out
// as it is; else the same document (as Qt writes it) with each table nested more than
// kMostNestedTables deep replaced by its text and each length held to kLongestHtmlLength.
// Nothing the text refers to (pictures, style sheets) is loaded.
QString ShownHtml(const QString& text);
