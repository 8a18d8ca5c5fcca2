// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfTable.h"

#include "platform/dbf/RawIo.h"

#include "platform/clock/Clock.h"
#include "platform/dbf/NtxIndex.h"
#include "platform/files/FileUtil.h"
#include "platform/text/Cp1251Blocks.h"
#include "platform/text/TextCodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbf {

namespace {

// How much of the table a pack reads at a time.
constexpr qint64 kPackBlock = 256 * 1024;

using namespace io;

constexpr qint64 kLockBase = 1000000000LL;
constexpr qint64 kFileLockLength = 1000000000LL;
constexpr char kEndOfFile = 0x1A;
constexpr char kDeleted = '*';
constexpr char kLive = ' ';

// Letter case is ignored when filters compare text (Cyrillic too): the user looks for "дом"
// and expects "Дом". Built once from the code page's own letters.
const std::array<unsigned char, 256>& upperCaseTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = FromCp1251(all);
        for (int i = 0; i < 256; ++i) {
            const QChar upper = text.at(i).toUpper();
            const QByteArray back = ToCp1251(QStringView(&upper, 1));
            t[size_t(i)] = (upper == text.at(i) || back.isEmpty())
                               ? static_cast<unsigned char>(i)
                               : static_cast<unsigned char>(back[0]);
        }
        return t;
    }();
    return table;
}

QByteArray toUpperBytes(QByteArray bytes)
{
    const auto& upper = upperCaseTable();
    for (char& c : bytes)
        c = char(upper[static_cast<unsigned char>(c)]);
    return bytes;
}

// `bytes` without the blanks after it (every byte up to the space is blank). Fields are padded
// with spaces: sixteen bytes are looked at in one stroke. When `readableBefore` bytes before
// `bytes` may be read too (the rest of the record), the last stroke of a field reaches back into
// them, masked off, so that short fields need no byte by byte loop either.
QByteArrayView trimmedRight(QByteArrayView bytes, qsizetype readableBefore = 0)
{
    const char* data = bytes.data();
    qsizetype end = bytes.size();
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    while (end > 0 && end + readableBefore >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end - 16));
        // A blank byte is its own maximum with the space.
        unsigned text =
            ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(chunk, space), space))) &
            0xFFFFu;
        if (end < 16)
            text &= 0xFFFFu << (16 - end); // the bytes before the field
        if (text != 0)
            return bytes.first(end - 16 + (32 - __builtin_clz(text)));
        end = std::max<qsizetype>(0, end - 16);
    }
#endif
    while (end > 0 && static_cast<unsigned char>(data[end - 1]) <= ' ')
        --end;
    return bytes.first(end);
}

QByteArrayView trimmedBoth(QByteArrayView bytes, qsizetype readableBefore = 0)
{
    bytes = trimmedRight(bytes, readableBefore);
    qsizetype begin = 0;
    while (begin < bytes.size() && static_cast<unsigned char>(bytes[begin]) <= ' ')
        ++begin;
    return bytes.sliced(begin);
}

// A field's stored value without its padding: text keeps its leading blanks, other types lose
// both. The record's bytes before the field may be read while trimming.
QByteArrayView storedValue(const char* record, const Field& field)
{
    const QByteArrayView stored(record + field.offset, field.width);
    return field.type == 'C' ? trimmedRight(stored, field.offset)
                             : trimmedBoth(stored, field.offset);
}

// Numbers as dBase stores them: right-aligned text, possibly blank.
bool parseStoredNumber(QByteArrayView bytes, double* value)
{
    const QByteArrayView text = trimmedBoth(bytes);
    if (text.isEmpty())
        return false;
    // The common case, digits only, without the cost of a general conversion.
    std::int64_t whole = 0;
    // Eighteen digits always fit; longer numbers take the general way.
    bool digitsOnly = text.size() <= 18;
    for (qsizetype i = 0; digitsOnly && i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            digitsOnly = false;
        else
            whole = whole * 10 + (c - '0');
    }
    if (digitsOnly) {
        *value = double(whole);
        return true;
    }
    bool ok = false;
    *value = QByteArray(text.data(), text.size()).toDouble(&ok);
    return ok;
}

