// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfFile.h"
#include "platform/dbf/DbfFilter.h"
#include "platform/dbf/DbfFormat.h"
#include "platform/dbf/MappedFile.h"
#include "platform/dbf/MemoFile.h"
#include "platform/dbf/NtxIndex.h"
#include "platform/dbf/RecordCodec.h"
#include "platform/dbf/TableCipher.h"
#include "platform/dbf/VisitOrder.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

#include <cstdint>
#include <memory>
#include <vector>

namespace dbf {

// A dBase table file (with its .dbt memo file) opened for reading and writing, shared with any
// other program that has it open. Locks follow the Clipper convention as fcntl byte-range
// locks of the open file description: a record at 1 000 000 000 + its number, the header (for
// appends and memo space) at 1 000 000 000, the whole file from 1 000 000 001.
//
// Navigation works like a dataset: first() leaves bof() set, next() past the last visible
// record sets eof() and stays on it. Records marked as deleted are skipped; while a filter is
// on, only matching records are visited; while an index is active, records come in its order.
//
// Failing operations return false and leave the reason in errorString().
//
// The work is shared out: DbfFile holds the files, their locks and the reading and writing of
// records, RecordCodec turns field values into record bytes and back, CompiledFilter holds the
// filter and compares records with it, and VisitOrder holds the order of the visit and the
// current record. The table holds the editing of a record and its memos.
class DbfTable {
public:
    enum class State { Browse, Edit, Insert };

    DbfTable();
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // Creates an empty table (and its memo file when it has memo fields), replacing any file of
    // that name. A non-blank password makes it an enciphered table.
    static bool create(const QString& path, Level level, const QList<FieldDef>& fields,
                       const QString& password, QString* error);

    // Opens an existing table. With a blank password an enciphered table still opens: its
    // values read as the stored bytes and it refuses writes. With a wrong password values read
    // as unreadable bytes and writes are refused.
    bool open(const QString& path, const QString& password);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    // Trades everything with `other` (what each has open, and where it stands).
    void swap(DbfTable& other) noexcept;
    const QString& fileName() const { return m_file.path(); }
    const QString& errorString() const { return m_file.errorString(); }

    void setReadBufferSize(int bytes);
    // How long a busy lock is retried before the operation fails.
    void setLockTimeout(int milliseconds) { m_file.setLockTimeout(milliseconds); }

    Level level() const { return m_file.header().level; }
    bool isEncrypted() const { return m_file.header().encrypted; }
    // False when the password does not open the table's cipher: nothing may be written.
    bool isWritable() const { return m_file.isWritable(); }

    // Fields.
    const QList<Field>& fields() const { return m_file.fields(); }
    int fieldIndex(const QString& name) const { return m_file.fieldIndex(name); } // -1: none
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // Navigation.
    bool first();
    bool last();
    bool next();
    bool prior();
    bool eof() const { return m_visit.eof(); }
    bool bof() const { return m_visit.bof(); }
    std::uint32_t recNo() const { return m_visit.recno(); }
    bool setRecNo(std::uint32_t recno);
    std::uint32_t recordCount(); // every record in the file, deleted ones too
    bool isDeleted() const;

    // Values of the current record (or of the record being edited). Text fields come without
    // their trailing padding.
    QString asString(int field) const;
    // The same into a string the caller keeps, so that a scan allocates nothing per value.
    void asString(int field, QString& value) const;
    // The same as a view, valid until the table moves or the record changes: the fastest way
    // to read every field of every record.
    QStringView asStringView(int field) const;
    QString asString(const QString& name) const;
    qint64 asInteger(const QString& name) const;
    double asFloat(const QString& name) const;
    QDate asDate(const QString& name) const;
    bool asBool(const QString& name) const;
    QByteArray asBytes(const QString& name) const; // memo content, or the stored field bytes
    bool isBlankValue(const QString& name) const;

    // Editing: edit() or append(), then the setters, then post() (or cancel()).
    State state() const { return m_state; }
    bool edit();
    bool append();
    bool post();
    void cancel();
    bool setString(const QString& name, const QString& value);
    bool setInteger(const QString& name, qint64 value);
    bool setFloat(const QString& name, double value);
    bool setDate(const QString& name, const QDate& value);
    bool setBool(const QString& name, bool value);
    bool setBytes(const QString& name, const QByteArray& value);
    bool clearValue(const QString& name);

