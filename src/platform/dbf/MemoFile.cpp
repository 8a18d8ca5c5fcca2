// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/MemoFile.h"

#include "platform/dbf/RawIo.h"

#include "platform/dbf/TableCipher.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dbf {

namespace {

// How much of the file one read brings into the window.
constexpr qint64 kWindow = 32768;

using namespace io;

constexpr std::uint32_t kDbase4Signature = 0x0008FFFF; // FF FF 08 00
constexpr int kDbase4Prefix = 8;
// A memo longer than this is taken for a damaged length rather than read.
constexpr qint64 kMaxMemo = 256LL * 1024 * 1024;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

MemoFile::~MemoFile()
{
    close();
}

bool MemoFile::create(const QString& path, MemoStyle style, const QString& tableName,
                      QString* error)
{
    QByteArray header(kBlockSize, '\0');
    put32(header.data(), 1);
    if (style == MemoStyle::Dbase3) {
        header[16] = 0x03;
    } else {
        const QByteArray name = tableName.toLatin1().left(8);
        std::memcpy(header.data() + 8, name.constData(), size_t(name.size()));
        header[20] = char(kBlockSize & 0xFF);
        header[21] = char(kBlockSize >> 8);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(header) != kBlockSize)
        return fail(error, QStringLiteral("не удаётся создать файл примечаний %1: %2")
                               .arg(path, file.errorString()));
    return true;
}

bool MemoFile::open(const QString& path, MemoStyle style, QString* error)
{
    close();
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return fail(
            error,
            QStringLiteral("не открывается файл примечаний %1: %2").arg(path, systemError()));
    m_style = style;
    m_path = path;
    if (fileSize(m_fd) < kBlockSize) {
        close();
        return fail(error, QStringLiteral("файл примечаний %1 повреждён").arg(path));
    }
    return true;
}

void MemoFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_cacheSize = 0;
}

bool MemoFile::read(std::uint32_t block, TableCipher* cipher, QByteArray* data,
                    QString* error) const
{
    data->resize(0); // keeps the buffer of the last memo for the next
    if (block == 0)
        return true;
    const auto damaged = [&] {
        return fail(
            error, QStringLiteral("файл примечаний %1 повреждён (блок %2)").arg(m_path).arg(block));
    };
    const qint64 start = qint64(block) * kBlockSize;

    if (m_style == MemoStyle::Dbase4) {
        char prefix[kDbase4Prefix];
        if (!readAt(prefix, kDbase4Prefix, start) || get32(prefix) != kDbase4Signature)
            return damaged();
        const qint64 length = get32(prefix + 4);
        // readAt has just learnt the file's size: a length past it is damage, not a memo.
        if (length < kDbase4Prefix || length > kMaxMemo || start + length > m_fileSize)
            return damaged();
        data->resize(length - kDbase4Prefix);
        if (!readAt(data->data(), data->size(), start + kDbase4Prefix))
            return damaged();
        if (cipher)
            cipher->decryptMemo(block, data->data(), data->size());
        return true;
    }

    // dBase III: the text runs to 1A 1A (a single 1A at the very end is accepted too). It is
    // read through the same window as the other memos, so a scan reads ahead in large blocks.
    qint64 at = start;
    for (bool first = true;; first = false) {
        const char* bytes = nullptr;
        qint64 available = 0;
        // Two bytes at least, so that a marker split at the window's end is seen whole.
        if (!windowAt(at, 2, &bytes, &available))
            return damaged();
        if (available == 0)
            return first ? damaged() : true;
        const qsizetype end = QByteArrayView(bytes, available).indexOf("\x1A\x1A");
        if (end >= 0) {
            data->append(bytes, end);
            return true;
        }
        // Keep a trailing 1A to see whether the next bytes complete the marker.
        const bool trailingMarker = bytes[available - 1] == '\x1A';
        const qint64 taken = trailingMarker ? available - 1 : available;
        data->append(bytes, taken);
        at += taken;
        if (trailingMarker && at + 1 >= m_fileSize)
            return true;
        if (data->size() > kMaxMemo)
            return damaged();
    }
}

bool MemoFile::windowAt(qint64 at, qint64 minimum, const char** bytes, qint64* available) const
{
    const qint64 end = m_cacheStart + m_cacheSize;
    if (at < m_cacheStart || at + minimum > end) {
        if (!fillWindow(at))
            return false;
    }
    *bytes = m_cache.constData() + (at - m_cacheStart);
    *available = m_cacheStart + m_cacheSize - at;
    return true;
}