bool sameNumber(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

DbfTable::DbfTable() = default;

DbfTable::~DbfTable()
{
    close();
}

bool DbfTable::fail(const QString& message)
{
    m_error = m_path.isEmpty() ? message : QStringLiteral("Таблица %1: %2").arg(m_path, message);
    return false;
}

bool DbfTable::create(const QString& path, Level level, const QList<FieldDef>& fields,
                      const QString& password, QString* error)
{
    auto failCreate = [&](const QString& message) {
        if (error)
            *error = QStringLiteral("Таблица %1: %2").arg(path, message);
        return false;
    };
    QString reason;
    if (!ValidateFields(level, fields, &reason))
        return failCreate(reason);
    Header header = MakeHeader(level, fields, Clock::current().today());
    if (!IsBlank(password)) {
        if (header.memoStyle() == MemoStyle::Dbase3)
            return failCreate(
                QStringLiteral("таблицу dBase III с полями примечаний нельзя зашифровать"));
        TableCipher cipher;
        header.encrypted = true;
        header.salt = TableCipher::newSalt();
        if (!cipher.setKey(TrimBlanks(password), header.salt, &reason))
            return failCreate(reason);
        header.keyCheck = cipher.keyCheck();
    }

    if (header.hasMemo()) {
        const QString memoPath = QFileInfo(path).path() + u'/' +
                                 QFileInfo(path).completeBaseName() + QStringLiteral(".dbt");
        if (!MemoFile::create(memoPath, header.memoStyle(),
                              QFileInfo(path).completeBaseName().toUpper(), &reason))
            return failCreate(reason);
    }
    QSaveFile file(path);
    QByteArray bytes = SerializeHeader(header);
    bytes.append(kEndOfFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failCreate(QStringLiteral("не удаётся создать файл: %1").arg(file.errorString()));
    return true;
}

bool DbfTable::open(const QString& path, const QString& password)
{
    close();
    m_path = path;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return fail(QStringLiteral("не удаётся открыть файл: %1").arg(systemError()));

    const qint64 size = fileSize(m_fd);
    QByteArray prefix(32, '\0');
    if (size < 32 || !preadAll(m_fd, prefix.data(), 32, 0)) {
        const QString message = QStringLiteral("файл слишком короток для таблицы");
        close();
        m_path = path;
        return fail(message);
    }
    const int headerLength = HeaderLengthFromPrefix(prefix);
    QByteArray headerBytes(std::max(32, std::min<int>(headerLength, int(size))), '\0');
    QString reason;
    const bool headerRead = preadAll(m_fd, headerBytes.data(), headerBytes.size(), 0);
    // The size is taken after the header: another program appending meanwhile writes its
    // record before it counts it, so the file is never shorter than the count read.
    if (!headerRead ||
        !ParseHeader(headerBytes, std::max(size, fileSize(m_fd)), &m_header, &reason)) {
        if (reason.isEmpty())
            reason = QStringLiteral("не читается заголовок таблицы");
        close();
        m_path = path;
        return fail(reason);
    }
    for (int i = 0; i < m_header.fields.size(); ++i)
        m_fieldIndex.insert(m_header.fields.at(i).name, i);

    if (m_header.hasMemo()) {
        const QFileInfo info(path);
        QString memoPath = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dbt");
        if (!QFileInfo::exists(memoPath)) {
            const QString upper =
                info.path() + u'/' + info.completeBaseName() + QStringLiteral(".DBT");
            if (QFileInfo::exists(upper))
                memoPath = upper;
        }
        if (!m_memo.open(memoPath, m_header.memoStyle(), &reason)) {
            close();
            m_path = path;
            return fail(reason);
        }
    }

    m_writable = true;
    if (m_header.encrypted) {
        if (IsBlank(password)) {
            // Read as stored: the values are the cipher's bytes.
            m_writable = false;
        } else {
            m_cipher = std::make_unique<TableCipher>();
            if (!m_cipher->setKey(TrimBlanks(password), m_header.salt, &reason)) {
                close();
                m_path = path;
                return fail(reason);
            }
            m_writable = m_cipher->keyCheck() == m_header.keyCheck;
        }
    }
    m_buffer.resize(std::max<int>(m_readBufferSize, m_header.recordLength));
    first();
    m_error.clear();
    return true;
}

void DbfTable::close()
{
    if (m_fd >= 0) {
        endBulkAppend();
        if (m_lockedRecord)
            unlock(kLockBase + m_lockedRecord, 1);
        ::close(m_fd);
    }
    m_fd = -1;
    m_map.unmap();
    m_memo.close();
    m_cipher.reset();
    m_header = Header();
    m_fieldIndex.clear();
    m_path.clear();
    m_writable = false;
    m_state = State::Browse;
    m_recno = 0;
    m_position = -1;
    m_eof = m_bof = true;
    m_record.clear();
    m_pendingMemos.clear();
    m_lockedRecord = 0;
    m_bufferSize = 0;
    m_filter = Filter();
    m_filterError.clear();
    m_compiled.clear();
    m_filtered = false;
    dropIndexes();
}

void DbfTable::setReadBufferSize(int bytes)
{
    m_readBufferSize = std::max(512, bytes);
    if (isOpen())
        m_buffer.resize(std::max<int>(m_readBufferSize, m_header.recordLength));
    invalidateBuffer();
}

bool DbfTable::requireOpen()
{
    if (!isOpen())
        return fail(QStringLiteral("таблица не открыта"));
    return true;
}

bool DbfTable::requireWritable()
{
    if (!requireOpen())
        return false;
    if (!m_writable)
        return fail(QStringLiteral("таблица зашифрована другим паролем, её нельзя изменить"));
    return true;
}

int DbfTable::fieldIndex(const QString& name) const
{
    const auto it = m_fieldIndex.constFind(name);
    if (it != m_fieldIndex.constEnd())
        return it.value();
    return m_fieldIndex.value(name.trimmed().toUpper(), -1);
}

const Field* DbfTable::fieldByName(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0) {
        m_error = QStringLiteral("Таблица %1: нет поля %2").arg(m_path, name);
        return nullptr;
    }
    return &m_header.fields.at(index);
}

// --- Reading records -------------------------------------------------------------------

qint64 DbfTable::recordOffset(std::uint32_t recno) const
{
    return qint64(m_header.headerLength) + qint64(recno - 1) * m_header.recordLength;
}

bool DbfTable::readRaw(std::uint32_t recno, QByteArray* bytes)
{
    const qint64 at = recordOffset(recno);
    const int length = m_header.recordLength;
    if (at < m_bufferStart || at + length > m_bufferStart + m_bufferSize) {
        // Reading on from the buffer fills it as far as the file goes; a record elsewhere (in
        // index order, or picked by number) is read alone. Only whole records stay in it.
        const bool onward = at == m_bufferStart + m_bufferSize || m_bufferSize == 0;
        const size_t wanted = onward ? size_t(m_buffer.size()) : size_t(length);
        ssize_t got = -1;
        do {
            got = ::pread(m_fd, m_buffer.data(), wanted, off_t(at));
        } while (got < 0 && errno == EINTR);
        if (got < length) {
            invalidateBuffer();
            return fail(QStringLiteral("не читается запись %1").arg(recno));
        }
        m_bufferStart = at;
        m_bufferSize = got - got % length;
    }
    bytes->resize(length);
    std::memcpy(bytes->data(), m_buffer.constData() + (at - m_bufferStart), size_t(length));
    if (m_cipher)
        m_cipher->decryptRecord(recno, bytes->data() + 1, length - 1);
    return true;
}

bool DbfTable::loadRecord(std::uint32_t recno)
{
    if (!readRaw(recno, &m_record))
        return false;
    recordChanged();
    m_recno = recno;
    return true;
}

bool DbfTable::refreshCount()
{
    char count[4];
    if (!preadAll(m_fd, count, 4, 4))
        return fail(QStringLiteral("не читается заголовок"));
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(count[i]);
    // Another program may have appended: believe only what the file holds.
    const qint64 size = fileSize(m_fd);
    const qint64 room = (size - m_header.headerLength) / std::max<int>(1, m_header.recordLength);
    m_header.recordCount = std::uint32_t(std::clamp<qint64>(value, 0, std::max<qint64>(0, room)));
    return true;
}

std::uint32_t DbfTable::recordCount()
{
    if (isOpen())
        refreshCount();
    return m_header.recordCount;
}

bool DbfTable::isDeleted() const
{
    return !m_record.isEmpty() && m_record.at(0) == kDeleted;
}

// --- Visiting order --------------------------------------------------------------------

qint64 DbfTable::positionCount() const
{
    return m_indexed ? m_order.size() : qint64(m_header.recordCount);
}

std::uint32_t DbfTable::recnoAt(qint64 position) const
{
    return m_indexed ? m_order.at(position) : std::uint32_t(position + 1);
}

qint64 DbfTable::positionOf(std::uint32_t recno) const
{
    if (!m_indexed)
        return qint64(recno) - 1;
    if (!m_keys.isEmpty() && m_indexField >= 0 && recno >= 1 &&
        qint64(recno) * m_header.fields.at(m_indexField).width <= m_keys.size()) {
        const qint64 place = placeInOrder(keyOf(recno), recno, -1);
        if (place < m_order.size() && m_order.at(place) == recno)
            return place;
    }
    return m_order.indexOf(recno);
}

QByteArrayView DbfTable::keyOf(std::uint32_t recno) const
{
    const qsizetype width = m_header.fields.at(m_indexField).width;
    return QByteArrayView(m_keys.constData() + (qsizetype(recno) - 1) * width, width);
}

qint64 DbfTable::placeInOrder(QByteArrayView key, std::uint32_t recno, qint64 skip) const
{
    // A binary search over the order as if the record at `skip` were not in it.
    qint64 low = 0;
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

bool DbfTable::isVisible(QByteArrayView record) const
{
    if (record.at(0) == kDeleted)
        return false;
    return !m_filtered || passes(record.constData(), m_compiled);
}

bool DbfTable::passes(const char* record, const QList<CompiledCondition>& conditions)
{
    const auto& upper = upperCaseTable();
    for (const CompiledCondition& c : conditions) {
        const QByteArrayView value(record + c.offset, c.width);
        switch (c.test) {
        case CompiledCondition::Test::Number:
        case CompiledCondition::Test::DateNumber: {
            double stored = 0;
            if (!parseStoredNumber(value, &stored) || !sameNumber(stored, c.number))
                return false;
            break;
        }
        case CompiledCondition::Test::TextPrefix: {
            if (value.size() < c.text.size())
                return false;
            for (qsizetype i = 0; i < c.text.size(); ++i) {
                if (upper[static_cast<unsigned char>(value[i])] !=
                    static_cast<unsigned char>(c.text[i]))
                    return false;
            }
            break;
        }
        case CompiledCondition::Test::TextEquals: {
            const QByteArrayView stored = trimmedRight(value);
            if (stored.size() != c.text.size())
                return false;
            for (qsizetype i = 0; i < stored.size(); ++i) {
                if (upper[static_cast<unsigned char>(stored[i])] !=
                    static_cast<unsigned char>(c.text[i]))
                    return false;
            }
            break;
        }
        }
    }
    return true;
}

// Moves from a position in the given direction to the nearest visible record.
bool DbfTable::seek(qint64 from, int step)
{
    const qint64 count = positionCount();
    for (qint64 p = from; p >= 0 && p < count; p += step) {
        // Read into the spare buffer and swap: a scan allocates nothing per record.
        if (!readRaw(recnoAt(p), &m_spare))
            return false;
        if (isVisible(m_spare)) {
            m_record.swap(m_spare);
            recordChanged();
            m_recno = recnoAt(p);
            m_position = p;
            return true;
        }
    }
    return false;
}

QList<std::uint32_t> DbfTable::visibleRecords()
{
    QList<std::uint32_t> records;
    if (!isOpen())
        return records;
    refreshCount();
    invalidateBuffer();
    // Which records are visible is learned in one pass through the file, in file order.
    if (!mappedVisibleRecords(&records)) {
        records.clear();
        scanRecords([&](std::uint32_t recno, QByteArrayView bytes) {
            if (isVisible(bytes))
                records.append(recno);
            return true;
        });
    }
    if (!m_indexed)
        return records;
    // In index order the records lie all over the file: they are listed in the order of the
    // index.
    std::vector<bool> visible(size_t(m_header.recordCount) + 1, false);
    for (const std::uint32_t recno : std::as_const(records))
        visible[recno] = true;
    records.clear();
    const qint64 count = positionCount();
    for (qint64 p = 0; p < count; ++p) {
        const std::uint32_t recno = recnoAt(p);
        if (recno < visible.size() && visible[recno])
            records.append(recno);
    }
    return records;
}

bool DbfTable::mappedVisibleRecords(QList<std::uint32_t>* records)
{
    const std::uint32_t count = m_header.recordCount;
    if (count == 0)
        return true;
    // An enciphered record is deciphered whole before its fields can be compared; its deletion
    // flag is stored plain.
    if (m_cipher && m_filtered)
        return false;
    const int length = m_header.recordLength;
    if (!m_map.cover(m_fd, recordOffset(count + 1)))
        return false;

    // The bytes looked at, each run of them once: the deletion flag and the compared fields,
    // side by side in a short record of their own.
    QList<MappedFile::Span> spans = {{0, 1}};
    if (m_filtered) {
        for (const CompiledCondition& c : std::as_const(m_compiled))
            spans.append({c.offset, c.width});
    }
    std::sort(spans.begin(), spans.end(),
              [](const MappedFile::Span& a, const MappedFile::Span& b) { return a.from < b.from; });
    QList<MappedFile::Span> runs;
    for (const MappedFile::Span& span : std::as_const(spans)) {
        if (!runs.isEmpty() && span.from <= runs.last().from + runs.last().length) {
            MappedFile::Span& last = runs.last();
            last.length = std::max(last.length, span.from + span.length - last.from);
        } else {
            runs.append(span);
        }
    }
    int shortLength = 0;
    for (const MappedFile::Span& run : std::as_const(runs))
        shortLength += run.length;
    // The conditions with the places of their fields in the short record.
    QList<CompiledCondition> conditions = m_filtered ? m_compiled : QList<CompiledCondition>();
    for (CompiledCondition& c : conditions) {
        int at = 0;
        for (const MappedFile::Span& run : std::as_const(runs)) {
            if (c.offset >= run.from && c.offset < run.from + run.length) {
                c.offset = at + (c.offset - run.from);
                break;
            }
            at += run.length;
        }
    }

    // A block of short records at a time, small enough to stay in the processor's cache.
    constexpr int kBlock = 1024;
    QByteArray block(qsizetype(kBlock) * shortLength, Qt::Uninitialized);
    for (std::uint32_t first = 1; first <= count; first += kBlock) {
        const int n = int(std::min<std::uint32_t>(kBlock, count - first + 1));
        if (!m_map.gather(recordOffset(first), length, n, runs, block.data())) {
            // Cut short by another program: mapped again at the next list.
            m_map.unmap();
            return false;
        }
        const char* record = block.constData();
        for (int i = 0; i < n; ++i, record += shortLength) {
            if (record[0] != kDeleted && (conditions.isEmpty() || passes(record, conditions)))
                records->append(first + std::uint32_t(i));
        }
    }
    return true;
}

bool DbfTable::readRecord(std::uint32_t recno, QByteArray* record)
{
    if (!requireOpen())
        return false;
    if (recno < 1 || recno > m_header.recordCount)
        return fail(QStringLiteral("нет записи %1").arg(recno));
    return readRaw(recno, record);
}

QString DbfTable::fieldText(QByteArrayView record, int index) const
{
    if (index < 0 || index >= m_header.fields.size() || record.size() != m_header.recordLength)
        return {};
    const Field& field = m_header.fields.at(index);
    if (IsMemoType(field.type)) {
        QByteArray content;
        QString reason;
        m_memo.read(memoBlock(field, record), m_cipher.get(), &content, &reason);
        return FromCp1251(content);
    }
    return FromCp1251(storedValue(record.constData(), field));
}

QByteArrayView DbfTable::fieldBytes(QByteArrayView record, int index) const
{
    if (index < 0 || index >= m_header.fields.size() || record.size() != m_header.recordLength)
        return {};
    const Field& field = m_header.fields.at(index);
    if (IsMemoType(field.type))
        return {};
    return QByteArrayView(record.constData() + field.offset, field.width);
}

bool DbfTable::scanRecords(const std::function<bool(std::uint32_t, QByteArrayView)>& visit,
                           std::uint32_t from)
{
    if (!requireOpen())
        return false;
    refreshCount();
    invalidateBuffer();
    const int length = m_header.recordLength;
    QByteArray plain;
    // A scan reads far ahead: fewer, larger reads cost less than the record buffer's size.
    constexpr qsizetype kScanBuffer = 256 * 1024;
    QByteArray chunk(std::max<qsizetype>(kScanBuffer, length), Qt::Uninitialized);
    bool ok = true;
    for (std::uint32_t recno = std::max<std::uint32_t>(from, 1);
         ok && recno <= m_header.recordCount;) {
        // Straight from the read buffer: a plain table's records are not copied at all.
        ssize_t got = -1;
        do {
            got = ::pread(m_fd, chunk.data(), size_t(chunk.size()), off_t(recordOffset(recno)));
        } while (got < 0 && errno == EINTR);
        if (got < length) {
            ok = fail(QStringLiteral("не читается запись %1").arg(recno));
            break;
        }
        for (qsizetype at = 0; at + length <= got && recno <= m_header.recordCount;
             at += length, ++recno) {
            QByteArrayView record(chunk.constData() + at, length);
            if (m_cipher) {
                plain.resize(length);
                std::memcpy(plain.data(), record.data(), size_t(length));
                m_cipher->decryptRecord(recno, plain.data() + 1, length - 1);
                record = plain;
            }
            if (!visit(recno, record)) {
                invalidateBuffer();
                return true;
            }
        }
    }
    invalidateBuffer();
    return ok;
}

bool DbfTable::first()
{
    return seekEnd(true);
}

bool DbfTable::last()
{
    return seekEnd(false);
}

// Goes to the first (or last) visited record; an empty list leaves no current record with both
// ends reached.
bool DbfTable::seekEnd(bool fromStart)
{
    if (!requireOpen())
        return false;
    cancel();
    refreshCount();
    invalidateBuffer();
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

bool DbfTable::next()
{
    if (!requireOpen())
        return false;
    cancel();
    if (m_position < 0) {
        m_eof = true;
        return false;
    }
    if (m_position + 1 >= positionCount())
        refreshCount();
    if (seek(m_position + 1, 1)) {
        m_bof = false;
        return true;
    }
    m_eof = true;
    return false;
}

bool DbfTable::prior()
{
    if (!requireOpen())
        return false;
    cancel();
    if (m_position < 0) {
        m_bof = true;
        return false;
    }
    if (seek(m_position - 1, -1)) {
        m_eof = false;
        return true;
    }
    m_bof = true;
    return false;
}

bool DbfTable::setRecNo(std::uint32_t recno)
{
    if (!requireOpen())
        return false;
    cancel();
    if (recno > m_header.recordCount)
        refreshCount();
    if (recno < 1 || recno > m_header.recordCount)
        return fail(QStringLiteral("нет записи %1").arg(recno));
    if (!loadRecord(recno))
        return false;
    m_position = positionOf(recno);
    m_eof = m_bof = false;
    return true;
}

// --- Values ----------------------------------------------------------------------------

QByteArray DbfTable::fieldBytes(const Field& field) const
{
    if (m_record.size() < field.offset + field.width)
        return QByteArray(field.width, ' ');
    return m_record.mid(field.offset, field.width);
}

std::uint32_t DbfTable::memoBlock(const Field& field, QByteArrayView record) const
{
    if (record.size() < field.offset + field.width)
        return 0;
    const char* p = record.constData() + field.offset;
    if (field.width == 4) {
        // dBase 7 tables of some writers keep the block as a binary number.
        return std::uint32_t(static_cast<unsigned char>(p[0])) |
               (std::uint32_t(static_cast<unsigned char>(p[1])) << 8) |
               (std::uint32_t(static_cast<unsigned char>(p[2])) << 16) |
               (std::uint32_t(static_cast<unsigned char>(p[3])) << 24);
    }
    // Block numbers are right-aligned: a blank last place means no memo.
    if (p[field.width - 1] == ' ' || p[field.width - 1] == '\0')
        return 0;
    double block = 0;
    if (!parseStoredNumber(QByteArrayView(p, field.width), &block) || block < 0 || block > 4e9)
        return 0;
    return std::uint32_t(block);
}

bool DbfTable::readMemo(const Field& field, QByteArray* content) const
{
    const int index = int(&field - m_header.fields.constData());
    const auto pending = m_pendingMemos.constFind(index);
    if (pending != m_pendingMemos.constEnd()) {
        *content = pending.value();
        return true;
    }
    QString reason;
    if (!m_memo.read(memoBlock(field, m_record), m_cipher.get(), content, &reason)) {
        m_error = QStringLiteral("Таблица %1: %2").arg(m_path, reason);
        content->clear();
        return false;
    }
    return true;
}

QString DbfTable::asString(int index) const
{
    QString value;
    asString(index, value);
    return value;
}

void DbfTable::asString(int index, QString& value) const
{
    if (index < 0 || index >= m_header.fields.size() || m_record.isEmpty()) {
        value.clear();
        return;
    }
    const Field& field = m_header.fields.at(index);
    if (IsMemoType(field.type)) {
        QByteArray content;
        readMemo(field, &content);
        FromCp1251(content, value);
        return;
    }
    // Room for the widest value at once, so that values of other lengths reuse it.
    if (value.capacity() < field.width)
        value.reserve(field.width);
    FromCp1251(storedValue(m_record.constData(), field), value);
}

void DbfTable::recordChanged()
{
    // Room for the record as text (and one block more); fields are converted into their
    // places when asked.
    if (m_recordText.size() != size_t(m_record.size()) + 16)
        m_recordText.resize(size_t(m_record.size()) + 16);
}

QStringView DbfTable::asStringView(int index) const
{
    if (index < 0 || index >= m_header.fields.size() || m_record.isEmpty())
        return {};
    const Field& field = m_header.fields.at(index);
    if (IsMemoType(field.type)) {
        // Most memos of a list are empty: no memo file read, no conversion for those.
        if (m_pendingMemos.isEmpty() && memoBlock(field, m_record) == 0)
            return {};
        readMemo(field, &m_memoBytes);
        QString& text = m_memoTexts[index];
        FromCp1251(m_memoBytes, text);
        return text;
    }
    // The field is converted into its own place in the text of the record, so the views of
    // other fields of the record stay as they are.
    const QByteArrayView value = storedValue(m_record.constData(), field);
    const qsizetype at = value.data() - m_record.constData();
    char16_t* text = m_recordText.data() + at;
    // A short value converts as one block when the record has the bytes after it to read;
    // the characters written past it are those of the same bytes, so nothing else changes.
    const qsizetype blocks = (value.size() + 15) & ~qsizetype(15);
    if (at + blocks <= m_record.size())
        DecodeCp1251Blocks(value.data(), value.size(), text);
    else
        DecodeCp1251(value, text);
    return QStringView(text, value.size());
}

QString DbfTable::asString(const QString& name) const
{
    return asString(fieldIndex(name));
}

qint64 DbfTable::asInteger(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_record.isEmpty())
        return 0;
    if (field->type == 'L')
        return asBool(name) ? 1 : 0;
    double value = 0;
    if (!parseStoredNumber(QByteArrayView(m_record.constData() + field->offset, field->width),
                           &value))
        return 0;
    return std::llround(value);
}

double DbfTable::asFloat(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_record.isEmpty())
        return 0;
    double value = 0;
    if (!parseStoredNumber(QByteArrayView(m_record.constData() + field->offset, field->width),
                           &value))
        return 0;
    return value;
}

QDate DbfTable::asDate(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_record.isEmpty())
        return {};
    const QByteArray text = fieldBytes(*field).trimmed();
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
}

