// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfFile.h"

#include "platform/clock/Clock.h"
#include "platform/dbf/RawIo.h"
#include "platform/dbf/RecordCodec.h"
#include "platform/files/FileUtil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace dbf {

namespace {

using namespace io;

// How much of the table a pack reads at a time.
constexpr qint64 kPackBlock = 256 * 1024;
// A scan reads far ahead: fewer, larger reads cost less than the record buffer's size.
constexpr qsizetype kScanBuffer = 256 * 1024;
// Records appended in bulk are written this many bytes at a time.
constexpr qsizetype kBulkBlock = 256 * 1024;

constexpr qint64 kLockBase = 1000000000LL;
constexpr qint64 kFileLockLength = 1000000000LL;
constexpr char kEndOfFile = 0x1A;

} // namespace

DbfFile::~DbfFile()
{
    close();
}

bool DbfFile::fail(const QString& message) const
{
    m_error = m_path.isEmpty() ? message : QStringLiteral("Таблица %1: %2").arg(m_path, message);
    return false;
}

bool DbfFile::requireOpen() const
{
    if (!isOpen())
        return fail(QStringLiteral("таблица не открыта"));
    return true;
}

bool DbfFile::requireWritable() const
{
    if (!requireOpen())
        return false;
    if (!m_writable)
        return fail(QStringLiteral("таблица зашифрована другим паролем, её нельзя изменить"));
    return true;
}

bool DbfFile::create(const QString& path, Level level, const QList<FieldDef>& fields,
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

bool DbfFile::open(const QString& path, const QString& password)
{
    close();
    m_path = path;
    // A failure leaves the file closed, with its name kept for the error.
    auto refuse = [&](const QString& message) {
        close();
        m_path = path;
        return fail(message);
    };
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return fail(QStringLiteral("не удаётся открыть файл: %1").arg(systemError()));

    const qint64 size = fileSize(m_fd);
    QByteArray prefix(32, '\0');
    if (size < 32 || !preadAll(m_fd, prefix.data(), 32, 0))
        return refuse(QStringLiteral("файл слишком короток для таблицы"));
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
        return refuse(reason);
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
        if (!m_memo.open(memoPath, m_header.memoStyle(), &reason))
            return refuse(reason);
    }

    m_writable = true;
    if (m_header.encrypted) {
        if (IsBlank(password)) {
            // Read as stored: the values are the cipher's bytes.
            m_writable = false;
        } else {
            m_cipher = std::make_unique<TableCipher>();
            if (!m_cipher->setKey(TrimBlanks(password), m_header.salt, &reason))
                return refuse(reason);
            m_writable = m_cipher->keyCheck() == m_header.keyCheck;
        }
    }
    m_buffer.resize(std::max<int>(m_readBufferSize, m_header.recordLength));
    return true;
}

