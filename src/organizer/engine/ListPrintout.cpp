// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/ListPrintout.h"

#include <QAbstractItemModel>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

// The bands of whole columns that fit across the page: first column, one past the last.
QList<std::pair<int, int>> ColumnBands(const QList<int>& widths, int pageWidth)
{
    QList<std::pair<int, int>> bands;
    const int columns = int(widths.size());
    for (int first = 0; first < columns;) {
        int end = first;
        int width = 0;
        while (end < columns && (end == first || width + widths.at(end) <= pageWidth))
            width += widths.at(end++);
        bands.append({first, end});
        first = end;
    }
    return bands;
}

} // namespace

bool PrintList(QPagedPaintDevice& device, int resolution, const QAbstractItemModel& model,
               const QList<int>& columnWidths, const QString& title)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double scale = resolution / 96.0;
    auto px = [scale](double pixels) {
        return int(pixels * scale);
    };
    const QRect page = device.pageLayout().paintRectPixels(resolution);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    QFont titleFont = font;
    titleFont.setBold(true);
    const int headerHeight = px(50);
    const int lineHeight = px(20);
    const int columns = std::min(model.columnCount(), int(columnWidths.size()));
    QList<int> widths;
    for (int column = 0; column < columns; ++column)
        widths << px(columnWidths.at(column));

    auto pageHeader = [&](const std::pair<int, int>& band) {
        painter.setFont(titleFont);
        painter.drawText(QRect(px(50), 0, page.width() - px(50), headerHeight / 2),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.setFont(font);
        int x = 0;
        for (int column = band.first; column < band.second; ++column) {
            const int width = widths.at(column);
            const QRect cell(x, headerHeight / 2, width, headerHeight / 2);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(px(2), 0, -px(2), 0), Qt::AlignLeft | Qt::AlignVCenter,
                             model.headerData(column, Qt::Horizontal).toString());
            x += width;
        }
        return headerHeight;
    };

    const QList<std::pair<int, int>> bands = ColumnBands(widths, page.width());
    bool ok = true;
    for (qsizetype b = 0; b < bands.size() && ok; ++b) {
        const std::pair<int, int>& band = bands.at(b);
        if (b > 0)
            ok = device.newPage();
        int y = pageHeader(band);
        for (int row = 0; row < model.rowCount() && ok; ++row) {
            if (y + lineHeight > page.height()) {
                ok = device.newPage();
                y = pageHeader(band);
            }
            int x = 0;
            for (int column = band.first; column < band.second; ++column) {
                const int width = widths.at(column);
                painter.drawText(QRect(x + px(2), y, width - px(4), lineHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter,
                                 model.data(model.index(row, column)).toString());
                x += width;
            }
            y += lineHeight;
        }
    }
    painter.end();
    return ok;
}