bool DbfTable::asBool(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_record.isEmpty())
        return false;
    const char c = m_record.at(field->offset);
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

QByteArray DbfTable::asBytes(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_record.isEmpty())
        return {};
    if (IsMemoType(field->type)) {
        QByteArray content;
        readMemo(*field, &content);
        return content;
    }
    return fieldBytes(*field);
}

bool DbfTable::isBlankValue(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_record.isEmpty())
        return true;
    if (IsMemoType(field->type)) {
        const int index = int(field - m_header.fields.constData());
        if (m_pendingMemos.contains(index))
            return m_pendingMemos.value(index).isEmpty();
        return memoBlock(*field, m_record) == 0;
    }
    return trimmedRight(QByteArrayView(m_record.constData() + field->offset, field->width),
                        field->offset)
        .isEmpty();
}

// --- Editing ---------------------------------------------------------------------------

bool DbfTable::lock(qint64 start, qint64 length, const QString& what)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        region.l_start = off_t(start);
        region.l_len = off_t(length);
        region.l_pid = 0;
        if (::fcntl(m_fd, F_OFD_SETLK, &region) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return fail(QStringLiteral("не удаётся заблокировать %1: %2").arg(what, systemError()));
        if (timer.elapsed() >= m_lockTimeoutMs)
            return fail(QStringLiteral("%1 заблокирована другим пользователем").arg(what));
        QThread::msleep(10);
    }
}

