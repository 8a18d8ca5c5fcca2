// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/VisitOrder.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace dbf {

// --- Moving ----------------------------------------------------------------------------

bool VisitOrder::seek(qint64 from, int step)
{
    // A start outside the range, such as -1 or the count itself, finds nothing at once. The
    // current record, its number and its place change only when a visible record is found, which
    // is how next() and prior() can stay where they are at either end.
    const qint64 count = positionCount();
    for (qint64 p = from; p >= 0 && p < count; p += step) {
        // Read into the spare buffer and swap: a scan allocates nothing per record.
        if (!m_file.read(recnoAt(p), &m_spare))
            return false;
        if (isVisible(m_spare)) {
            m_record.swap(m_spare);
            m_recno = recnoAt(p);
            m_position = p;
            return true;
        }
    }
    return false;
}

// Goes to the first (or last) visited record; an empty list leaves no current record with both
// ends reached.
bool VisitOrder::seekEnd(bool fromStart)
{
    // Other programs may have written to the file, so a jump to either end starts from a fresh
    // count and freshly read records.
    m_file.refreshCount();
    m_file.invalidateBuffer();
    // On an empty table the backward search starts at -1 and ends without reading.
    const bool found = fromStart ? seek(0, 1) : seek(positionCount() - 1, -1);
    m_bof = fromStart || !found;
    m_eof = !fromStart || !found;
    if (!found) {
        m_recno = 0;
        m_position = -1;
        m_record.clear();
    }
    return found;
}

bool VisitOrder::next()
{
    // No place in the order: either there is no current record, or goTo() reached one that the
    // index does not list. There is no neighbour to step to.
    if (m_position < 0) {
        m_eof = true;
        return false;
    }
    // The count is refreshed only at the end of the known records. With 10 records in file order,
    // place 9 triggers it, and an 11th appended by another program is then reached by this same
    // step.
    if (m_position + 1 >= positionCount())
        m_file.refreshCount();
    if (seek(m_position + 1, 1)) {
        m_bof = false;
        return true;
    }
    m_eof = true;
    return false;
}

bool VisitOrder::prior()
{
    if (m_position < 0) {
        m_bof = true;
        return false;
    }
    // No refresh is needed here, since records appended to the file lie beyond the place being
    // left.
    if (seek(m_position - 1, -1)) {
        m_eof = false;
        return true;
    }
    m_bof = true;
    return false;
}

bool VisitOrder::goTo(std::uint32_t recno)
{
    // The count is read again only for a number beyond the known one. Visibility is not asked: a
    // deleted or filtered-out record can be reached by its number.
    if (recno > m_file.recordCount())
        m_file.refreshCount();
    if (recno < 1 || recno > m_file.recordCount())
        return m_file.fail(QStringLiteral("нет записи %1").arg(recno));
    if (!load(recno))
        return false;
    m_position = positionOf(recno);
    m_eof = m_bof = false;
    return true;
}

bool VisitOrder::load(std::uint32_t recno)
{
    if (!m_file.read(recno, &m_record))
        return false;
    // The number changes only after a successful read; the place is left to the caller, which
    // knows whether the record is another one.
    m_recno = recno;
    return true;
}

bool VisitOrder::stayOn(std::uint32_t recno)
{
    m_file.refreshCount();
    if (recno >= 1 && recno <= m_file.recordCount() && load(recno) && isVisible(m_record)) {
        m_position = positionOf(recno);
        m_eof = m_bof = false;
        return true;
    }
    return false;
}

bool VisitOrder::stored(std::uint32_t recno, bool added)
{
    m_recno = recno;
    m_eof = m_bof = false;
    // The new key is taken from m_record, so it must still hold the bytes just stored. The place
    // is looked up afterwards, as a changed key may have moved the record.
    if (m_indexed && !followIndex(m_recno, added))
        return false;
    m_position = positionOf(m_recno);
    return true;
}

void VisitOrder::reset()
{
    // Cleared before dropIndexes(), which would otherwise work out a file-order place from the old
    // number.
    m_recno = 0;
    m_position = -1;
    m_eof = m_bof = true;
    m_record.clear();
    dropIndexes();
}

qint64 VisitOrder::positionOf(std::uint32_t recno) const
{
    // Record 1 is at place 0, and number 0 gives -1, the value for no place.
    if (!m_indexed)
        return qint64(recno) - 1;
    // The quick search needs the record's key in m_keys: with keys 8 bytes wide, record 5 needs at
    // least 40 bytes there. The place found counts only if the order really holds this record at
    // it.
    if (!m_keys.isEmpty() && m_indexField >= 0 && recno >= 1 &&
        qint64(recno) * m_file.fields().at(m_indexField).width <= m_keys.size()) {
        const qint64 place = placeInOrder(keyOf(recno), recno, -1);
        if (place < m_order.size() && m_order.at(place) == recno)
            return place;
    }
    // Without usable keys, as after openIndex(), the order is searched from its start; a record it
    // lacks gives -1.
    return m_order.indexOf(recno);
}

