// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fax/FaxConverter.h"

#include "platform/fax/PcxImage.h"
#include "platform/text/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>

#include <tiffio.h>

#include <cmath>

namespace {

constexpr int kNormalWidth = 1728;
constexpr int kWideWidth = 2048;
// A4 is 297 mm long: 7.7 lines per millimetre in fine resolution, 3.85 in standard.
constexpr int kFineLength = 2287;
constexpr int kStandardLength = 1143;
constexpr double kDotsPerInch = 204;
constexpr double kFineLinesPerInch = 196;
constexpr double kStandardLinesPerInch = 98;
// Text keeps a margin of about 10 mm on each side and at the top.
constexpr int kTextMargin = 80;

int PageWidth(const FaxConvertOptions& options)
{
    return options.wide ? kWideWidth : kNormalWidth;
}

int PageLength(const FaxConvertOptions& options)
{
    return options.highResolution ? kFineLength : kStandardLength;
}

// A grey page turned into fax black and white (1 = black), dithered so that pictures keep
// their greys.
FaxPageImage ToFaxPage(const QImage& grey, const FaxConvertOptions& options)
{
    FaxPageImage page;
    QImage mono = grey.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
    // Black must be index 1, as the file's "white is zero" says.
    if (mono.colorCount() == 2 && qGray(mono.color(1)) > qGray(mono.color(0))) {
        mono.invertPixels();
        mono.setColor(0, qRgb(255, 255, 255));
        mono.setColor(1, qRgb(0, 0, 0));
    }
    page.image = mono;
    page.highResolution = options.highResolution;
    page.wide = options.wide;
    return page;
}

QString Extension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return dot > slash ? path.mid(dot) : QString();
}

// Every page of a TIFF file, whatever its colours and compression, through libtiff.
bool ReadTiffPictures(const QString& path, QList<QImage>* pictures, QString* error)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff) {
        *error = QStringLiteral("это не файл TIFF");
        return false;
    }
    bool ok = true;
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        if (width == 0 || height == 0 || width > 20000 || height > 20000) {
            ok = false;
            break;
        }
        QImage page(int(width), int(height), QImage::Format_ARGB32);
        // libtiff gives ABGR words; Qt's ARGB32 is the other way round.
        if (!TIFFReadRGBAImageOriented(tiff, width, height,
                                       reinterpret_cast<uint32_t*>(page.bits()),
                                       ORIENTATION_TOPLEFT, 0)) {
            ok = false;
            break;
        }
        *pictures << page.rgbSwapped();
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    if (!ok)
        *error = QStringLiteral("страница %1 файла TIFF не читается").arg(pictures->size() + 1);
    return ok;
}

bool ReadPictures(const QString& path, FaxDocument kind, QList<QImage>* pictures, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    if (kind == FaxDocument::Pcx || kind == FaxDocument::Dcx) {
        const QByteArray data = file.readAll();
        if (kind == FaxDocument::Dcx)
            return DecodeDcx(data, pictures, error);
        QImage picture;
        if (!DecodePcx(data, &picture, error))
            return false;
        *pictures = {picture};
        return true;
    }
    file.close();
    if (kind == FaxDocument::Tiff)
        return ReadTiffPictures(path, pictures, error);
    QImageReader reader(path, "bmp");
    do {
        const QImage picture = reader.read();
        if (picture.isNull()) {
            if (pictures->isEmpty()) {
                *error = reader.errorString();
                return false;
            }
            break;
        }
        *pictures << picture;
    } while (reader.jumpToNextImage());
    return true;
}

} // namespace

std::optional<FaxDocument> FaxDocumentOf(const QString& path, bool enhancedText)
{
    const QString extension = Extension(path);
    if (extension == u".bmp")
        return FaxDocument::Bitmap;
    if (extension == u".dcx")
        return FaxDocument::Dcx;
    if (extension == u".pcx")
        return FaxDocument::Pcx;
    if (extension == u".txt")
        return enhancedText ? FaxDocument::EnhancedText : FaxDocument::Text;
    if (extension == u".tif")
        return FaxDocument::Tiff;
    return std::nullopt;
}