void DbfTable::unlock(qint64 start, qint64 length)
{
    struct flock region {};
    region.l_type = F_UNLCK;
    region.l_whence = SEEK_SET;
    region.l_start = off_t(start);
    region.l_len = off_t(length);
    region.l_pid = 0;
    ::fcntl(m_fd, F_OFD_SETLK, &region);
}

bool DbfTable::edit()
{
    if (!requireWritable())
        return false;
    if (m_state != State::Browse)
        return true;
    if (m_recno == 0)
        return fail(QStringLiteral("нет текущей записи для изменения"));
    if (!lock(kLockBase + m_recno, 1, QStringLiteral("запись %1").arg(m_recno)))
        return false;
    m_lockedRecord = m_recno;
    // Edit what is in the file now, not what was read before the lock.
    invalidateBuffer();
    if (!loadRecord(m_recno)) {
        unlock(kLockBase + m_recno, 1);
        m_lockedRecord = 0;
        return false;
    }
    m_state = State::Edit;
    return true;
}

bool DbfTable::append()
{
    if (!requireWritable())
        return false;
    cancel();
    m_record = QByteArray(m_header.recordLength, ' ');
    recordChanged();
    m_pendingMemos.clear();
    m_state = State::Insert;
    return true;
}

void DbfTable::cancel()
{
    if (m_state == State::Browse)
        return;
    const State was = m_state;
    m_state = State::Browse;
    m_pendingMemos.clear();
    if (m_lockedRecord) {
        unlock(kLockBase + m_lockedRecord, 1);
        m_lockedRecord = 0;
    }
    if (was == State::Insert && m_recno == 0)
        m_record.clear();
    else if (m_recno)
        loadRecord(m_recno);
}

