// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>

namespace dbf {

// dBase III style (32-byte header and descriptors) or dBase 7 (68-byte header, 48-byte
// descriptors, language driver name).
enum class Level { Dbase3, Dbase7 };

// How the memo file lays out a memo: dBase III ends the text with 1A 1A; dBase IV and 7 start
// each memo with FF FF 08 00 and its length.
enum class MemoStyle { None, Dbase3, Dbase4 };

struct FieldDef {
    QString name;    // upper case, at most 10 characters for our own tables
    char type = 'C'; // C N D L M G (F, B and others are read as their stored bytes)
    int width = 0;
    int decimals = 0;

    bool operator==(const FieldDef&) const = default;
};

struct Field : FieldDef {
    int offset = 0; // from the start of the record, past the deletion flag
};

// Field widths fixed by the format.
int DefaultWidth(char type);
inline bool IsMemoType(char type)
{
    return type == 'M' || type == 'G';
}

constexpr int kSaltSize = 8;
constexpr int kKeyCheckSize = 4;

struct Header {
    Level level = Level::Dbase7;
    std::uint8_t version = 0x04;
    QDate lastUpdate;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    // Enciphered tables keep their salt and key-check value in the reserved bytes 16-27.
    bool encrypted = false;
    QByteArray salt;
    QByteArray keyCheck;
    QList<Field> fields;

    MemoStyle memoStyle() const;
    bool hasMemo() const;
};

// Builds the header of a new empty table.
Header MakeHeader(Level level, const QList<FieldDef>& fields, const QDate& today);

// The bytes of the header, descriptors and terminator (headerLength bytes).
QByteArray SerializeHeader(const Header& header);

// How many bytes ParseHeader needs, judged from the first 32 bytes; 0 when they cannot start
// a table.
int HeaderLengthFromPrefix(const QByteArray& prefix);

// Reads a header; fileSize bounds the records it may claim. Never trusts a count or length
// that the file cannot hold.
bool ParseHeader(const QByteArray& bytes, qint64 fileSize, Header* header, QString* error);

// Checks a field list a table is to be created with.
bool ValidateFields(Level level, const QList<FieldDef>& fields, QString* error);

} // namespace dbf
