// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A fax page as rows of packed bits (1 = black), as libtiff decodes it.
struct FaxImage {
    int width = 1728;
    QList<QByteArray> rows;
};

// Pages with a pattern that tells rows and pages apart.
QList<FaxImage> PatternPages(int count, int rows = 300);
// Writes TIFF Class F (G3 one-dimensional, 204 × 196 dpi) with libtiff.
bool WriteFaxTiff(const QString& path, const QList<FaxImage>& pages);
// Reads every page back, decoded; empty when the file is no TIFF.
QList<FaxImage> ReadFaxTiff(const QString& path);
