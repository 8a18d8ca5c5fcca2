// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

// What the painting of one cell of a list depends on.
struct CellState {
    bool finished = false;     // a task or event whose readiness is "100"
    bool sortedColumn = false; // the column the list is sorted by
    bool title = false;        // a column title
    bool selected = false;
    bool focused = false;
};

struct CellColours {
    QColor background; // invalid: the grid's own colours
    QColor text;
};

// The colours of a list cell. The rules are taken in order and a later one wins: finished
// records money-green, the sorted column yellow, titles grey, the selection blue, the focused
// cell green.
CellColours ChooseCellColours(const CellState& cell);

// The readiness text that marks a finished task or event.
inline constexpr char16_t kFinishedReadiness[] = u"100";
