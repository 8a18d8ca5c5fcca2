// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes the freedesktop icons findable everywhere, offscreen too (where no desktop theme names
// the icon folders), with Breeze as the fallback theme, so toolbars look the same on any
// desktop. Call once the application object exists.
void SetUpIconTheme();
