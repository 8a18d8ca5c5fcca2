// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfFile.h"
#include "platform/dbf/DbfFilter.h"
#include "platform/dbf/NtxIndex.h"
#include "platform/dbf/RecordCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>

namespace dbf {

// The order in which a table visits its records and the place in it: file order or an index's,
// records marked as deleted skipped, and while the filter is on only those that pass it. It
// holds the current record as read (the table edits it in place).
//
// first() leaves bof() set, next() past the last visible record sets eof() and stays on it.
// Positions are places in the order; failures leave their reason in the file's error.
class VisitOrder {
public:
    VisitOrder(DbfFile& file, const CompiledFilter& filter)
        : m_file(file)
        , m_filter(filter)
    {}
    VisitOrder(const VisitOrder&) = delete;
    VisitOrder& operator=(const VisitOrder&) = delete;

    // The current record (empty when there is none), its number and its place.
    const QByteArray& record() const { return m_record; }
    QByteArray& record() { return m_record; }
    std::uint32_t recno() const { return m_recno; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    // Moving, on an open table.
    bool first() { return seekEnd(true); }
    bool last() { return seekEnd(false); }
    bool next();
    bool prior();
    bool goTo(std::uint32_t recno);
    // Reads the record again (or another one) as the current record, keeping the place.
    bool load(std::uint32_t recno);
    // No current record (an append given up).
    void clearRecord() { m_record.clear(); }
    // Stays on the record when it is still visited; false otherwise, nothing moved.
    bool stayOn(std::uint32_t recno);
    // After the current record was stored as record `recno` (`added` when appended): it becomes
    // the current one and takes its place in the order.
    bool stored(std::uint32_t recno, bool added);
    // No place, no index: the table was closed.
    void reset();

    // Whether a record is one the order visits.
    bool isVisible(QByteArrayView record) const
    {
        if (record.at(0) == kDeletedFlag)
            return false;
        return !m_filter.isOn() || m_filter.passes(record.constData());
    }
    // The records a scan would visit, in the order.
    QList<std::uint32_t> visibleRecords();
    // The place of a record in the order; -1 when it has none.
    qint64 positionOf(std::uint32_t recno) const;

    // Indexes: the order of a Clipper index on one field of every record, built and written
    // to `ntxPath`, or read from an index file; dropIndexes() returns to file order.
    // Trades where each stands, its order and its index with `other`; each keeps its own
    // table's file and filter.
    void swapState(VisitOrder& other) noexcept;
    bool isIndexed() const { return m_indexed; }
    bool createIndex(const QString& ntxPath, int field, bool descending);
    bool openIndex(const QString& ntxPath);
    void dropIndexes();
    // Builds the order anew from the table (after a pack).
    bool rebuildOrder();

private:
    qint64 positionCount() const
    {
        return m_indexed ? m_order.size() : qint64(m_file.recordCount());
    }
    std::uint32_t recnoAt(qint64 position) const
    {
        return m_indexed ? m_order.at(position) : std::uint32_t(position + 1);
    }
    // Moves from a position in the given direction to the nearest visible record.
    bool seek(qint64 from, int step);
    bool seekEnd(bool fromStart);
    // The visible records in file order, read through the map of the file: only their deletion
    // flags and the fields the filter compares are looked at. False when the file is not mapped
    // (or was cut short meanwhile), with `records` partly filled.
    bool mappedVisibleRecords(QList<std::uint32_t>* records);

    // After a record was stored: its key takes its place in the order and in the index file,
    // without the rest of the table being read.
    bool followIndex(std::uint32_t recno, bool added);
    QByteArrayView keyOf(std::uint32_t recno) const;
    // How many records other than the one at position `skip` come before (key, recno).
    qint64 placeInOrder(QByteArrayView key, std::uint32_t recno, qint64 skip) const;

    DbfFile& m_file;
    const CompiledFilter& m_filter;

    std::uint32_t m_recno = 0;
    qint64 m_position = -1;
    bool m_eof = true;
    bool m_bof = true;
    QByteArray m_record;
    QByteArray m_spare; // the record read before it is known to be visible

    bool m_indexed = false;
    QList<std::uint32_t> m_order;
    QString m_indexPath;
    int m_indexField = -1;
    bool m_indexDescending = false;
    // The index key of every record, by record number, while the order is one this table
    // built; empty for an index opened from a file.
    QByteArray m_keys;
    NtxFile m_ntx;
};

} // namespace dbf
