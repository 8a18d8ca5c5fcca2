// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/Card.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>

#include <limits>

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
    QFont captionFont = font;
    captionFont.setItalic(true);
    const PlacedCardTexts placed = PlaceCardTexts(content, captionFont, font);
    painter.setFont(captionFont);
    for (const CardText& caption : placed.captions)
        painter.drawText(room.translated(caption.at), Qt::AlignLeft | Qt::AlignTop, caption.text);
    painter.setFont(font);
    for (const CardText& value : placed.values)
        painter.drawText(room.translated(value.at), Qt::AlignLeft | Qt::AlignTop, value.text);
    return card;
}

PlacedCardTexts PlaceCardTexts(const CardContent& content, const QFont& captionFont,
                               const QFont& valueFont)
{
    constexpr int kGap = 6;
    constexpr int kRightEdge = 492; // inside the frame
    const QFontMetrics captionMetrics(captionFont);
    const QFontMetrics valueMetrics(valueFont);
    PlacedCardTexts placed{content.captions, content.values};
    struct Entry {
        CardText* text;
        bool caption;
    };
    QList<Entry> entries;
    for (CardText& caption : placed.captions)
        entries.append({&caption, true});
    for (CardText& value : placed.values)
        entries.append({&value, false});
    // Line by line, left to right; a caption before a value at the same place.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.text->at.y() != b.text->at.y())
            return a.text->at.y() < b.text->at.y();
        if (a.text->at.x() != b.text->at.x())
            return a.text->at.x() < b.text->at.x();
        return a.caption && !b.caption;
    });
    int line = std::numeric_limits<int>::min();
    int reached = 0;
    for (const Entry& entry : entries) {
        CardText& text = *entry.text;
        if (text.at.y() != line) {
            line = text.at.y();
            reached = 0;
        }
        text.at.setX(std::max(text.at.x(), reached));
        int right = kRightEdge;
        const QRect lineBox(0, text.at.y(), kCardSize.width(), valueMetrics.height());
        if (content.photoBox.isValid() && !content.photo.isNull() &&
            lineBox.intersects(content.photoBox) && text.at.x() < content.photoBox.left())
            right = content.photoBox.left() - kGap;
        if (entry.caption) {
            reached = text.at.x() + captionMetrics.horizontalAdvance(text.text) + kGap;
        } else {
            text.text = valueMetrics.elidedText(text.text, Qt::ElideRight,
                                                std::max(0, right - text.at.x()));
            reached = text.at.x() + valueMetrics.horizontalAdvance(text.text) + kGap;
        }
    }
    return placed;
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
            *error = QStringLiteral("Принтер недоступен.");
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
        *error = QStringLiteral("Печать прервана.");
    return ok;
}
