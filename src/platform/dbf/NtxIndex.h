// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace dbf {

// A Clipper .ntx index: 1024-byte pages holding a B-tree of (child page, record, key) items.
struct NtxKey {
    QByteArray key; // as stored in the index, keySize bytes
    std::uint32_t recno = 0;
};

struct NtxInfo {
    QString expression;
    int keySize = 0;
    int decimals = 0;
    bool unique = false;
    bool descending = false;
};

// Writes an index over keys already in index order (ascending, or descending when so marked):
// `keys` holds keySize bytes for each record of `recnos`, one after the other.
bool WriteNtx(const QString& path, const NtxInfo& info, const QByteArray& keys,
              const QList<std::uint32_t>& recnos, QString* error);

// Reads an index file and returns its record numbers in index order. Every page offset, count
// and record number is checked (records against recordCount), and a page is never visited
// twice, so a damaged file gives an error instead of a crash or an endless walk.
bool ReadNtx(const QByteArray& file, std::uint32_t recordCount, NtxInfo* info,
             QList<std::uint32_t>* order, QString* error);

// The key text Clipper stores for a number of the field's width and decimals: digits padded
// with zeros, so that text order is numeric order for numbers that are not negative.
QByteArray NtxNumericKey(double value, int width, int decimals);

} // namespace dbf