// --- Lists -----------------------------------------------------------------------------

QList<std::uint32_t> VisitOrder::visibleRecords()
{
    QList<std::uint32_t> records;
    if (!m_file.isOpen())
        return records;
    m_file.refreshCount();
    m_file.invalidateBuffer();
    // Which records are visible is learned in one pass through the file, in file order.
    if (!mappedVisibleRecords(&records)) {
        // The mapped pass may have stopped halfway, and its part of the list would otherwise
        // appear twice.
        records.clear();
        m_file.scanRecords(
            [&](std::uint32_t recno, QByteArrayView bytes) {
                if (isVisible(bytes))
                    records.append(recno);
                return true;
            },
            1);
    }
    if (!m_indexed)
        return records;
    // In index order the records lie all over the file: they are listed in the order of the
    // index.
    std::vector<bool> visible(size_t(m_file.recordCount()) + 1, false);
    // Indexed directly by record number, hence the one extra slot for the unused number 0.
    for (const std::uint32_t recno : std::as_const(records))
        visible[recno] = true;
    records.clear();
    const qint64 count = positionCount();
    for (qint64 p = 0; p < count; ++p) {
        const std::uint32_t recno = recnoAt(p);
        // The index may name numbers beyond the table's count, so the bound is checked first.
        // Visible records that the index lacks are left out of the result.
        if (recno < visible.size() && visible[recno])
            records.append(recno);
    }
    return records;
}

bool VisitOrder::mappedVisibleRecords(QList<std::uint32_t>* records)
{
    const std::uint32_t count = m_file.recordCount();
    // Nothing to map, and the empty list is already the right answer.
    if (count == 0)
        return true;
    // An enciphered record is deciphered whole before its fields can be compared; its deletion
    // flag is stored plain.
    if (m_file.cipher() && m_filter.isOn())
        return false;
    if (!m_file.mapRecords(count))
        return false;

    // The bytes looked at, each run of them once: the deletion flag and the compared fields,
    // side by side in a short record of their own.
    QList<MappedFile::Span> spans = {{0, 1}};
    if (m_filter.isOn())
        m_filter.addSpans(&spans);
    // Sorting by start lets one pass join spans that touch or overlap. The flag {0, 1} and a field
    // {1, 8} become the run {0, 9}; a field {20, 4} starts a second run, and the short record is
    // 13 bytes long.
    std::sort(spans.begin(), spans.end(),
              [](const MappedFile::Span& a, const MappedFile::Span& b) { return a.from < b.from; });
    QList<MappedFile::Span> runs;
    for (const MappedFile::Span& span : std::as_const(spans)) {
        if (!runs.isEmpty() && span.from <= runs.last().from + runs.last().length) {
            MappedFile::Span& last = runs.last();
            // The larger end wins, so a span lying inside the run does not shorten it.
            last.length = std::max(last.length, span.from + span.length - last.from);
        } else {
            runs.append(span);
        }
    }
    int shortLength = 0;
    for (const MappedFile::Span& run : std::as_const(runs))
        shortLength += run.length;
    // The filter with the places of its fields in the short record.
    const CompiledFilter filter = m_filter.onRuns(runs);

    // A block of short records at a time, small enough to stay in the processor's cache.
    constexpr int kBlock = 1024;
    QByteArray block(qsizetype(kBlock) * shortLength, Qt::Uninitialized);
    for (std::uint32_t first = 1; first <= count; first += kBlock) {
        // The last block may be short: with 2500 records the blocks start at 1, 1025 and 2049 and
        // hold 1024, 1024 and 452.
        const int n = int(std::min<std::uint32_t>(kBlock, count - first + 1));
        if (!m_file.gatherRecords(first, n, runs, block.data()))
            return false;
        const char* record = block.constData();
        for (int i = 0; i < n; ++i, record += shortLength) {
            // The first run starts at offset 0 of the record, so byte 0 of the short record is the
            // deletion flag.
            if (record[0] != kDeletedFlag && (!filter.isOn() || filter.passes(record)))
                records->append(first + std::uint32_t(i));
        }
    }
    return true;
}

// --- Indexes ---------------------------------------------------------------------------

