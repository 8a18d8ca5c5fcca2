// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QString>

// One page of a fax file, as it is shown.
struct FaxPageImage {
    QImage image;                // one bit per pixel, black on white, rows as the file has them
    bool highResolution = false; // about 200 lines per inch (fine); 100 otherwise
    bool wide = false;           // wider than the normal 1728 pixels
    // The page's flags as the viewer reports them: bit 0 high resolution, bit 1 high width.
    int flags() const { return (highResolution ? 1 : 0) | (wide ? 2 : 0); }
};

// How many pages a TIFF file holds; 0 when it is no TIFF.
int FaxPageCount(const QString& path);
// How many of its pages, from the first, decode whole (the rest of a fax broken off may be torn).
int WholeFaxPages(const QString& path);

// Reads every page of a TIFF fax file (or any bilevel TIFF). False with the reason in *error
// when the file is missing, no TIFF, or a page cannot be decoded; nothing is kept then.
bool ReadFaxFile(const QString& path, QList<FaxPageImage>* pages, QString* error);

// The pages as a PDF, each at its true size (204 dots an inch across, 196 or 98 lines an inch
// down), written through a temporary file and a rename; for mailing a received fax.
bool WriteFaxPdf(const QList<FaxPageImage>& pages, const QString& path, QString* error);