QList<FaxPageImage> FaxPagesOfPictures(const QList<QImage>& pictures,
                                       const FaxConvertOptions& options)
{
    const int width = PageWidth(options);
    const int length = PageLength(options);
    const double linesPerInch = options.highResolution ? kFineLinesPerInch : kStandardLinesPerInch;
    QList<FaxPageImage> pages;
    for (const QImage& picture : pictures) {
        if (picture.isNull())
            continue;
        // One picture pixel for one fax dot across, fewer when the picture is wider than the
        // page; twice as many for small pictures when asked. Down the page the proportions
        // are kept, or the height halved when asked.
        double across = picture.width() > width ? double(width) / picture.width() : 1.0;
        if (options.scaling == 1 && picture.width() * 2 <= width)
            across = 2.0;
        const double down =
            options.scaling == 2 ? across * 0.5 : across * linesPerInch / kDotsPerInch;
        const int scaledWidth = std::max(1, int(std::lround(picture.width() * across)));
        const int scaledHeight = std::max(1, int(std::lround(picture.height() * down)));
        const QImage scaled =
            picture.convertToFormat(QImage::Format_Grayscale8)
                .scaled(scaledWidth, scaledHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int left = options.centered ? (width - scaledWidth) / 2 : 0;
        for (int top = 0; top < scaledHeight; top += length) {
            const int rows = std::min(length, scaledHeight - top);
            QImage grey(width, rows, QImage::Format_Grayscale8);
            grey.fill(255);
            QPainter painter(&grey);
            painter.drawImage(QPoint(left, 0), scaled, QRect(0, top, scaledWidth, rows));
            painter.end();
            pages << ToFaxPage(grey, options);
        }
    }
    return pages;
}

QList<FaxPageImage> FaxPagesOfText(const QString& text, const FaxConvertOptions& options,
                                   bool enhanced)
{
    const int width = PageWidth(options);
    // Text is laid out on fine lines and halved for standard resolution.
    QFont font;
    if (enhanced) {
        font = options.enhancedFont;
        const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
        font.setPixelSize(std::max(6, int(std::lround(points * kDotsPerInch / 72.0))));
    } else {
        font = QFont(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        const int columns = options.smallFont ? 132 : 80;
        font.setPixelSize(1);
        // The largest size whose columns fit between the margins.
        int size = 8;
        for (int candidate = 8; candidate < 80; ++candidate) {
            font.setPixelSize(candidate);
            if (QFontMetrics(font).horizontalAdvance(QString(columns, u'M')) >
                width - 2 * kTextMargin)
                break;
            size = candidate;
        }
        font.setPixelSize(size);
    }
    const QFontMetrics metrics(font);
    const int usable = width - 2 * kTextMargin;
    const int lineHeight = metrics.lineSpacing();
    const int linesPerPage = std::max(1, (kFineLength - 2 * kTextMargin) / lineHeight);

    // Lines as they go on paper: long lines wrap at a blank where one is near; form feeds
    // start a new page.
    QList<QStringList> sheets{{}};
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    normal.replace(u'\t', QStringLiteral("        "));
    for (const QString& raw : normal.split(u'\n')) {
        QStringList pieces = raw.split(u'\f');
        for (int p = 0; p < pieces.size(); ++p) {
            if (p > 0)
                sheets.append(QStringList());
            QString rest = pieces.at(p);
            do {
                qsizetype fits = rest.size();
                while (fits > 1 && metrics.horizontalAdvance(rest.left(fits)) > usable)
                    --fits;
                if (fits < rest.size()) {
                    const qsizetype blank = rest.left(fits).lastIndexOf(u' ');
                    if (blank > fits / 2)
                        fits = blank + 1;
                }
                if (sheets.last().size() >= linesPerPage)
                    sheets.append(QStringList());
                sheets.last() << rest.left(fits);
                rest = rest.mid(fits);
            } while (!rest.isEmpty());
        }
    }
    if (sheets.size() > 1 && sheets.last().isEmpty())
        sheets.removeLast();

    QList<FaxPageImage> pages;
    for (const QStringList& lines : std::as_const(sheets)) {
        QImage grey(width, kFineLength, QImage::Format_Grayscale8);
        grey.fill(255);
        QPainter painter(&grey);
        painter.setFont(font);
        painter.setPen(Qt::black);
        int y = kTextMargin + metrics.ascent();
        for (const QString& line : lines) {
            painter.drawText(kTextMargin, y, line);
            y += lineHeight;
        }
        painter.end();
        if (!options.highResolution)
            grey = grey.scaled(width, kStandardLength, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
        pages << ToFaxPage(grey, options);
    }
    return pages;
}

bool WriteFaxFile(const QString& path, const QList<FaxPageImage>& pages, QString* error)
{
    if (pages.isEmpty()) {
        *error = QStringLiteral("в документе нет страниц");
        return false;
    }
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QStringLiteral("/.faxXXXXXX"));
    if (!temporary.open()) {
        *error = temporary.errorString();
        return false;
    }
    temporary.close();
    TIFF* tiff = TIFFOpen(QFile::encodeName(temporary.fileName()).constData(), "w");
    if (!tiff) {
        *error = QStringLiteral("не удалось записать «%1»").arg(path);
        return false;
    }
    bool ok = true;
    for (int p = 0; p < pages.size() && ok; ++p) {
        const FaxPageImage& page = pages.at(p);
        const QImage& image = page.image;
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height());
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(kDotsPerInch));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION,
                     float(page.highResolution ? kFineLinesPerInch : kStandardLinesPerInch));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height());
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, p, int(pages.size()));
        TIFFSetField(tiff, TIFFTAG_SOFTWARE, "MyDvorlin");
        // Rows go to the file as they are, 1 for black.
        for (int y = 0; y < image.height() && ok; ++y)
            ok = TIFFWriteScanline(tiff, const_cast<uchar*>(image.constScanLine(y)), y, 0) == 1;
        ok = ok && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    if (!ok) {
        *error = QStringLiteral("не удалось записать «%1»").arg(path);
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(temporary.fileName(), path)) {
        *error = QStringLiteral("не удалось записать «%1»").arg(path);
        return false;
    }
    temporary.setAutoRemove(false);
    return true;
}

bool ConvertToFaxFile(const QString& document, FaxDocument kind, const QString& output,
                      const FaxConvertOptions& options, const FaxConvertProgress& progress,
                      QString* error, bool* aborted)
{
    *aborted = false;
    const qint64 total = std::max<qint64>(1, QFileInfo(document).size());
    if (progress && !progress(0, total)) {
        *aborted = true;
        return false;
    }
    QList<FaxPageImage> pages;
    if (kind == FaxDocument::Text || kind == FaxDocument::EnhancedText) {
        QFile file(document);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        pages =
            FaxPagesOfText(DecodeText(file.readAll()), options, kind == FaxDocument::EnhancedText);
    } else {
        QList<QImage> pictures;
        if (!ReadPictures(document, kind, &pictures, error))
            return false;
        pages = FaxPagesOfPictures(pictures, options);
    }
    if (progress && !progress(total / 2, total)) {
        *aborted = true;
        return false;
    }
    if (!WriteFaxFile(output, pages, error))
        return false;
    if (progress)
        progress(total, total);
    return true;
}
