// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The most tables one inside another's cell that the HTML view shows as tables. Qt lays out a
// table in a cell about twice for each table around it, so each level doubles the time: a
// message of a few hundred bytes of tables nested twenty deep would hold the window for a minute.
constexpr int kMostNestedTables = 8;

// The HTML the mail page's HTML view is given for a text: the text itself when its tables nest at
// most kMostNestedTables deep; else the same document (as Qt writes it) with each table deeper
// than that replaced by its text. Nothing the text refers to (pictures, style sheets) is loaded.
QString ShownHtml(const QString& text);