bool DbfTable::requireEditing(int field)
{
    if (!requireOpen())
        return false;
    if (field < 0)
        return false; // fieldByName has told why
    if (m_state == State::Browse)
        return fail(QStringLiteral("запись не открыта для изменения"));
    return true;
}

void DbfTable::putFieldBytes(const Field& field, const QByteArray& bytes)
{
    QByteArray value = bytes.left(field.width);
    if (value.size() < field.width)
        value.append(QByteArray(field.width - value.size(), ' '));
    std::memcpy(m_record.data() + field.offset, value.constData(), size_t(field.width));
    recordChanged();
}

bool DbfTable::setString(const QString& name, const QString& value)
{
    const Field* field = fieldByName(name);
    if (!requireEditing(field ? fieldIndex(name) : -1))
        return false;
    switch (field->type) {
    case 'M':
    case 'G':
        return setBytes(name, ToCp1251(value));
    case 'N':
    case 'F': {
        const QString text = value.trimmed();
        if (text.isEmpty())
            return clearValue(name);
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("«%1» не число для поля %2").arg(value, field->name));
        return setFloat(name, number);
    }
    case 'D': {
        const QString text = value.trimmed();
        if (text.isEmpty())
            return clearValue(name);
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (!date.isValid())
            return fail(QStringLiteral("«%1» не дата для поля %2").arg(value, field->name));
        return setDate(name, date);
    }
    case 'L': {
        const QString text = value.trimmed().toUpper();
        if (text.isEmpty())
            return clearValue(name);
        return setBool(name, text.startsWith(u'T') || text.startsWith(u'Y') || text == u"1");
    }
    default:
        // Text longer than the field is cut to its width.
        putFieldBytes(*field, ToCp1251(value));
        return true;
    }
}

bool DbfTable::setInteger(const QString& name, qint64 value)
{
    const Field* field = fieldByName(name);
    if (!requireEditing(field ? fieldIndex(name) : -1))
        return false;
    if (field->type == 'N' || field->type == 'F')
        return setFloat(name, double(value));
    if (field->type == 'L')
        return setBool(name, value != 0);
    return setString(name, QString::number(value));
}

bool DbfTable::setFloat(const QString& name, double value)
{
    const Field* field = fieldByName(name);
    if (!requireEditing(field ? fieldIndex(name) : -1))
        return false;
    if (field->type != 'N' && field->type != 'F')
        return setString(name, QString::number(value, 'f', 6));
    if (!std::isfinite(value))
        return fail(QStringLiteral("поле %1 не вмещает это число").arg(field->name));
    const QByteArray text = QByteArray::number(value, 'f', field->decimals);
    if (text.size() > field->width)
        return fail(QStringLiteral("%1 не помещается в поле %2 (ширина %3)")
                        .arg(QString::fromLatin1(text), field->name)
                        .arg(field->width));
    putFieldBytes(*field, QByteArray(field->width - text.size(), ' ') + text);
    return true;
}

