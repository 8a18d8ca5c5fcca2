// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/engine/FaxImages.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <tiffio.h>

#include <memory>

namespace {

// libtiff reports problems through handlers; the reader says what went wrong itself.
void Quiet(const char*, const char*, va_list) {}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// A page larger than any fax (A3 at 400 dpi is about 4900 × 6900) is no fax.
constexpr uint32_t kLongestSide = 10000;

} // namespace

int FaxPageCount(const QString& path)
{
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(path).constData(), "r"));
    return tiff ? int(TIFFNumberOfDirectories(tiff.get())) : 0;
}

namespace {

// The page the TIFF stands at, decoded; false with the reason when it is no fax page or torn.
bool readPage(TIFF* tiff, int number, FaxPageImage* page, QString* error)
{
    uint32_t width = 0, length = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    float yResolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (width == 0 || length == 0 || width > kLongestSide || length > kLongestSide || bits != 1 ||
        samples != 1) {
        *error = QStringLiteral("страница %1 — не чёрно-белое изображение факса").arg(number);
        return false;
    }
    page->image = QImage(int(width), int(length), QImage::Format_Mono);
    if (page->image.isNull()) {
        *error = QStringLiteral("для страницы %1 не хватает памяти").arg(number);
        return false;
    }
    // Format_Mono keeps the first pixel in the highest bit, as TIFF does.
    page->image.setColorCount(2);
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    page->image.setColor(0, whiteIsZero ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    page->image.setColor(1, whiteIsZero ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowBytes <= 0 || rowBytes > page->image.bytesPerLine()) {
        *error = QStringLiteral("страница %1 повреждена").arg(number);
        return false;
    }
    for (uint32_t row = 0; row < length; ++row) {
        if (TIFFReadScanline(tiff, page->image.scanLine(int(row)), row, 0) != 1) {
            *error = QStringLiteral("страница %1 повреждена").arg(number);
            return false;
        }
    }
    const float perInch = unit == RESUNIT_CENTIMETER ? yResolution * 2.54f : yResolution;
    page->highResolution = perInch >= 150;
    page->wide = width > 1728;
    return true;
}

} // namespace

bool ReadFaxFile(const QString& path, QList<FaxPageImage>* pages, QString* error)
{
    pages->clear();
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    if (!QFile::exists(path)) {
        *error = QStringLiteral("файла нет");
        return false;
    }
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(path).constData(), "r"));
    if (!tiff) {
        *error = QStringLiteral("это не файл факса (TIFF)");
        return false;
    }
    QList<FaxPageImage> read;
    do {
        FaxPageImage page;
        if (!readPage(tiff.get(), int(read.size()) + 1, &page, error))
            return false;
        read << page;
    } while (TIFFReadDirectory(tiff.get()));
    *pages = read;
    return true;
}

int WholeFaxPages(const QString& path)
{
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(path).constData(), "r"));
    if (!tiff)
        return 0;
    int whole = 0;
    QString error;
    do {
        FaxPageImage page;
        if (!readPage(tiff.get(), whole + 1, &page, &error))
            break;
        ++whole;
    } while (TIFFReadDirectory(tiff.get()));
    return whole;
}

bool WriteFaxPdf(const QList<FaxPageImage>& pages, const QString& path, QString* error)
{
    if (pages.isEmpty()) {
        *error = QStringLiteral("В факсе нет страниц.");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Не удаётся записать «%1»: %2").arg(path, file.errorString());
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(204);
        pdf.setTitle(QFileInfo(path).completeBaseName());
        QPainter painter;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const FaxPageImage& page = pages.at(i);
            const double lines = page.highResolution ? 196.0 : 98.0;
            const QSizeF inches(page.image.width() / 204.0, page.image.height() / lines);
            pdf.setPageSize(QPageSize(inches, QPageSize::Inch));
            pdf.setPageMargins(QMarginsF());
            if (i == 0 ? !painter.begin(&pdf) : !pdf.newPage()) {
                *error = QStringLiteral("Не удаётся записать «%1».").arg(path);
                return false;
            }
            painter.drawImage(QRectF(0, 0, page.image.width(), inches.height() * 204), page.image);
        }
        painter.end();
    }
    if (!file.commit()) {
        *error = QStringLiteral("Не удаётся записать «%1»: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
