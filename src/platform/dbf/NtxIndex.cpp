// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/NtxIndex.h"

#include "platform/dbf/RawIo.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace dbf {

namespace {

using namespace io;

constexpr int kPage = 1024;
constexpr std::uint16_t kSignature = 6;
constexpr int kExpressionAt = 22;
constexpr int kExpressionSize = 256;
constexpr int kUniqueAt = 278;
constexpr int kDescendingAt = 280;
constexpr int kMaxDepth = 64;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

int maxItems(int itemSize)
{
    // A page holds the count, max + 1 item offsets and max + 1 items (the last carries only
    // the rightmost child); Clipper keeps the maximum even.
    int max = (kPage - 2) / (itemSize + 2) - 1;
    if (max % 2)
        --max;
    return max;
}

// Lays the sorted items out as a balanced B-tree, children before parents.
class Builder {
public:
    Builder(const NtxInfo& info, const QByteArray& keys, const QList<std::uint32_t>& recnos)
        : m_info(info)
        , m_keys(keys)
        , m_recnos(recnos)
        , m_itemSize(info.keySize + 8)
        , m_max(maxItems(m_itemSize))
    {
        // The header, filled last, then about one page for every max items.
        m_file.reserve(kPage * (4 + recnos.size() / std::max(1, m_max / 2)));
        m_file.fill('\0', kPage);
    }

    QByteArray build()
    {
        const std::uint32_t root = buildTree(0, m_recnos.size(), depthFor(m_recnos.size()));
        char* h = m_file.data();
        put16(h, kSignature);
        put16(h + 2, 1);
        put32(h + 4, root);
        put32(h + 8, 0);
        put16(h + 12, std::uint16_t(m_itemSize));
        put16(h + 14, std::uint16_t(m_info.keySize));
        put16(h + 16, std::uint16_t(m_info.decimals));
        put16(h + 18, std::uint16_t(m_max));
        put16(h + 20, std::uint16_t(m_max / 2));
        const QByteArray expression = m_info.expression.toLatin1().left(kExpressionSize - 1);
        std::memcpy(h + kExpressionAt, expression.constData(), size_t(expression.size()));
        h[kUniqueAt] = m_info.unique ? 1 : 0;
        h[kDescendingAt] = m_info.descending ? 1 : 0;
        return m_file;
    }

private:
    // Items a tree of this depth holds at most.
    qint64 capacity(int depth) const
    {
        qint64 cap = m_max;
        for (int d = 1; d < depth; ++d)
            cap = m_max + qint64(m_max + 1) * cap;
        return cap;
    }

    int depthFor(qint64 count) const
    {
        int depth = 1;
        while (capacity(depth) < count)
            ++depth;
        return depth;
    }

    std::uint32_t buildTree(qint64 begin, qint64 end, int depth)
    {
        const qint64 count = end - begin;
        QList<std::uint32_t> children;
        QList<qint64> separators;
        if (depth > 1 && count > 0) {
            const qint64 childCap = capacity(depth - 1);
            // Fewest children that hold the items, then the items spread evenly over them.
            qint64 parts = (count + 1 + childCap) / (childCap + 1);
            parts = std::max<qint64>(parts, 2);
            parts = std::min<qint64>(parts, count + 1);
            const qint64 inChildren = count - (parts - 1);
            qint64 at = begin;
            for (qint64 i = 0; i < parts; ++i) {
                const qint64 share = inChildren / parts + (i < inChildren % parts ? 1 : 0);
                children.append(buildTree(at, at + share, depth - 1));
                at += share;
                if (i + 1 < parts)
                    separators.append(at++);
            }
        } else {
            for (qint64 i = begin; i < end; ++i)
                separators.append(i);
        }
        return writePage(separators, children);
    }

    std::uint32_t writePage(const QList<qint64>& items, const QList<std::uint32_t>& children)
    {
        const std::uint32_t offset = std::uint32_t(m_file.size());
        m_file.resize(offset + kPage);
        char* p = m_file.data() + offset;
        std::memset(p, 0, kPage);
        const int n = int(items.size());
        put16(p, std::uint16_t(n));
        const int itemsAt = 2 + (m_max + 1) * 2;
        for (int i = 0; i <= m_max; ++i)
            put16(p + 2 + 2 * i, std::uint16_t(itemsAt + i * m_itemSize));
        for (int i = 0; i <= n; ++i) {
            char* item = p + itemsAt + i * m_itemSize;
            put32(item, children.isEmpty() ? 0 : children.at(i));
            if (i < n) {
                const qint64 at = items.at(i);
                put32(item + 4, m_recnos.at(at));
                std::memcpy(item + 8, m_keys.constData() + at * m_info.keySize,
                            size_t(m_info.keySize));
            }
        }
        return offset;
    }