bool DbfTable::setDate(const QString& name, const QDate& value)
{
    const Field* field = fieldByName(name);
    if (!requireEditing(field ? fieldIndex(name) : -1))
        return false;
    if (!value.isValid())
        return clearValue(name);
    if (field->type == 'N' || field->type == 'F')
        return setInteger(name, value.year() * 10000 + value.month() * 100 + value.day());
    putFieldBytes(*field, value.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    return true;
}

bool DbfTable::setBool(const QString& name, bool value)
{
    const Field* field = fieldByName(name);
    if (!requireEditing(field ? fieldIndex(name) : -1))
        return false;
    if (field->type == 'N' || field->type == 'F')
        return setFloat(name, value ? 1 : 0);
    putFieldBytes(*field, value ? QByteArrayLiteral("T") : QByteArrayLiteral("F"));
    return true;
}

bool DbfTable::setBytes(const QString& name, const QByteArray& value)
{
    const int index = fieldIndex(name);
    const Field* field = fieldByName(name);
    if (!requireEditing(field ? index : -1))
        return false;
    if (IsMemoType(field->type))
        m_pendingMemos.insert(index, value);
    else
        putFieldBytes(*field, value);
    return true;
}

bool DbfTable::clearValue(const QString& name)
{
    const int index = fieldIndex(name);
    const Field* field = fieldByName(name);
    if (!requireEditing(field ? index : -1))
        return false;
    if (IsMemoType(field->type))
        m_pendingMemos.insert(index, QByteArray());
    else
        putFieldBytes(*field, QByteArray());
    return true;
}

bool DbfTable::writePendingMemos()
{
    for (auto it = m_pendingMemos.cbegin(); it != m_pendingMemos.cend(); ++it) {
        const Field& field = m_header.fields.at(it.key());
        std::uint32_t block = memoBlock(field, m_record);
        QString reason;
        if (!m_memo.write(&block, it.value(), m_cipher.get(), &reason))
            return fail(reason);
        QByteArray pointer;
        if (block != 0) {
            if (field.width == 4) {
                pointer.resize(4);
                for (int i = 0; i < 4; ++i)
                    pointer[i] = char((block >> (8 * i)) & 0xFF);
            } else {
                pointer = QByteArray::number(block).rightJustified(field.width, ' ');
            }
        }
        putFieldBytes(field, pointer);
    }
    m_pendingMemos.clear();
    return true;
}

bool DbfTable::writeRecord(std::uint32_t recno, const QByteArray& plain)
{
    QByteArray bytes = plain;
    if (m_cipher)
        m_cipher->encryptRecord(recno, bytes.data() + 1, bytes.size() - 1);
    if (!pwriteAll(m_fd, bytes.constData(), bytes.size(), recordOffset(recno)))
        return fail(QStringLiteral("не записывается запись %1: %2").arg(recno).arg(systemError()));
    invalidateBuffer();
    ++m_writes;
    return true;
}

bool DbfTable::writeHeaderCount(std::uint32_t count)
{
    char bytes[8];
    const QDate today = Clock::current().today();
    bytes[0] = char(today.year() - 1900);
    bytes[1] = char(today.month());
    bytes[2] = char(today.day());
    for (int i = 0; i < 4; ++i)
        bytes[3 + i] = char((count >> (8 * i)) & 0xFF);
    if (!pwriteAll(m_fd, bytes, 7, 1))
        return fail(QStringLiteral("не записывается заголовок: %1").arg(systemError()));
    m_header.recordCount = count;
    return true;
}

bool DbfTable::post()
{
    if (!requireWritable())
        return false;
    if (m_state == State::Browse)
        return true;
    const bool added = m_state == State::Insert;

    if (m_state == State::Insert) {
        // The header lock makes the count, the new record and the memo space one step, so two
        // programs appending at once each get a record of their own.
        if (!m_bulkAppend && !lock(kLockBase, 1, QStringLiteral("заголовок таблицы")))
            return false;
        bool ok = (m_bulkAppend || refreshCount()) && writePendingMemos();
        const std::uint32_t recno = m_header.recordCount + 1;
        if (ok) {
            m_record[0] = kLive;
            QByteArray withEnd = m_record;
            if (m_cipher)
                m_cipher->encryptRecord(recno, withEnd.data() + 1, withEnd.size() - 1);
            withEnd.append(kEndOfFile);
            ok = pwriteAll(m_fd, withEnd.constData(), withEnd.size(), recordOffset(recno));
            if (!ok)
                fail(QStringLiteral("не записывается новая запись: %1").arg(systemError()));
            else
                ++m_writes;
            if (m_bulkAppend)
                m_header.recordCount = recno;
            else
                ok = ok && writeHeaderCount(recno);
        }
        if (!m_bulkAppend)
            unlock(kLockBase, 1);
        invalidateBuffer();
        if (!ok)
            return false;
        m_recno = recno;
    } else {
        bool ok = true;
        if (!m_pendingMemos.isEmpty()) {
            ok = lock(kLockBase, 1, QStringLiteral("заголовок таблицы"));
            ok = ok && writePendingMemos();
            unlock(kLockBase, 1);
        }
        ok = ok && writeRecord(m_recno, m_record);
        if (!ok)
            return false;
        unlock(kLockBase + m_recno, 1);
        m_lockedRecord = 0;
    }
    m_state = State::Browse;
    m_eof = m_bof = false;
    if (m_indexed && !followIndex(m_recno, added))
        return false;
    m_position = positionOf(m_recno);
    return true;
}

bool DbfTable::deleteRecord()
{
    if (!requireWritable())
        return false;
    if (m_state == State::Insert) {
        // Deleting a record not yet stored just drops it.
        cancel();
        return true;
    }
    if (m_recno == 0)
        return fail(QStringLiteral("нет текущей записи для удаления"));
    const bool wasEditing = m_state == State::Edit;
    if (!wasEditing && !edit())
        return false;
    m_pendingMemos.clear();
    m_record[0] = kDeleted;
    const bool ok = writeRecord(m_recno, m_record);
    unlock(kLockBase + m_recno, 1);
    m_lockedRecord = 0;
    m_state = State::Browse;
    return ok;
}

bool DbfTable::pack()
{
    if (!requireWritable())
        return false;
    cancel();
    if (!lock(kLockBase + 1, kFileLockLength, QStringLiteral("таблица")))
        return false;
    if (!lock(kLockBase, 1, QStringLiteral("заголовок таблицы"))) {
        unlock(kLockBase + 1, kFileLockLength);
        return false;
    }
    // Records only move towards the start, so a crash part way leaves at worst a record twice,
    // never one lost; the other programs sharing the file keep their handle on it.
    bool ok = refreshCount();
    invalidateBuffer();
    // The file is read on in large blocks; the records kept from a block are written behind in
    // one go, to places the reading has already passed.
    const qint64 length = m_header.recordLength;
    const std::uint32_t count = m_header.recordCount;
    const std::uint32_t perBlock = std::uint32_t(std::max<qint64>(1, kPackBlock / length));
    QByteArray block(qsizetype(perBlock * length), Qt::Uninitialized);
    QByteArray behind;
    behind.reserve(block.size());
    std::uint32_t kept = 0;
    std::uint32_t behindFirst = 1; // where the records written behind go
    for (std::uint32_t first = 1; ok && first <= count; first += perBlock) {
        const std::uint32_t n = std::min(perBlock, count - first + 1);
        if (!preadAll(m_fd, block.data(), qint64(n) * length, recordOffset(first))) {
            ok = fail(QStringLiteral("не читается запись %1").arg(first));
            break;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            const char* record = block.constData() + qint64(i) * length;
            const std::uint32_t recno = first + i;
            if (record[0] == kDeleted)
                continue;
            ++kept;
            if (kept == recno) { // nothing deleted before it: it stays where it is
                behindFirst = kept + 1;
                continue;
            }
            behind.append(record, length);
            char* moved = behind.data() + behind.size() - length;
            if (m_cipher) {
                // Records are enciphered under their number: a moved one is enciphered anew.
                m_cipher->decryptRecord(recno, moved + 1, length - 1);
                m_cipher->encryptRecord(kept, moved + 1, length - 1);
            }
        }
        if (!behind.isEmpty()) {
            if (!pwriteAll(m_fd, behind.constData(), behind.size(), recordOffset(behindFirst)))
                ok = fail(QStringLiteral("таблицу не удаётся сжать: %1").arg(systemError()));
            behindFirst += std::uint32_t(behind.size() / length);
            behind.resize(0);
        }
    }
    if (ok) {
        const qint64 end = recordOffset(kept + 1);
        const char eof = kEndOfFile;
        ok = pwriteAll(m_fd, &eof, 1, end) && ::ftruncate(m_fd, off_t(end + 1)) == 0;
        if (!ok)
            fail(QStringLiteral("таблицу не удаётся укоротить: %1").arg(systemError()));
        ok = ok && writeHeaderCount(kept);
    }
    unlock(kLockBase, 1);
    unlock(kLockBase + 1, kFileLockLength);
    invalidateBuffer();
    ++m_writes;
    if (!ok)
        return false;
    if (m_indexed && !rebuildOrder())
        return false;
    first();
    return true;
}

bool DbfTable::beginBulkAppend()
{
    if (!requireWritable())
        return false;
    if (!lock(kLockBase, 1, QStringLiteral("заголовок таблицы")))
        return false;
    refreshCount();
    m_bulkAppend = true;
    return true;
}

bool DbfTable::endBulkAppend()
{
    if (!m_bulkAppend)
        return true;
    m_bulkAppend = false;
    const bool ok = writeHeaderCount(m_header.recordCount);
    unlock(kLockBase, 1);
    return ok;
}

bool DbfTable::copyRecordTo(DbfTable& target)
{
    if (m_recno == 0 || target.state() == State::Browse)
        return fail(QStringLiteral("нечего копировать"));
    if (target.m_header.fields == m_header.fields) {
        // The same layout: the stored bytes as they are, the memos by their content.
        std::memcpy(target.m_record.data() + 1, m_record.constData() + 1,
                    size_t(m_record.size() - 1));
        target.recordChanged();
        for (int i = 0; i < m_header.fields.size(); ++i) {
            const Field& field = m_header.fields.at(i);
            if (!IsMemoType(field.type))
                continue;
            QByteArray content;
            if (!readMemo(field, &content))
                return false;
            target.putFieldBytes(field, QByteArray());
            if (!content.isEmpty())
                target.m_pendingMemos.insert(i, content);
        }
        return true;
    }
    for (int i = 0; i < m_header.fields.size(); ++i) {
        const Field& field = m_header.fields.at(i);
        const int to = target.fieldIndex(field.name);
        if (to < 0)
            continue;
        const Field& other = target.m_header.fields.at(to);
        if (IsMemoType(field.type)) {
            QByteArray content;
            if (!readMemo(field, &content))
                return false;
            if (IsMemoType(other.type))
                target.m_pendingMemos.insert(to, content);
            else
                target.putFieldBytes(other, content);
        } else if (static_cast<const FieldDef&>(field) == static_cast<const FieldDef&>(other)) {
            target.putFieldBytes(other, fieldBytes(field));
        } else if (!target.setString(other.name, asString(i))) {
            return fail(target.errorString());
        }
    }
    return true;
}

// --- Filters ---------------------------------------------------------------------------

bool DbfTable::compileFilter(const Filter& filter, QList<CompiledCondition>* compiled)
{
    compiled->clear();
    for (const Condition& condition : filter.all) {
        CompiledCondition c;
        c.field = fieldIndex(condition.field);
        if (c.field < 0)
            return fail(QStringLiteral("неверное условие отбора «%1»: нет поля %2")
                            .arg(filter.expression(), condition.field));
        const Field& field = m_header.fields.at(c.field);
        c.offset = field.offset;
        c.width = field.width;
        const bool numeric = field.type == 'N' || field.type == 'F';
        if (IsMemoType(field.type))
            return fail(
                QStringLiteral("неверное условие отбора «%1»: поле примечаний %2 нельзя сравнивать")
                    .arg(filter.expression(), field.name));
        switch (condition.kind) {
        case Condition::Kind::NumberEquals:
            if (!numeric && field.type != 'D')
                return fail(QStringLiteral("неверное условие отбора «%1»: поле %2 не числовое")
                                .arg(filter.expression(), field.name));
            c.test =
                numeric ? CompiledCondition::Test::Number : CompiledCondition::Test::DateNumber;
            c.number = condition.number;
            break;
        case Condition::Kind::TextEquals:
            if (numeric) {
                // ID="17" on a numeric field means the number 17.
                if (!ParseFilterNumber(condition.text.trimmed(), &c.number))
                    return fail(QStringLiteral("неверное условие отбора «%1»: «%2» не число")
                                    .arg(filter.expression(), condition.text));
                c.test = CompiledCondition::Test::Number;
                break;
            }
            c.test = CompiledCondition::Test::TextEquals;
            c.text = toUpperBytes(trimmedRight(ToCp1251(condition.text)).toByteArray());
            break;
        case Condition::Kind::TextBeginsWith:
            if (numeric)
                return fail(QStringLiteral("неверное условие отбора «%1»: поле %2 числовое")
                                .arg(filter.expression(), field.name));
            c.test = CompiledCondition::Test::TextPrefix;
            c.text = toUpperBytes(ToCp1251(condition.text));
            break;
        }
        compiled->append(c);
    }
    return true;
}

bool DbfTable::setFilterExpression(const QString& expression)
{
    Filter parsed;
    QString reason;
    if (IsBlank(expression)) {
        setFilter(Filter());
        return true;
    }
    if (!ParseFilter(expression, &parsed, &reason)) {
        // Kept, so that switching the filter on reports it as the table's error.
        m_filter = Filter();
        m_filterError = reason;
        return fail(reason);
    }
    setFilter(parsed);
    return true;
}

void DbfTable::setFilter(const Filter& filter)
{
    m_filter = filter;
    m_filterError.clear();
    if (m_filtered) {
        m_filtered = false;
        setFiltered(true);
    }
}

bool DbfTable::setFiltered(bool on)
{
    const std::uint32_t current = m_recno;
    if (!on) {
        m_filtered = false;
        m_compiled.clear();
        if (isOpen())
            stayOrFirst(current);
        return true;
    }
    if (!requireOpen())
        return false;
    if (!m_filterError.isEmpty()) {
        m_filtered = false;
        return fail(m_filterError);
    }
    QList<CompiledCondition> compiled;
    if (!compileFilter(m_filter, &compiled)) {
        m_filtered = false;
        return false;
    }
    m_compiled = compiled;
    m_filtered = !m_compiled.isEmpty();
    stayOrFirst(current);
    return true;
}

void DbfTable::stayOrFirst(std::uint32_t recno)
{
    cancel();
    refreshCount();
    if (recno >= 1 && recno <= m_header.recordCount && loadRecord(recno) && isVisible(m_record)) {
        m_position = positionOf(recno);
        m_eof = m_bof = false;
        return;
    }
    first();
}

// --- Indexes ---------------------------------------------------------------------------

QByteArray DbfTable::indexKey(const Field& field, QByteArrayView record) const
{
    const QByteArrayView value(record.constData() + field.offset, field.width);
    if (field.type == 'N' || field.type == 'F') {
        double number = 0;
        parseStoredNumber(value, &number);
        return NtxNumericKey(number, field.width, field.decimals);
    }
    return value.toByteArray();
}

bool DbfTable::rebuildOrder()
{
    refreshCount();
    m_keys.clear();
    m_ntx.close();
    if (m_indexField < 0) {
        // An index on an expression we do not evaluate: keep its order, new records last.
        const QSet<std::uint32_t> known(m_order.cbegin(), m_order.cend());
        for (std::uint32_t recno = 1; recno <= m_header.recordCount; ++recno) {
            if (!known.contains(recno))
                m_order.append(recno);
        }
        return true;
    }
    const Field& field = m_header.fields.at(m_indexField);
    const qsizetype count = m_header.recordCount;
    const int keySize = field.width;
    // Keys side by side in one buffer, as the index stores them (numbers as digit text that
    // sorts by value); the sort moves record positions, not keys.
    QByteArray keys(count * keySize, Qt::Uninitialized);
    invalidateBuffer();
    const bool read = scanRecords([&](std::uint32_t recno, QByteArrayView record) {
        if (recno > std::uint32_t(count))
            return false;
        const QByteArray key = indexKey(field, record);
        std::memcpy(keys.data() + qsizetype(recno - 1) * keySize, key.constData(), size_t(keySize));
        return true;
    });
    if (!read)
        return false;
    std::vector<std::uint32_t> order(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        order[size_t(i)] = std::uint32_t(i + 1);
    m_keys = keys;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareNtxItems(keyOf(a), a, keyOf(b), b, m_indexDescending) < 0;
    });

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
        m_keys.clear();
        return fail(reason);
    }
    return true;
}

