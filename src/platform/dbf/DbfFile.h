// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfFormat.h"
#include "platform/dbf/MappedFile.h"
#include "platform/dbf/MemoFile.h"
#include "platform/dbf/TableCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace dbf {

// The files of an open table: the .dbf file with its header, the memo file beside it and the
// cipher of an enciphered table, read through a buffer of whole records (or a map of the file,
// for the lists) and written record by record, under the Clipper locks: a record at
// 1 000 000 000 + its number, the header (for appends and memo space) at 1 000 000 000, the
// whole file from 1 000 000 001. Records go in and out deciphered.
//
// It also holds the table's last error: failing operations return false and leave the reason,
// with the file's name, in errorString().
class DbfFile {
public:
    // Not copied (its map and cipher are not): closes the files when it goes.
    ~DbfFile();

    // See DbfTable::create() and DbfTable::open().
    static bool create(const QString& path, Level level, const QList<FieldDef>& fields,
                       const QString& password, QString* error);

    bool open(const QString& path, const QString& password);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    const Header& header() const { return m_header; }
    const QList<Field>& fields() const { return m_header.fields; }
    int fieldIndex(const QString& name) const; // -1 when there is none
    bool isWritable() const { return m_writable; }
    const MemoFile& memo() const { return m_memo; }
    TableCipher* cipher() const { return m_cipher.get(); }

    const QString& errorString() const { return m_error; }
    void setError(const QString& text) const { m_error = text; }
    // Sets the error, with the file's name, and returns false.
    bool fail(const QString& message) const;
    bool requireOpen() const;
    bool requireWritable() const;

    void setReadBufferSize(int bytes);
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }
    // How many records have been written through this object.
    std::uint64_t writes() const { return m_writes; }

    // The count of records as the header holds it now (another program may have appended),
    // never more than the file holds; recordCount() is the one last read or written.
    bool refreshCount();
    std::uint32_t recordCount() const { return m_header.recordCount; }
    qint64 recordOffset(std::uint32_t recno) const
    {
        return qint64(m_header.headerLength) + qint64(recno - 1) * m_header.recordLength;
    }
    // Forgets what was read ahead, so that the next read sees what other programs wrote.
    void invalidateBuffer()
    {
        m_bufferSize = 0;
        m_memo.invalidateCache();
    }

    // Reads a record through the buffer: reading on fills it as far as the file goes.
    bool read(std::uint32_t recno, QByteArray* record);
    bool write(std::uint32_t recno, const QByteArray& record);
    // Stores a record being edited: its memos (by field) first, under the header lock; their
    // pointers go into the record and `memos` is emptied once they are written.
    bool update(std::uint32_t recno, QByteArray* record, QHash<int, QByteArray>* memos);
    // Appends a record with its memos, under the header lock (taken once for a bulk append,
    // whose records are then written many at a time): the count, the new record and the memo
    // space are one step, so two programs appending at once each get a record of their own. Its
    // number goes into `recno`.
    bool append(QByteArray* record, QHash<int, QByteArray>* memos, std::uint32_t* recno);

    // For a table no other program uses yet: appends between these two calls take the header
    // lock once and write the header once at the end.
    bool beginBulkAppend();
    bool endBulkAppend();
    // Takes back every record appended since beginBulkAppend(), with their memos: the files
    // are cut back to where they ended, and the header lock is given up.
    bool abortBulkAppend();

    bool lockRecord(std::uint32_t recno);
    void unlockRecord(std::uint32_t recno);

    // Removes the records marked as deleted, under the lock of the whole file.
    bool pack();

    // Visits the records in file order from record `from` on, deleted ones too; the bytes are
    // valid during the call only. The visit returns false to stop.
    bool scanRecords(const std::function<bool(std::uint32_t, QByteArrayView)>& visit,
                     std::uint32_t from);

    // The records as far as `count` made readable through the map of the file: false when the
    // file cannot be mapped.
    bool mapRecords(std::uint32_t count);
    // The spans of `n` records from record `first` on, side by side (see MappedFile::gather()).
    // False when the file was cut short meanwhile: it is mapped again the next time.
    bool gatherRecords(std::uint32_t first, int n, const QList<MappedFile::Span>& runs, char* out);

    // Trades everything with `other`: what each has open, and how.
    void swap(DbfFile& other) noexcept;

private:
    bool writeHeaderCount(std::uint32_t count);
    // Writes the records appended in bulk so far; everything that reads or writes the file by
    // other means does this first.
    bool flushBulk();
    bool writeMemos(QByteArray* record, QHash<int, QByteArray>* memos);
    bool lock(qint64 start, qint64 length, const QString& what);
    void unlock(qint64 start, qint64 length);
    // One try at setting (or removing) the lock of a region of the file.
    bool setLock(short type, qint64 start, qint64 length);
    bool lockHeader();
    void unlockHeader();

    int m_fd = -1;
    QString m_path;
    Header m_header;
    QHash<QString, int> m_fieldIndex;
    MemoFile m_memo;
    std::unique_ptr<TableCipher> m_cipher;
    bool m_writable = false;
    int m_lockTimeoutMs = 3000;
    int m_readBufferSize = 262144;
    mutable QString m_error;
    std::uint64_t m_writes = 0;
    bool m_bulkAppend = false;
    std::uint32_t m_bulkFirstCount = 0; // the record count when the bulk append began
    MemoFile::Mark m_bulkMemo;
    // Records appended in bulk and not written yet (enciphered), from record m_bulkPendingFirst.
    QByteArray m_bulkPending;
    std::uint32_t m_bulkPendingFirst = 0;

    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    qint64 m_bufferSize = 0;
    // The file seen through a map, for listing the visible records.
    MappedFile m_map;
};

} // namespace dbf
