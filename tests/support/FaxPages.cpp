// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaxPages.h"

#include <QFile>

#include <tiffio.h>

QList<FaxImage> PatternPages(int count, int rows)
{
    QList<FaxImage> pages;
    for (int p = 0; p < count; ++p) {
        FaxImage page;
        for (int r = 0; r < rows; ++r) {
            QByteArray row(page.width / 8, '\0');
            // A black bar whose place follows the row and the page, and a frame.
            const int from = (r * 3 + p * 40) % (row.size() - 20);
            for (int b = from; b < from + 10 + p; ++b)
                row[b] = char(0xff);
            row[0] = char(0x80);
            row[row.size() - 1] = char(0x01);
            page.rows << row;
        }
        pages << page;
    }
    return pages;
}

bool WriteFaxTiff(const QString& path, const QList<FaxImage>& pages)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    bool ok = true;
    for (int p = 0; p < pages.size() && ok; ++p) {
        const FaxImage& page = pages.at(p);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, int(page.rows.size()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0f);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, int(page.rows.size()));
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, p, int(pages.size()));
        for (int r = 0; r < page.rows.size() && ok; ++r) {
            QByteArray row = page.rows.at(r);
            ok = TIFFWriteScanline(tiff, row.data(), r, 0) == 1;
        }
        ok = ok && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return ok;
}

QList<FaxImage> ReadFaxTiff(const QString& path)
{
    QList<FaxImage> pages;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return pages;
    do {
        uint32_t width = 0, length = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
        FaxImage page;
        page.width = int(width);
        QByteArray row(int(TIFFScanlineSize(tiff)), '\0');
        for (uint32_t r = 0; r < length; ++r) {
            if (TIFFReadScanline(tiff, row.data(), r, 0) != 1)
                break;
            page.rows << row;
        }
        pages << page;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}