    const NtxInfo& m_info;
    const QByteArray& m_keys;
    const QList<std::uint32_t>& m_recnos;
    int m_itemSize;
    int m_max;
    QByteArray m_file;
};

class Reader {
public:
    Reader(const QByteArray& file, std::uint32_t recordCount, int itemSize, int max)
        : m_file(file)
        , m_recordCount(recordCount)
        , m_itemSize(itemSize)
        , m_max(max)
    {}

    bool walk(std::uint32_t page, int depth, QList<std::uint32_t>* order)
    {
        if (page == 0)
            return true;
        if (depth > kMaxDepth || page % kPage != 0 || qint64(page) + kPage > m_file.size() ||
            m_seen.contains(page))
            return false;
        m_seen.insert(page);
        const char* p = m_file.constData() + page;
        const int n = get16(p);
        if (n > m_max)
            return false;
        for (int i = 0; i <= n; ++i) {
            const int at = get16(p + 2 + 2 * i);
            if (at < 2 || at + m_itemSize > kPage)
                return false;
            const char* item = p + at;
            if (!walk(get32(item), depth + 1, order))
                return false;
            if (i < n) {
                const std::uint32_t recno = get32(item + 4);
                if (recno < 1 || recno > m_recordCount)
                    return false;
                order->append(recno);
            }
        }
        return true;
    }

private:
    const QByteArray& m_file;
    std::uint32_t m_recordCount;
    int m_itemSize;
    int m_max;
    QSet<std::uint32_t> m_seen;
};

} // namespace

bool WriteNtx(const QString& path, const NtxInfo& info, const QByteArray& keys,
              const QList<std::uint32_t>& recnos, QString* error)
{
    if (info.keySize < 1 || info.keySize > 250)
        return fail(error, QStringLiteral("the index key is too long"));
    if (keys.size() != recnos.size() * info.keySize)
        return fail(error, QStringLiteral("the index keys do not match the records"));
    const QByteArray bytes = Builder(info, keys, recnos).build();
    // An index is rebuilt from its table whenever it is needed, so it is written in place
    // without the cost of a flush to disk. A link in its place is never followed.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot write the index %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) ||
        file.write(bytes) != bytes.size() || !file.flush())
        return fail(error,
                    QStringLiteral("cannot write the index %1: %2").arg(path, file.errorString()));
    return true;
}

bool ReadNtx(const QByteArray& file, std::uint32_t recordCount, NtxInfo* info,
             QList<std::uint32_t>* order, QString* error)
{
    const QString damaged = QStringLiteral("the index file is damaged");
    if (file.size() < kPage)
        return fail(error, damaged);
    const char* h = file.constData();
    const std::uint16_t signature = get16(h);
    if (signature != kSignature && signature != 3)
        return fail(error, QStringLiteral("the file is not a Clipper index"));
    const std::uint32_t root = get32(h + 4);
    const int itemSize = get16(h + 12);
    const int keySize = get16(h + 14);
    const int max = get16(h + 18);
    if (keySize < 1 || itemSize != keySize + 8 || max < 2 || 2 + (max + 1) * (itemSize + 2) > kPage)
        return fail(error, damaged);

    NtxInfo read;
    read.keySize = keySize;
    read.decimals = get16(h + 16);
    read.expression = QString::fromLatin1(h + kExpressionAt,
                                          qsizetype(strnlen(h + kExpressionAt, kExpressionSize)))
                          .trimmed();
    read.unique = h[kUniqueAt] != 0;
    read.descending = h[kDescendingAt] != 0;

    QList<std::uint32_t> walked;
    Reader reader(file, recordCount, itemSize, max);
    if (!reader.walk(root, 0, &walked))
        return fail(error, damaged);
    *info = read;
    *order = walked;
    return true;
}

QByteArray NtxNumericKey(double value, int width, int decimals)
{
    QByteArray text = QByteArray::number(std::abs(value), 'f', decimals);
    if (text.size() < width)
        text.prepend(QByteArray(width - text.size(), '0'));
    if (value < 0) {
        // Negative numbers sort before the rest: Clipper stores each digit's complement after
        // a leading comma-like mark.
        for (char& c : text) {
            if (c >= '0' && c <= '9')
                c = char('0' + ('9' - c));
        }
        text[0] = ',';
    }
    return text.right(width);
}

} // namespace dbf