bool MemoFile::fillWindow(qint64 at) const
{
    m_fileSize = fileSize(m_fd);
    m_cache.resize(kWindow);
    m_cacheSize = 0;
    qint64 got = 0;
    while (got < kWindow) {
        const ssize_t n =
            ::pread(m_fd, m_cache.data() + got, size_t(kWindow - got), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    m_cacheStart = at;
    m_cacheSize = got;
    return true;
}

bool MemoFile::readAt(char* data, qint64 size, qint64 at) const
{
    if (at >= m_cacheStart && at + size <= m_cacheStart + m_cacheSize) {
        std::memcpy(data, m_cache.constData() + (at - m_cacheStart), size_t(size));
        return true;
    }
    if (size > kWindow) {
        m_fileSize = fileSize(m_fd);
        return preadAll(m_fd, data, size, at);
    }
    if (!fillWindow(at) || m_cacheSize < size)
        return false;
    std::memcpy(data, m_cache.constData(), size_t(size));
    return true;
}

std::uint32_t MemoFile::blocksUsed(std::uint32_t block) const
{
    if (block == 0)
        return 0;
    const qint64 start = qint64(block) * kBlockSize;
    const qint64 size = fileSize(m_fd);
    if (m_style == MemoStyle::Dbase4) {
        char prefix[kDbase4Prefix];
        if (start + kDbase4Prefix > size || !preadAll(m_fd, prefix, kDbase4Prefix, start) ||
            get32(prefix) != kDbase4Signature)
            return 0;
        const qint64 length = get32(prefix + 4);
        return std::uint32_t((length + kBlockSize - 1) / kBlockSize);
    }
    QByteArray text;
    if (!read(block, nullptr, &text, nullptr))
        return 0;
    return std::uint32_t((text.size() + 2 + kBlockSize - 1) / kBlockSize);
}

bool MemoFile::write(std::uint32_t* block, const QByteArray& data, TableCipher* cipher,
                     QString* error)
{
    if (data.isEmpty()) {
        *block = 0;
        return true;
    }
    invalidateCache();
    const QString cannot = QStringLiteral("не записывается файл примечаний %1: %2");
    QByteArray bytes;
    if (m_style == MemoStyle::Dbase4) {
        bytes.resize(kDbase4Prefix);
        put32(bytes.data(), kDbase4Signature);
        put32(bytes.data() + 4, std::uint32_t(data.size() + kDbase4Prefix));
        bytes.append(data);
    } else {
        bytes = data + QByteArrayLiteral("\x1A\x1A");
    }
    const std::uint32_t needed = std::uint32_t((bytes.size() + kBlockSize - 1) / kBlockSize);
    bytes.resize(qsizetype(needed) * kBlockSize, '\0');

    char head[4];
    if (!preadAll(m_fd, head, 4, 0))
        return fail(error, cannot.arg(m_path, QStringLiteral("не читается его заголовок")));
    std::uint32_t nextFree = get32(head);
    const qint64 size = fileSize(m_fd);
    const std::uint32_t blocksInFile = std::uint32_t((size + kBlockSize - 1) / kBlockSize);
    if (nextFree < 1 || nextFree < blocksInFile)
        nextFree = std::max<std::uint32_t>(1, blocksInFile);

    std::uint32_t target = *block;
    if (target == 0 || target >= nextFree || blocksUsed(target) < needed)
        target = nextFree;

    if (cipher && m_style == MemoStyle::Dbase4)
        cipher->encryptMemo(target, bytes.data() + kDbase4Prefix, data.size());
    if (!pwriteAll(m_fd, bytes.constData(), bytes.size(), qint64(target) * kBlockSize))
        return fail(error, cannot.arg(m_path, systemError()));
    if (target == nextFree) {
        put32(head, nextFree + needed);
        if (!pwriteAll(m_fd, head, 4, 0))
            return fail(error, cannot.arg(m_path, systemError()));
    }
    *block = target;
    return true;
}

bool MemoFile::mark(Mark* mark, QString* error) const
{
    char head[4];
    if (!preadAll(m_fd, head, 4, 0))
        return fail(error, QStringLiteral("не читается заголовок файла примечаний %1").arg(m_path));
    mark->size = fileSize(m_fd);
    mark->nextFree = get32(head);
    return true;
}

bool MemoFile::rollBack(const Mark& mark, QString* error)
{
    invalidateCache();
    char head[4];
    put32(head, mark.nextFree);
    if (mark.size < kBlockSize || ::ftruncate(m_fd, off_t(mark.size)) != 0 ||
        !pwriteAll(m_fd, head, 4, 0))
        return fail(
            error,
            QStringLiteral("файл примечаний %1 не удаётся вернуть: %2").arg(m_path, systemError()));
    return true;
}

void MemoFile::swap(MemoFile& other) noexcept
{
    using std::swap;
    swap(m_fd, other.m_fd);
    swap(m_style, other.m_style);
    swap(m_path, other.m_path);
    swap(m_cache, other.m_cache);
    swap(m_cacheStart, other.m_cacheStart);
    swap(m_cacheSize, other.m_cacheSize);
    swap(m_fileSize, other.m_fileSize);
}

} // namespace dbf
