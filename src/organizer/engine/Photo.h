// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Photographs as the contact table keeps them: whatever they were loaded from, a Windows bitmap
// behind an 8-byte header (little-endian: count 1, type 0x0100, size of the bitmap that follows).

// Decodes a JPEG file's bytes (libjpeg). A file that is not a JPEG, or a damaged one, gives
// false and the reason; the image is then left as it was.
bool DecodeJpeg(const QByteArray& jpeg, QImage* image, QString* error);

// A picture no longer than `longSide` pixels on its long side, scaled down smoothly with its
// proportions kept; a smaller one, or a long side of 0 or less, leaves it as it is.
QImage ScaledToLongSide(const QImage& image, int longSide);

// The stored form of a picture; an empty picture gives an empty value.
QByteArray EncodePhotoField(const QImage& image);

// The picture of a stored value; an empty value gives a null image and true. A value that is
// not in the stored form gives false and the reason.
bool DecodePhotoField(const QByteArray& stored, QImage* image, QString* error);
