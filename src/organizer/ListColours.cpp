// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListColours.h"

// The named colours are the classic ones: green is the dark (0,128,0), gray is half-bright.
CellColours ChooseCellColours(const CellState& cell)
{
    CellColours colours;
    if (cell.finished)
        colours = {QColor(192, 220, 192), Qt::black};
    if (cell.sortedColumn)
        colours = {QColor(255, 255, 0), Qt::black};
    if (cell.title)
        colours = {QColor(128, 128, 128), Qt::white};
    if (cell.selected)
        colours = {QColor(0, 0, 255), Qt::white};
    if (cell.focused)
        colours = {QColor(0, 128, 0), Qt::white};
    return colours;
}