bool DbfTable::followIndex(std::uint32_t recno, bool added)
{
    if (m_keys.isEmpty() || m_indexField < 0 || !m_ntx.isOpen())
        return rebuildOrder();
    const Field& field = m_header.fields.at(m_indexField);
    // Records another program appended since are not in the order yet: read it all anew.
    if (m_keys.size() / field.width != qsizetype(m_header.recordCount) - (added ? 1 : 0) ||
        recno > m_header.recordCount)
        return rebuildOrder();
    const QByteArray key = indexKey(field, m_record);
    QString reason;
    if (added) {
        m_keys.append(key);
        m_order.insert(placeInOrder(key, recno, -1), recno);
        return m_ntx.insert(key, recno, &reason) || fail(reason);
    }
    const QByteArray old = keyOf(recno).toByteArray();
    if (old == key)
        return true;
    const qint64 from = placeInOrder(old, recno, -1);
    if (from >= m_order.size() || m_order.at(from) != recno)
        return rebuildOrder();
    const qint64 to = placeInOrder(key, recno, from);
    std::memcpy(m_keys.data() + qsizetype(recno - 1) * field.width, key.constData(),
                size_t(field.width));
    // Only the records between the old place and the new one move.
    auto begin = m_order.begin();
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

bool DbfTable::createIndex(const QString& ntxPath, const QString& fieldName, bool descending)
{
    if (!requireOpen())
        return false;
    cancel();
    const int index = fieldIndex(fieldName);
    if (index < 0)
        return fail(QStringLiteral("нет поля %1 для индекса").arg(fieldName));
    if (IsMemoType(m_header.fields.at(index).type))
        return fail(QStringLiteral("поле примечаний %1 нельзя индексировать").arg(fieldName));
    const std::uint32_t current = m_recno;
    m_indexPath = ntxPath;
    m_indexField = index;
    m_indexDescending = descending;
    m_indexed = true;
    if (!rebuildOrder()) {
        const QString reason = m_error;
        dropIndexes();
        m_error = reason;
        return false;
    }
    if (current)
        m_position = positionOf(current);
    first();
    return true;
}

bool DbfTable::openIndex(const QString& ntxPath)
{
    if (!requireOpen())
        return false;
    QFile file(ntxPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(
            QStringLiteral("не открывается индекс %1: %2").arg(ntxPath, file.errorString()));
    const QByteArray bytes = file.readAll();
    NtxInfo info;
    QList<std::uint32_t> order;
    QString reason;
    refreshCount();
    if (!ReadNtx(bytes, m_header.recordCount, &info, &order, &reason))
        return fail(QStringLiteral("индекс %1: %2").arg(ntxPath, reason));
    const int index = fieldIndex(info.expression);
    m_keys.clear();
    m_ntx.close();
    m_indexPath = ntxPath;
    m_indexField = index;
    m_indexDescending = info.descending;
    m_order = order;
    m_indexed = true;
    first();
    return true;
}

void DbfTable::dropIndexes()
{
    m_indexed = false;
    m_order.clear();
    m_keys.clear();
    m_ntx.close();
    m_indexPath.clear();
    m_indexField = -1;
    if (m_recno)
        m_position = qint64(m_recno) - 1;
}

void DbfTable::swap(DbfTable& other) noexcept
{
    using std::swap;
    swap(m_fd, other.m_fd);
    swap(m_path, other.m_path);
    swap(m_header, other.m_header);
    swap(m_fieldIndex, other.m_fieldIndex);
    m_memo.swap(other.m_memo);
    swap(m_cipher, other.m_cipher);
    swap(m_writable, other.m_writable);
    swap(m_lockTimeoutMs, other.m_lockTimeoutMs);
    swap(m_readBufferSize, other.m_readBufferSize);
    swap(m_error, other.m_error);
    swap(m_state, other.m_state);
    swap(m_writes, other.m_writes);
    swap(m_recno, other.m_recno);
    swap(m_position, other.m_position);
    swap(m_eof, other.m_eof);
    swap(m_bof, other.m_bof);
    swap(m_record, other.m_record);
    swap(m_spare, other.m_spare);
    swap(m_recordText, other.m_recordText);
    swap(m_memoBytes, other.m_memoBytes);
    swap(m_memoTexts, other.m_memoTexts);
    swap(m_pendingMemos, other.m_pendingMemos);
    swap(m_lockedRecord, other.m_lockedRecord);
    swap(m_bulkAppend, other.m_bulkAppend);
    swap(m_buffer, other.m_buffer);
    swap(m_bufferStart, other.m_bufferStart);
    swap(m_bufferSize, other.m_bufferSize);
    m_map.swap(other.m_map);
    swap(m_filter, other.m_filter);
    swap(m_filterError, other.m_filterError);
    swap(m_compiled, other.m_compiled);
    swap(m_filtered, other.m_filtered);
    swap(m_indexed, other.m_indexed);
    swap(m_order, other.m_order);
    swap(m_indexPath, other.m_indexPath);
    swap(m_indexField, other.m_indexField);
    swap(m_indexDescending, other.m_indexDescending);
    swap(m_keys, other.m_keys);
    m_ntx.swap(other.m_ntx);
}

} // namespace dbf
