// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxPrinting.h"

#include "fax/engine/FaxImages.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

// Prints a fax file sheet by sheet, with the file name above each page and its number below. The
// whole file is read before the painter starts, so an unreadable one sends nothing to the printer;
// a failure returns false.
bool PrintFax(QPrinter& printer, const QString& file, QString* error)
{
    QList<FaxPageImage> pages;
    if (!ReadFaxFile(file, &pages, error))
        return false;
    int from = 1, to = int(pages.size());
    // The range is clamped to the file: with 5 pages, 2 to 9 prints 2 to 5. An unset end means the
    // last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        *error = QStringLiteral("принтер недоступен");
        return false;
    }
    const QString name = QFileInfo(file).fileName();
    const QRect sheet = painter.viewport();
    const QFontMetrics metrics(painter.font());
    const int band = metrics.height() * 2;
    for (int n = from; n <= to; ++n) {
        // begin() has already opened the first sheet, so only later pages need a new one.
        if (n > from)
            printer.newPage();
        const FaxPageImage& page = pages.at(n - 1);
        painter.drawText(QRect(sheet.left(), sheet.top(), sheet.width(), band),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("FILE: ") + name);
        painter.drawText(QRect(sheet.left(), sheet.bottom() - band, sheet.width(), band),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("PAGE: %1 of %2").arg(n).arg(pages.size()));
        // The page fills the room between header and footer, in its proportions (standard
        // resolution lines are twice as tall).
        const QRect room(sheet.left(), sheet.top() + band, sheet.width(),
                         sheet.height() - 2 * band);
        // A standard resolution page of 1728 by 1100 counts as 1728 by 2200 before scaling.
        QSizeF size(page.image.width(), page.image.height() * (page.highResolution ? 1.0 : 2.0));
        size.scale(room.size(), Qt::KeepAspectRatio);
        // Centred across the sheet, but set against the header.
        const QRectF target(room.left() + (room.width() - size.width()) / 2, room.top(),
                            size.width(), size.height());
        painter.drawImage(target, page.image);
    }
    painter.end();
    return true;
}