void DbfFile::close()
{
    if (m_fd >= 0) {
        endBulkAppend();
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
    m_bufferSize = 0;
}

int DbfFile::fieldIndex(const QString& name) const
{
    const auto it = m_fieldIndex.constFind(name);
    if (it != m_fieldIndex.constEnd())
        return it.value();
    return m_fieldIndex.value(name.trimmed().toUpper(), -1);
}

void DbfFile::setReadBufferSize(int bytes)
{
    m_readBufferSize = std::max(512, bytes);
    if (isOpen())
        m_buffer.resize(std::max<int>(m_readBufferSize, m_header.recordLength));
    invalidateBuffer();
}

// --- Records and the header ------------------------------------------------------------

bool DbfFile::read(std::uint32_t recno, QByteArray* bytes)
{
    if (!flushBulk())
        return false;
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

bool DbfFile::refreshCount()
{
    // While this object appends in bulk it holds the header lock: its own count is the true one
    // (the header is written at the end).
    if (m_bulkAppend)
        return true;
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

bool DbfFile::write(std::uint32_t recno, const QByteArray& plain)
{
    if (!flushBulk())
        return false;
    QByteArray bytes = plain;
    if (m_cipher)
        m_cipher->encryptRecord(recno, bytes.data() + 1, bytes.size() - 1);
    if (!pwriteAll(m_fd, bytes.constData(), bytes.size(), recordOffset(recno)))
        return fail(QStringLiteral("не записывается запись %1: %2").arg(recno).arg(systemError()));
    invalidateBuffer();
    ++m_writes;
    return true;
}

bool DbfFile::writeHeaderCount(std::uint32_t count)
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

bool DbfFile::writeMemos(QByteArray* record, QHash<int, QByteArray>* memos)
{
    for (auto it = memos->cbegin(); it != memos->cend(); ++it) {
        const Field& field = m_header.fields.at(it.key());
        std::uint32_t block = RecordCodec::memoBlock(field, *record);
        QString reason;
        if (!m_memo.write(&block, it.value(), m_cipher.get(), &reason))
            return fail(reason);
        RecordCodec::putFieldBytes(record, field, RecordCodec::memoPointer(field, block));
    }
    memos->clear();
    return true;
}

bool DbfFile::update(std::uint32_t recno, QByteArray* record, QHash<int, QByteArray>* memos)
{
    bool ok = flushBulk();
    if (ok && !memos->isEmpty()) {
        // Appending in bulk, this object holds the header lock already.
        const bool locked = m_bulkAppend || lockHeader();
        ok = locked && writeMemos(record, memos);
        if (locked && !m_bulkAppend)
            unlockHeader();
    }
    return ok && write(recno, *record);
}

bool DbfFile::flushBulk()
{
    if (m_bulkPending.isEmpty())
        return true;
    m_bulkPending.append(kEndOfFile);
    const bool ok = pwriteAll(m_fd, m_bulkPending.constData(), m_bulkPending.size(),
                              recordOffset(m_bulkPendingFirst));
    m_bulkPending.clear();
    invalidateBuffer();
    if (!ok)
        return fail(QStringLiteral("не записываются новые записи: %1").arg(systemError()));
    return true;
}

bool DbfFile::append(QByteArray* record, QHash<int, QByteArray>* memos, std::uint32_t* recno)
{
    if (m_bulkAppend) {
        // Appended in bulk: gathered and written many at a time.
        if (!writeMemos(record, memos))
            return false;
        const std::uint32_t added = m_header.recordCount + 1;
        (*record)[0] = kLiveFlag;
        if (m_bulkPending.isEmpty())
            m_bulkPendingFirst = added;
        const qsizetype at = m_bulkPending.size();
        m_bulkPending.append(*record);
        if (m_cipher)
            m_cipher->encryptRecord(added, m_bulkPending.data() + at + 1, record->size() - 1);
        m_header.recordCount = added;
        ++m_writes;
        *recno = added;
        return m_bulkPending.size() < kBulkBlock || flushBulk();
    }
    if (!lockHeader())
        return false;
    bool ok = refreshCount() && writeMemos(record, memos);
    const std::uint32_t added = m_header.recordCount + 1;
    if (ok) {
        (*record)[0] = kLiveFlag;
        QByteArray withEnd = *record;
        if (m_cipher)
            m_cipher->encryptRecord(added, withEnd.data() + 1, withEnd.size() - 1);
        withEnd.append(kEndOfFile);
        ok = pwriteAll(m_fd, withEnd.constData(), withEnd.size(), recordOffset(added));
        if (!ok)
            fail(QStringLiteral("не записывается новая запись: %1").arg(systemError()));
        else
            ++m_writes;
        ok = ok && writeHeaderCount(added);
    }
    unlockHeader();
    invalidateBuffer();
    if (ok)
        *recno = added;
    return ok;
}

bool DbfFile::beginBulkAppend()
{
    if (!requireWritable())
        return false;
    if (!lockHeader())
        return false;
    refreshCount();
    m_bulkFirstCount = m_header.recordCount;
    m_bulkMemo = MemoFile::Mark();
    if (m_memo.isOpen() && !m_memo.mark(&m_bulkMemo, &m_error)) {
        unlockHeader();
        return false;
    }
    m_bulkAppend = true;
    return true;
}

bool DbfFile::abortBulkAppend()
{
    if (!m_bulkAppend)
        return true;
    m_bulkAppend = false;
    m_bulkPending.clear();
    // The header still holds the count from before: only the files' ends are cut back.
    const qint64 end = recordOffset(m_bulkFirstCount + 1);
    const char eof = kEndOfFile;
    bool ok = ::ftruncate(m_fd, off_t(end)) == 0 && pwriteAll(m_fd, &eof, 1, end);
    if (!ok)
        fail(QStringLiteral("добавленные записи не удаётся убрать: %1").arg(systemError()));
    QString reason;
    if (m_bulkMemo.size >= 0 && !m_memo.rollBack(m_bulkMemo, &reason))
        ok = fail(reason);
    m_header.recordCount = m_bulkFirstCount;
    ok = writeHeaderCount(m_bulkFirstCount) && ok;
    unlockHeader();
    invalidateBuffer();
    ++m_writes;
    return ok;
}

bool DbfFile::endBulkAppend()
{
    if (!m_bulkAppend)
        return true;
    if (!flushBulk()) {
        // Not every record reached the file: none of them counts.
        const QString why = m_error;
        abortBulkAppend();
        m_error = why;
        return false;
    }
    m_bulkAppend = false;
    const bool ok = writeHeaderCount(m_header.recordCount);
    unlockHeader();
    return ok;
}

// --- Locks -----------------------------------------------------------------------------

bool DbfFile::lock(qint64 start, qint64 length, const QString& what)
{
    QElapsedTimer timer;
    timer.start();
    while (!setLock(F_WRLCK, start, length)) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return fail(QStringLiteral("не удаётся заблокировать %1: %2").arg(what, systemError()));
        if (timer.elapsed() >= m_lockTimeoutMs)
            return fail(QStringLiteral("%1 заблокирована другим пользователем").arg(what));
        QThread::msleep(10);
    }
    return true;
}

void DbfFile::unlock(qint64 start, qint64 length)
{
    setLock(F_UNLCK, start, length);
}

bool DbfFile::setLock(short type, qint64 start, qint64 length)
{
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = off_t(start);
    region.l_len = off_t(length);
    region.l_pid = 0;
    return ::fcntl(m_fd, F_OFD_SETLK, &region) == 0;
}

bool DbfFile::lockHeader()
{
    return lock(kLockBase, 1, QStringLiteral("заголовок таблицы"));
}

void DbfFile::unlockHeader()
{
    unlock(kLockBase, 1);
}

bool DbfFile::lockRecord(std::uint32_t recno)
{
    return lock(kLockBase + recno, 1, QStringLiteral("запись %1").arg(recno));
}

void DbfFile::unlockRecord(std::uint32_t recno)
{
    unlock(kLockBase + recno, 1);
}

// --- Whole-file work -------------------------------------------------------------------

bool DbfFile::pack()
{
    if (!flushBulk())
        return false;
    if (!lock(kLockBase + 1, kFileLockLength, QStringLiteral("таблица")))
        return false;
    if (!lockHeader()) {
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
            if (record[0] == kDeletedFlag)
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
    unlockHeader();
    unlock(kLockBase + 1, kFileLockLength);
    invalidateBuffer();
    ++m_writes;
    return ok;
}

bool DbfFile::scanRecords(const std::function<bool(std::uint32_t, QByteArrayView)>& visit,
                          std::uint32_t from)
{
    if (!requireOpen() || !flushBulk())
        return false;
    refreshCount();
    invalidateBuffer();
    const int length = m_header.recordLength;
    QByteArray plain;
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

bool DbfFile::mapRecords(std::uint32_t count)
{
    if (!flushBulk())
        return false;
    return m_map.cover(m_fd, recordOffset(count + 1));
}

bool DbfFile::gatherRecords(std::uint32_t first, int n, const QList<MappedFile::Span>& runs,
                            char* out)
{
    if (m_map.gather(recordOffset(first), m_header.recordLength, n, runs, out))
        return true;
    // Cut short by another program: mapped again at the next list.
    m_map.unmap();
    return false;
}

void DbfFile::swap(DbfFile& other) noexcept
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
    swap(m_writes, other.m_writes);
    swap(m_bulkAppend, other.m_bulkAppend);
    swap(m_bulkFirstCount, other.m_bulkFirstCount);
    swap(m_bulkMemo, other.m_bulkMemo);
    swap(m_bulkPending, other.m_bulkPending);
    swap(m_bulkPendingFirst, other.m_bulkPendingFirst);
    swap(m_buffer, other.m_buffer);
    swap(m_bufferStart, other.m_bufferStart);
    swap(m_bufferSize, other.m_bufferSize);
    m_map.swap(other.m_map);
}

} // namespace dbf
