// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;
class QPagedPaintDevice;

// A list printed as it stands in its grid: the title and the column titles at the top of every
// page, then the rows of the model in their order, each column as wide as on the screen (grid
// pixels are laid out on the page as screen pixels of 1/96 inch). Columns that do not fit
// across the page continue on the pages after: the list is printed in bands of whole columns,
// each band with all its rows; a column wider than the page is a band of its own, cut at the
// edge. False when the device cannot be painted on or refuses a new page.
bool PrintList(QPagedPaintDevice& device, int resolution, const QAbstractItemModel& model,
               const QList<int>& columnWidths, const QString& title);