QByteArrayView VisitOrder::keyOf(std::uint32_t recno) const
{
    // Keys lie by record number, not by place: with width 10, record 3 has bytes 20 to 29. The
    // view points into m_keys and must not be used after that buffer changes.
    const qsizetype width = m_file.fields().at(m_indexField).width;
    return QByteArrayView(m_keys.constData() + (qsizetype(recno) - 1) * width, width);
}

qint64 VisitOrder::placeInOrder(QByteArrayView key, std::uint32_t recno, qint64 skip) const
{
    // A binary search over the order as if the record at `skip` were not in it.
    qint64 low = 0;
    // With 5 records and skip 2, the search runs over 4 places, which stand for places 0, 1, 3 and
    // 4 of the real order. The result is thus the place the skipped record will have once it has
    // moved.
    qint64 high = m_order.size() - (skip >= 0 ? 1 : 0);
    while (low < high) {
        const qint64 middle = (low + high) / 2;
        const std::uint32_t other = m_order.at(skip >= 0 && middle >= skip ? middle + 1 : middle);
        if (CompareNtxItems(keyOf(other), other, key, recno, m_indexDescending) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool VisitOrder::rebuildOrder()
{
    m_file.refreshCount();
    // Dropped first, so that after a failure below no stale keys are left and followIndex() builds
    // everything again.
    m_keys.clear();
    m_ntx.close();
    if (m_indexField < 0) {
        // An index on an expression we do not evaluate: keep its order, new records last.
        const QSet<std::uint32_t> known(m_order.cbegin(), m_order.cend());
        // No keys are kept and no index file is written on this path, so followIndex() comes back
        // here after each stored record; a record already listed keeps its place whatever its new
        // contents.
        for (std::uint32_t recno = 1; recno <= m_file.recordCount(); ++recno) {
            if (!known.contains(recno))
                m_order.append(recno);
        }
        return true;
    }
    const Field& field = m_file.fields().at(m_indexField);
    const qsizetype count = m_file.recordCount();
    const int keySize = field.width;
    // Keys side by side in one buffer, as the index stores them (numbers as digit text that
    // sorts by value); the sort moves record positions, not keys.
    QByteArray keys(count * keySize, Qt::Uninitialized);
    m_file.invalidateBuffer();
    const bool read = m_file.scanRecords(
        [&](std::uint32_t recno, QByteArrayView record) {
            // The buffer has room for exactly count keys, so a record beyond that must not be
            // written into it.
            if (recno > std::uint32_t(count))
                return false;
            const QByteArray key = RecordCodec::indexKey(field, record);
            // Copies keySize bytes whatever the key's length, so indexKey() has to give at least
            // the field's width.
            std::memcpy(keys.data() + qsizetype(recno - 1) * keySize, key.constData(),
                        size_t(keySize));
            return true;
        },
        1);
    if (!read)
        return false;
    std::vector<std::uint32_t> order(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        order[size_t(i)] = std::uint32_t(i + 1);
    // Set before the sort, because the comparison reads the keys through keyOf(), that is, from
    // m_keys.
    m_keys = keys;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareNtxItems(keyOf(a), a, keyOf(b), b, m_indexDescending) < 0;
    });

    // The file wants keys by place, while m_keys stays by record number. With keys B, C, A for
    // records 1, 2, 3 the order is 3, 1, 2 and this buffer holds A, B, C.
    QByteArray orderedKeys(count * keySize, Qt::Uninitialized);
    m_order.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        const std::uint32_t recno = order[size_t(i)];
        m_order[i] = recno;
        std::memcpy(orderedKeys.data() + i * keySize, keyOf(recno).data(), size_t(keySize));
    }
    NtxInfo info;
    info.expression = field.name;
    info.keySize = keySize;
    info.decimals = field.decimals;
    info.descending = m_indexDescending;
    QString reason;
    if (!m_ntx.create(m_indexPath, info, orderedKeys, m_order, &reason)) {
        // Without keys the next stored record leads followIndex() to build the index again.
        m_keys.clear();
        return m_file.fail(reason);
    }
    return true;
}

bool VisitOrder::followIndex(std::uint32_t recno, bool added)
{
    // True for an index read by openIndex(), and also for one built on an empty table, whose first
    // record therefore causes a full build.
    if (m_keys.isEmpty() || m_indexField < 0 || !m_ntx.isOpen())
        return rebuildOrder();
    // The keys held must cover every record but the one just added. With 100 keys, an append that
    // makes the count 101 fits; a count of 102 means a foreign record came in between.
    const Field& field = m_file.fields().at(m_indexField);
    // Records another program appended since are not in the order yet: read it all anew.
    if (m_keys.size() / field.width != qsizetype(m_file.recordCount()) - (added ? 1 : 0) ||
        recno > m_file.recordCount())
        return rebuildOrder();
    const QByteArray key = RecordCodec::indexKey(field, m_record);
    QString reason;
    if (added) {
        // The added record is the last in the file, so appending puts its key exactly where
        // keyOf() looks for it.
        m_keys.append(key);
        m_order.insert(placeInOrder(key, recno, -1), recno);
        return m_ntx.insert(key, recno, &reason) || m_file.fail(reason);
    }
    // A copy and not the view from keyOf(), since the bytes in m_keys are overwritten below while
    // the old key is still needed to remove the entry from the file.
    const QByteArray old = keyOf(recno).toByteArray();
    if (old == key)
        return true;
    // Searched while m_keys still holds the old key; once it is overwritten, the order would no
    // longer be sorted at this place and the search could miss.
    const qint64 from = placeInOrder(old, recno, -1);
    if (from >= m_order.size() || m_order.at(from) != recno)
        return rebuildOrder();
    const qint64 to = placeInOrder(key, recno, from);
    std::memcpy(m_keys.data() + qsizetype(recno - 1) * field.width, key.constData(),
                size_t(field.width));
    // Only the records between the old place and the new one move.
    auto begin = m_order.begin();
    // In the order 4 7 2 9, moving place 3 to place 1 gives 4 9 7 2, and moving place 0 to place 2
    // gives 7 2 4 9.
    if (to < from)
        std::rotate(begin + to, begin + from, begin + from + 1);
    else if (to > from)
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    if (!m_ntx.remove(old, recno, &reason) || !m_ntx.insert(key, recno, &reason)) {
        // The file no longer matches: build it again from the table.
        return rebuildOrder();
    }
    return true;
}

bool VisitOrder::createIndex(const QString& ntxPath, int field, bool descending)
{
    // The index settings below must be in place before rebuildOrder(), which reads them. If it
    // fails, any earlier index is gone as well and the table is back in file order.
    const std::uint32_t current = m_recno;
    m_indexPath = ntxPath;
    m_indexField = field;
    m_indexDescending = descending;
    m_indexed = true;
    if (!rebuildOrder()) {
        dropIndexes();
        return false;
    }
    // The old place counted in the former order, so the same record is looked up in the new one.
    if (current)
        m_position = positionOf(current);
    return true;
}

bool VisitOrder::openIndex(const QString& ntxPath)
{
    QFile file(ntxPath);
    if (!file.open(QIODevice::ReadOnly))
        return m_file.fail(
            QStringLiteral("не открывается индекс %1: %2").arg(ntxPath, file.errorString()));
    const QByteArray bytes = file.readAll();
    NtxInfo info;
    QList<std::uint32_t> order;
    QString reason;
    m_file.refreshCount();
    if (!ReadNtx(bytes, m_file.recordCount(), &info, &order, &reason))
        return m_file.fail(QStringLiteral("индекс %1: %2").arg(ntxPath, reason));
    // Reached only after the file has been read and parsed, so a failed open leaves the previous
    // order in force. Only the order is taken over: with no keys and m_ntx closed, the first
    // stored record makes followIndex() rebuild.
    m_keys.clear();
    m_ntx.close();
    m_indexPath = ntxPath;
    m_indexField = m_file.fieldIndex(info.expression);
    m_indexDescending = info.descending;
    m_order = order;
    m_indexed = true;
    return true;
}

void VisitOrder::dropIndexes()
{
    m_indexed = false;
    m_order.clear();
    m_keys.clear();
    m_ntx.close();
    m_indexPath.clear();
    m_indexField = -1;
    // The current record stays the same and only its place is counted anew: record 7 is at place 6
    // in file order.
    if (m_recno)
        m_position = qint64(m_recno) - 1;
}

void VisitOrder::swapState(VisitOrder& other) noexcept
{
    using std::swap;
    // Every data member except the two references is exchanged; a member added to the class has to
    // be added here too, or the two objects would end up with mixed state.
    swap(m_recno, other.m_recno);
    swap(m_position, other.m_position);
    swap(m_eof, other.m_eof);
    swap(m_bof, other.m_bof);
    swap(m_record, other.m_record);
    swap(m_spare, other.m_spare);
    swap(m_indexed, other.m_indexed);
    swap(m_order, other.m_order);
    swap(m_indexPath, other.m_indexPath);
    swap(m_indexField, other.m_indexField);
    swap(m_indexDescending, other.m_indexDescending);
    swap(m_keys, other.m_keys);
    m_ntx.swap(other.m_ntx);
}

} // namespace dbf
