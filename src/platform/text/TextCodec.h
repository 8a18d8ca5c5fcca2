// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Text files the program writes are UTF-8; files from older installations and other programs
// may be Windows-1251. A file that is not valid UTF-8 is taken to be Windows-1251.
QString DecodeText(const QByteArray& bytes);

QString FromCp1251(QByteArrayView bytes);
QByteArray ToCp1251(QStringView text);

// Trim in the classic sense: every character up to and including the space counts as blank,
// control characters too, at both ends.
QString TrimBlanks(const QString& text);
