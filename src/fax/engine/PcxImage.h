// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// ZSoft PCX pictures and DCX (several PCX pages in one file), as scanners and fax programs
// wrote them: 1, 2, 4 and 8 bits per pixel in one or more planes, run-length coded. False with
// the reason in *error for anything malformed; nothing is read past the data.
bool DecodePcx(const QByteArray& data, QImage* image, QString* error);
bool DecodeDcx(const QByteArray& data, QList<QImage>* pages, QString* error);
