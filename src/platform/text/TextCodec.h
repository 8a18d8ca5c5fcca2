// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// Text files the program writes are UTF-8; files from older installations and other programs
// may be Windows-1251. A file that is not valid UTF-8 is taken to be Windows-1251.
QString DecodeText(const QByteArray& bytes);

QString FromCp1251(QByteArrayView bytes);
// The same into a string the caller keeps, reusing its memory (for scans over many values).
void FromCp1251(QByteArrayView bytes, QString& text);
// The same into room for bytes.size() characters.
void DecodeCp1251(QByteArrayView bytes, char16_t* out);
QByteArray ToCp1251(QStringView text);
// The Windows-1251 byte of a character, or -1 where the code page has none.
int Cp1251Byte(char16_t character);
// Whether every character of the text has a place in Windows-1251.
bool FitsCp1251(QStringView text);
// Each Windows-1251 byte's character.
const std::array<char16_t, 256>& Cp1251ToUnicode();
// Each Windows-1251 byte's small letter (the byte itself where there is none).
const std::array<unsigned char, 256>& Cp1251LowerCase();

// Trim in the classic sense: every character up to and including the space counts as blank,
// control characters too, at both ends.
QString TrimBlanks(const QString& text);
