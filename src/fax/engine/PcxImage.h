// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// The most pixels one page of a document may have (an A4 page scanned at 600 dpi has 35
// million) and all the pages of one document together: a header may promise any size, and the
// pages are held in memory whole.
constexpr qint64 kLargestPagePixels = 40'000'000;
constexpr qint64 kLargestDocumentPixels = 400'000'000;

// ZSoft PCX pictures and DCX (several PCX pages in one file), as scanners and fax programs
// wrote them: 1, 2, 4 and 8 bits per pixel in one or more planes, run-length coded. False with
// the reason in *error for anything malformed or too large; nothing is read past the data. A
// DCX file whose directory names one page twice is refused.
bool DecodePcx(const QByteArray& data, QImage* image, QString* error);
bool DecodeDcx(const QByteArray& data, QList<QImage>* pages, QString* error);
