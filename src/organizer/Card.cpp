// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/Card.h"

#include <QPainter>
#include <QPainterPath>
#include <QPrinter>

QImage DrawCard(const CardContent& content)
{
    QImage card(kCardSize, QImage::Format_RGB32);
    card.fill(Qt::white);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame from (5,5) to (500,290), corners 12 x 12, a black pen 3 pixels wide.
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(5, 5, 495, 285), 6, 6);

    if (!content.photo.isNull() && content.photoBox.isValid())
        painter.drawImage(content.photoBox, content.photo);

    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QRect room(0, 0, kCardSize.width(), 20);
    font.setBold(true);
    font.setItalic(true);
    painter.setFont(font);
    for (const CardText& caption : content.captions)
        painter.drawText(room.translated(caption.at), Qt::AlignLeft | Qt::AlignTop, caption.text);
    font.setItalic(false);
    painter.setFont(font);
    for (const CardText& value : content.values)
        painter.drawText(room.translated(value.at), Qt::AlignLeft | Qt::AlignTop, value.text);
    return card;
}

QList<PrintTile> PrintTiles(QSize picture, QSize page)
{
    QList<PrintTile> tiles;
    const int across = page.width() / kDotsPerPixel;
    const int down = page.height() / kDotsPerPixel;
    if (across <= 0 || down <= 0)
        return tiles;
    for (int x = 0; x < picture.width(); x += across) {
        for (int y = 0; y < picture.height(); y += down) {
            const int w = std::min(picture.width() - x, across);
            const int h = std::min(picture.height() - y, down);
            tiles.append({QRect(x, y, w, h), QRect(0, 0, w * kDotsPerPixel, h * kDotsPerPixel)});
        }
    }
    return tiles;
}

bool PrintPicture(QPrinter& printer, const QImage& picture, QString* error)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("The printer cannot be used.");
        return false;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QList<PrintTile> tiles = PrintTiles(picture.size(), page.size());
    bool ok = true;
    for (qsizetype i = 0; i < tiles.size() && ok; ++i) {
        // Every tile but the first starts a page of its own.
        if (i > 0)
            ok = printer.newPage();
        painter.drawImage(tiles.at(i).target, picture, tiles.at(i).source);
    }
    // The job is closed also after an error.
    painter.end();
    if (!ok && error)
        *error = QStringLiteral("The printer stopped.");
    return ok;
}
