// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/engine/FaxConverter.h"

#include "fax/engine/PcxImage.h"
#include "platform/files/FileUtil.h"
#include "platform/text/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>
#include <QtEndian>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <limits>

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

// A white page of fax black and white: index 0 white, 1 black, as the file's "white is zero".
QImage BlankFaxImage(int width, int height)
{
    QImage mono(width, height, QImage::Format_Mono);
    mono.setColorCount(2);
    mono.setColor(0, qRgb(255, 255, 255));
    mono.setColor(1, qRgb(0, 0, 0));
    mono.fill(0);
    return mono;
}

// Cut at half grey, eight pixels to a byte, the first in the highest bit.
QImage Threshold(const QImage& grey)
{
    QImage mono = BlankFaxImage(grey.width(), grey.height());
    const int width = grey.width();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        uchar* out = mono.scanLine(y);
        for (int x = 0; x < width; x += 8) {
            if (x + 8 <= width) {
                // Eight pixels at once: a pixel is black when its grey's top bit is clear;
                // the multiplication gathers the eight flags, the first pixel highest.
                const quint64 eight = qFromLittleEndian<quint64>(in + x);
                const quint64 black = (~eight & 0x8080808080808080ULL) >> 7;
                out[x >> 3] = uchar((black * 0x8040201008040201ULL) >> 56);
                continue;
            }
            uchar byte = 0;
            const int end = std::min(8, width - x);
            for (int bit = 0; bit < end; ++bit)
                byte |= uchar(in[x + bit] < 128) << (7 - bit);
            out[x >> 3] = byte;
        }
    }
    return mono;
}

// Dithered, so that pictures keep their greys.
QImage Dither(const QImage& grey)
{
    QImage mono = grey.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
    // Black must be index 1, as the file's "white is zero" says.
    if (mono.colorCount() == 2 && qGray(mono.color(1)) > qGray(mono.color(0))) {
        mono.invertPixels();
        mono.setColor(0, qRgb(255, 255, 255));
        mono.setColor(1, qRgb(0, 0, 0));
    }
    return mono;
}

FaxPageImage FaxPageOf(const QImage& mono, const FaxConvertOptions& options)
{
    FaxPageImage page;
    page.image = mono;
    page.highResolution = options.highResolution;
    page.wide = options.wide;
    return page;
}

// ORs a black-and-white picture into a page at a place (the part that falls off is left out).
void Stamp(const QImage& cell, QImage& page, int left, int top)
{
    uchar* const bits = page.bits();
    const qsizetype stride = page.bytesPerLine();
    const uchar* const cellBits = cell.constBits();
    const qsizetype cellStride = cell.bytesPerLine();
    const int shift = left & 7;
    const int room = int(stride) - (left >> 3);
    // The row's bytes that hold pixels; those after them are padding.
    const int used = std::min((cell.width() + 7) / 8, room);
    const int rows = std::min(cell.height(), page.height() - top);
    for (int y = 0; y < rows; ++y) {
        uchar* to = bits + (top + y) * stride + (left >> 3);
        const uchar* from = cellBits + y * cellStride;
        for (int b = 0; b < used; ++b) {
            to[b] |= uchar(from[b] >> shift);
            if (shift && b + 1 < room)
                to[b + 1] |= uchar(from[b] << (8 - shift));
        }
    }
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
    qint64 pixels = 0;
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // The page is held as 32-bit colour: its size is checked before it is set aside, and
        // the document's pages together are held to a limit too.
        const qint64 pagePixels = qint64(width) * height;
        pixels += pagePixels;
        if (width == 0 || height == 0 || width > 20000 || height > 20000 ||
            pagePixels > kLargestPagePixels || pixels > kLargestDocumentPixels) {
            ok = false;
            break;
        }
        QImage page(int(width), int(height), QImage::Format_ARGB32);
        if (page.isNull()) {
            ok = false;
            break;
        }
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
    const QString extension = QFileInfo(path).suffix();
    if (extension == u"bmp")
        return FaxDocument::Bitmap;
    if (extension == u"dcx")
        return FaxDocument::Dcx;
    if (extension == u"pcx")
        return FaxDocument::Pcx;
    if (extension == u"txt")
        return enhancedText ? FaxDocument::EnhancedText : FaxDocument::Text;
    if (extension == u"tif")
        return FaxDocument::Tiff;
    return std::nullopt;
}

