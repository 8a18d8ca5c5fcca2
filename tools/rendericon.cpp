// SPDX-License-Identifier: GPL-3.0-or-later
// Draws an SVG picture as a square PNG, for the installed icon sizes that desktops want as
// bitmaps:
//   rendericon PICTURE.svg SIZE OUTPUT.png
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Shapes are drawn into an image with no application object, so the build needs no display
    // and no runtime folder; a picture with text in it would need a QGuiApplication for its fonts.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    bool sizeRead = false;
    const int size = arguments.size() == 4 ? arguments.at(2).toInt(&sizeRead) : 0;
    if (!sizeRead || size <= 0 || size > 1024) {
        std::fprintf(stderr, "usage: rendericon PICTURE.svg SIZE OUTPUT.png\n");
        return 2;
    }
    const QString source = arguments.at(1);
    const QString target = arguments.at(3);

    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: not a picture that can be drawn\n", qPrintable(source));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The picture keeps its proportions, centred in the square.
        QSizeF drawn =
            renderer.defaultSize().isEmpty() ? QSizeF(size, size) : QSizeF(renderer.defaultSize());
        drawn.scale(size, size, Qt::KeepAspectRatio);
        renderer.render(
            &painter,
            QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn));
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!image.save(target, "PNG")) {
        std::fprintf(stderr, "%s: cannot be written\n", qPrintable(target));
        return 1;
    }
    return 0;
}
