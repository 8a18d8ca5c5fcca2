// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfFormat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace dbf {

class TableCipher;

// The .dbt file beside a table: 512-byte blocks, block 0 the header with the next free block.
// Every read is checked against the file's size, so a damaged pointer gives an error.
class MemoFile {
public:
    static constexpr int kBlockSize = 512;

    ~MemoFile();

    static bool create(const QString& path, MemoStyle style, const QString& tableName,
                       QString* error);
    bool open(const QString& path, MemoStyle style, QString* error);
    void close();
    // Trades everything with `other` (what each has open, and where it stands).
    void swap(MemoFile& other) noexcept;
    bool isOpen() const { return m_fd >= 0; }

    // Reads the memo starting at the block; block 0 means none and gives empty bytes.
    bool read(std::uint32_t block, TableCipher* cipher, QByteArray* data, QString* error) const;

    // Writes the memo, in place when it still fits the blocks it had, else at the end of the
    // file; *block gives the old block (0 for none) and receives the new one (0 for empty).
    // The caller holds the table's header lock, which also guards the next-free counter.
    bool write(std::uint32_t* block, const QByteArray& data, TableCipher* cipher, QString* error);

    // Forgets what was read ahead, so that the next read sees other programs' changes.
    void invalidateCache() const { m_cacheSize = 0; }

    // Where the file ends and its next free block, to give back what was written after: memos
    // of records appended meanwhile lie past the mark.
    struct Mark {
        qint64 size = -1;
        std::uint32_t nextFree = 0;
    };
    bool mark(Mark* mark, QString* error) const;
    // Cuts the file back to the mark (under the table's header lock, as write() is).
    bool rollBack(const Mark& mark, QString* error);

private:
    std::uint32_t blocksUsed(std::uint32_t block) const;
    // Reads through a window of the file kept from the last read: memos read in a scan lie one
    // after the other, so most reads need no system call.
    bool readAt(char* data, qint64 size, qint64 at) const;
    // The bytes of the file from `at` on as far as the window reaches, at least `minimum` of
    // them unless the file ends first (*available is 0 at or past its end).
    bool windowAt(qint64 at, qint64 minimum, const char** bytes, qint64* available) const;
    // Fills the window from `at` on; false when the file cannot be read there.
    bool fillWindow(qint64 at) const;

    int m_fd = -1;
    MemoStyle m_style = MemoStyle::None;
    QString m_path;
    mutable QByteArray m_cache;
    mutable qint64 m_cacheStart = 0;
    mutable qint64 m_cacheSize = 0;
    mutable qint64 m_fileSize = 0; // as last seen when the window was filled
};

} // namespace dbf
