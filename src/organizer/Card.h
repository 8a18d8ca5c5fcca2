// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QPrinter;

// A card is a 500 x 300 picture: a rounded black frame on white, captions in bold italic and
// values in bold, each at its top-left point, and optionally a photo in a box.
struct CardText {
    QPoint at;
    QString text;
};

struct CardContent {
    QList<CardText> captions;
    QList<CardText> values;
    QImage photo;
    QRect photoBox; // where the photo is drawn, scaled into it
};

constexpr QSize kCardSize(500, 300);

QImage DrawCard(const CardContent& content);

// Where the texts are drawn. Each keeps its place in the layout unless the text before it on
// its line (measured in its font) reaches that far: then it follows after a small gap. A value
// that would run past the frame or into the photo is cut short with "…".
struct PlacedCardTexts {
    QList<CardText> captions;
    QList<CardText> values;
};
PlacedCardTexts PlaceCardTexts(const CardContent& content, const QFont& captionFont,
                               const QFont& valueFont);

// Printing a picture at 5 printer dots per picture pixel, cut into page-sized tiles, column by
// column: each tile is the picture part `source`, drawn on a page of its own at (0,0) with five
// times its size.
struct PrintTile {
    QRect source;
    QRect target;
};
constexpr int kDotsPerPixel = 5;
QList<PrintTile> PrintTiles(QSize picture, QSize page);

// Prints the picture with the tiles above; false with the reason when the printer fails.
bool PrintPicture(QPrinter& printer, const QImage& picture, QString* error);