    // How many records this object has written since it was made: a reader that keeps something
    // built from the table sees by it that the table has changed, however close together the
    // writes come.
    std::uint64_t writes() const { return m_file.writes(); }

    // Marks the current record as deleted.
    bool deleteRecord();
    // Removes the records marked as deleted; the others keep their order. Memo texts stay
    // where they are, so their pointers remain valid.
    bool pack();

    // Copies the current record, values and memos, into another table's record being edited,
    // field by field where the names agree.
    bool copyRecordTo(DbfTable& target);

    // Appends stored between these two calls take the header lock once and write the header
    // once at the end: other programs append only after it, and until then they (and a crash)
    // see the table as it was. Meant for a copy being made, or an import done as one step.
    bool beginBulkAppend();
    bool endBulkAppend();
    // Gives up the appends since beginBulkAppend(): the table is as it was before them, and on
    // its first record.
    bool abortBulkAppend();

    // Filters.
    bool setFilterExpression(const QString& expression);
    void setFilter(const Filter& filter);
    const Filter& filter() const { return m_filter.filter(); }
    QString filterExpression() const { return m_filter.filter().expression(); }
    // Switching the filter on or off keeps the current record when it is still visited, and
    // goes to the first record otherwise.
    bool setFiltered(bool on);
    bool isFiltered() const { return m_filter.isOn(); }

    // For list views: the records a scan would visit (filter, deletions and index order
    // respected), and a record read by its number without moving the current record. Of each
    // record only the bytes the filter compares are read where the file can be mapped, so a
    // list costs less than a read of the whole file.
    QList<std::uint32_t> visibleRecords();
    bool readRecord(std::uint32_t recno, QByteArray* record);
    static bool isDeletedRecord(QByteArrayView record) { return record.startsWith(kDeletedFlag); }
    // The text of a field of a record read that way (trailing padding removed; memo fields
    // give their text too).
    QString fieldText(QByteArrayView record, int field) const;
    // The stored bytes of a field of such a record, or of the current record (Windows-1251
    // text, padding kept); empty for memo fields.
    QByteArrayView fieldBytes(QByteArrayView record, int field) const;
    QByteArrayView fieldBytes(int field) const { return fieldBytes(m_visit.record(), field); }
    // Visits the records of the file in file order from record `from` on, deleted ones too,
    // without moving the current record; the bytes are valid during the call only. The visit
    // returns false to stop.
    bool scanRecords(const std::function<bool(std::uint32_t, QByteArrayView)>& visit,
                     std::uint32_t from = 1);
    // Whether a record read that way is one a scan visits (not deleted, passing the filter).
    bool isVisibleRecord(QByteArrayView record) const { return m_visit.isVisible(record); }

    // Indexes: build a Clipper index on one field over all records and make it the order,
    // open an existing index file, or return to file order.
    bool createIndex(const QString& ntxPath, const QString& fieldName, bool descending);
    bool openIndex(const QString& ntxPath);
    void dropIndexes();
    bool isIndexed() const { return m_visit.isIndexed(); }
    // The place of a record in the visiting order (file order or the index's); -1 when it has
    // none.
    qint64 orderOf(std::uint32_t recno) const { return m_visit.positionOf(recno); }

private:
    bool fail(const QString& message) { return m_file.fail(message); }
    // Before a move: the table is open, and a record being edited is given up.
    bool readyToMove();
    bool requireEditing(int field);
    // A setter: the value, made ready for the named field by `encode`, into the record edited.
    template <typename Encode> bool setValue(const QString& name, Encode encode);
    const Field* fieldByName(const QString& name) const;
    // Puts a value made ready for the field into the record being edited.
    bool store(int field, const EncodedValue& value);
    // Stays on the record when it is still visited, goes to the first otherwise.
    void stayOrFirst(std::uint32_t recno);
    bool readMemo(const Field& field, QByteArray* content) const;

    DbfFile m_file;
    CompiledFilter m_filter;
    VisitOrder m_visit{m_file, m_filter};

    State m_state = State::Browse;
    // The current record as text, byte for character, for asStringView; only views of it are
    // handed out.
    mutable std::vector<char16_t> m_recordText;
    mutable QByteArray m_memoBytes; // the memo asked through asStringView
    // Its text, one string per memo field, so that the view of one memo stays as it is while
    // another memo of the record is read.
    mutable QHash<int, QString> m_memoTexts;
    QHash<int, QByteArray> m_pendingMemos;
    std::uint32_t m_lockedRecord = 0;
};

} // namespace dbf
