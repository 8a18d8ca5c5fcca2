// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

// The pictures of the guard's events, kept in the folder CAM/ of the data folder.

// "2027-01-03_10-15-02_1.jpg": the event's date and time, and the picture's place in its series.
QString GuardPictureName(const QDateTime& event, int index);
// The event's date and time in a name that GuardPictureName made; not valid for any other name.
QDateTime GuardPictureTime(const QString& fileName);

// The picture as JPEG (quality 1 to 100), through libjpeg; false with the reason.
bool EncodeJpeg(const QImage& image, int quality, QByteArray* jpeg, QString* error);

// Writes the bytes as the file, whole or not at all (under another name first, then renamed), as
// long as `keepFree` bytes of its disk stay free; false with the reason.
bool WritePicture(const QString& path, const QByteArray& bytes, qint64 keepFree, QString* error);

struct PictureCleanUp {
    int removed = 0;
    qint64 bytesKept = 0; // what the guard's pictures take after it
};
// Removes the guard's pictures in the folder taken more than `days` days before `now`, then the
// oldest of the others until they take at most `maxBytes`. Files the guard did not name are left
// alone, and so is anything outside the folder.
PictureCleanUp CleanPictures(const QString& folder, const QDateTime& now, int days,
                             qint64 maxBytes);