QList<FaxPageImage> FaxPagesOfPictures(const QList<QImage>& pictures,
                                       const FaxConvertOptions& options,
                                       const FaxPageProgress& progress)
{
    const int width = PageWidth(options);
    const int length = PageLength(options);
    const double linesPerInch = options.highResolution ? kFineLinesPerInch : kStandardLinesPerInch;
    QList<FaxPageImage> pages;
    for (qsizetype p = 0; p < pictures.size(); ++p) {
        if (progress && !progress(p, pictures.size()))
            break;
        const QImage& picture = pictures.at(p);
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
            pages << FaxPageOf(Dither(grey), options);
        }
    }
    return pages;
}

QList<FaxPageImage> FaxPagesOfText(const QString& text, const FaxConvertOptions& options,
                                   bool enhanced, const FaxPageProgress& progress)
{
    const int width = PageWidth(options);
    // Text is laid out on fine lines and halved for standard resolution.
    QFont font;
    qsizetype columns = std::numeric_limits<qsizetype>::max();
    // Plain text goes at the typewriter's pitch: six lines to the inch, eight in the small font.
    const int pitch = int(kFineLinesPerInch / (options.smallFont ? 8 : 6));
    if (enhanced) {
        font = options.enhancedFont;
        const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
        font.setPixelSize(std::max(6, int(std::lround(points * kDotsPerInch / 72.0))));
    } else {
        font = QFont(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        columns = options.smallFont ? 132 : 80;
        // The largest size whose columns fit between the margins and whose lines fit the pitch.
        int size = 8;
        for (int candidate = 8; candidate < 80; ++candidate) {
            font.setPixelSize(candidate);
            const QFontMetrics trial(font);
            if (trial.horizontalAdvance(QString(columns, u'M')) > width - 2 * kTextMargin ||
                trial.height() > pitch)
                break;
            size = candidate;
        }
        font.setPixelSize(size);
    }
    // Glyphs drawn in black and white only, as the fax sends them.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    const int usable = width - 2 * kTextMargin;
    const int lineHeight = enhanced ? metrics.lineSpacing() : pitch;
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
                // Plain text has its columns; enhanced text is measured, halving the search.
                qsizetype fits = std::min<qsizetype>(rest.size(), columns);
                if (enhanced && metrics.horizontalAdvance(rest) > usable) {
                    qsizetype low = 1, high = rest.size();
                    while (low < high) {
                        const qsizetype middle = (low + high + 1) / 2;
                        if (metrics.horizontalAdvance(rest.left(middle)) <= usable)
                            low = middle;
                        else
                            high = middle - 1;
                    }
                    fits = low;
                }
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
    // Nothing after the last form feed but an end of line makes no page.
    while (sheets.size() > 1 && std::all_of(sheets.last().cbegin(), sheets.last().cend(),
                                            [](const QString& line) { return line.isEmpty(); }))
        sheets.removeLast();

    QList<FaxPageImage> pages;
    const double shrink = options.highResolution ? 1.0 : double(kStandardLength) / kFineLength;
    if (!enhanced) {
        // Typewriter text: every character in its cell, each character drawn once and then
        // copied, which spares drawing and scanning whole grey pages.
        const int advance = metrics.horizontalAdvance(u'M');
        QHash<char16_t, QImage> glyphs;
        const auto glyph = [&](QChar c) -> const QImage& {
            auto found = glyphs.find(c.unicode());
            if (found != glyphs.end())
                return *found;
            QImage cell(advance * 2, std::max(1, int(std::ceil(lineHeight * shrink))),
                        QImage::Format_Grayscale8);
            cell.fill(255);
            QPainter painter(&cell);
            painter.scale(1.0, shrink);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(0, metrics.ascent(), QString(c));
            painter.end();
            return *glyphs.insert(c.unicode(), Threshold(cell));
        };
        for (const QStringList& lines : std::as_const(sheets)) {
            if (progress && !progress(pages.size(), sheets.size()))
                break;
            QImage page = BlankFaxImage(width, PageLength(options));
            for (int row = 0; row < lines.size(); ++row) {
                const int top = int(std::lround((kTextMargin + row * lineHeight) * shrink));
                const QString& line = lines.at(row);
                for (qsizetype column = 0; column < line.size(); ++column) {
                    if (line.at(column) != u' ')
                        Stamp(glyph(line.at(column)), page, kTextMargin + int(column) * advance,
                              top);
                }
            }
            pages << FaxPageOf(page, options);
        }
        return pages;
    }
    // One sheet of paper, wiped for each page.
    QImage grey(width, PageLength(options), QImage::Format_Grayscale8);
    for (const QStringList& lines : std::as_const(sheets)) {
        if (progress && !progress(pages.size(), sheets.size()))
            break;
        grey.fill(255);
        QPainter painter(&grey);
        // Standard resolution has half as many lines: the fine layout drawn at half height.
        if (!options.highResolution)
            painter.scale(1.0, double(kStandardLength) / kFineLength);
        painter.setFont(font);
        painter.setPen(Qt::black);
        int y = kTextMargin + metrics.ascent();
        for (const QString& line : lines) {
            painter.drawText(kTextMargin, y, line);
            y += lineHeight;
        }
        painter.end();
        pages << FaxPageOf(Threshold(grey), options);
    }
    return pages;
}

bool WriteFaxFile(const QString& path, const QList<FaxPageImage>& pages, QString* error,
                  const FaxPageProgress& progress)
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
    bool stopped = false;
    for (int p = 0; p < pages.size() && ok; ++p) {
        if (progress && !progress(p, pages.size())) {
            stopped = true;
            break;
        }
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
    if (stopped) {
        *error = QStringLiteral("запись «%1» прервана").arg(path);
        return false;
    }
    if (!ok) {
        *error = QStringLiteral("не удалось записать «%1»").arg(path);
        return false;
    }
    // The finished file takes the old one's place in one step.
    if (!MoveFile(temporary.fileName(), path, error))
        return false;
    temporary.setAutoRemove(false);
    return true;
}

bool ConvertToFaxFile(const QString& document, FaxDocument kind, const QString& output,
                      const FaxConvertOptions& options, const FaxConvertProgress& progress,
                      QString* error, bool* aborted)
{
    *aborted = false;
    const qint64 total = std::max<qint64>(1, QFileInfo(document).size());
    // Drawing the pages takes the most of the time, writing them the rest: the progress goes
    // page by page through both.
    constexpr double kDrawn = 0.75;
    const auto stage = [&](double from, double part) -> FaxPageProgress {
        if (!progress)
            return {};
        return [&progress, aborted, total, from, part](qsizetype done, qsizetype count) {
            const double share = count > 0 ? double(done) / double(count) : 1.0;
            if (!progress(qint64((from + part * share) * double(total)), total))
                *aborted = true;
            return !*aborted;
        };
    };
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
        pages = FaxPagesOfText(DecodeText(file.readAll()), options,
                               kind == FaxDocument::EnhancedText, stage(0, kDrawn));
    } else {
        QList<QImage> pictures;
        if (!ReadPictures(document, kind, &pictures, error))
            return false;
        pages = FaxPagesOfPictures(pictures, options, stage(0, kDrawn));
    }
    if (*aborted)
        return false;
    if (!WriteFaxFile(output, pages, error, stage(kDrawn, 1 - kDrawn)))
        return false;
    if (progress)
        progress(total, total);
    return true;
}
