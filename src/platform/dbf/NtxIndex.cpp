// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/NtxIndex.h"
#include "platform/text/SystemErrors.h"

#include "platform/dbf/RawIo.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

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

// One item of a page as it is laid out: its left child, record and key (no key for the
// rightmost, which carries only a child).
struct PageItem {
    std::uint32_t child = 0;
    std::uint32_t recno = 0;
    const char* key = nullptr;
};

// Lays out a page of n items and the rightmost child: the count, max + 1 item offsets, then
// the items in order. itemAt(i) gives item i for i from 0 to n.
template <typename ItemAt>
void layOutPage(char* p, int max, int itemSize, int keySize, int n, ItemAt itemAt)
{
    std::memset(p, 0, kPage);
    put16(p, std::uint16_t(n));
    const int itemsAt = 2 + (max + 1) * 2;
    for (int i = 0; i <= max; ++i)
        put16(p + 2 + 2 * i, std::uint16_t(itemsAt + i * itemSize));
    for (int i = 0; i <= n; ++i) {
        const PageItem item = itemAt(i);
        char* at = p + itemsAt + i * itemSize;
        put32(at, item.child);
        if (i < n) {
            put32(at + 4, item.recno);
            std::memcpy(at + 8, item.key, size_t(keySize));
        }
    }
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
        const int n = int(items.size());
        layOutPage(m_file.data() + offset, m_max, m_itemSize, m_info.keySize, n, [&](int i) {
            PageItem item{children.isEmpty() ? 0 : children.at(i)};
            if (i < n) {
                const qint64 at = items.at(i);
                item.recno = m_recnos.at(at);
                item.key = m_keys.constData() + at * m_info.keySize;
            }
            return item;
        });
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

int CompareNtxItems(QByteArrayView keyA, std::uint32_t recnoA, QByteArrayView keyB,
                    std::uint32_t recnoB, bool descending)
{
    const int compared =
        std::memcmp(keyA.data(), keyB.data(), size_t(std::min(keyA.size(), keyB.size())));
    if (compared != 0)
        return descending ? -compared : compared;
    return recnoA < recnoB ? -1 : (recnoA > recnoB ? 1 : 0);
}

bool NtxFile::create(const QString& path, const NtxInfo& info, const QByteArray& keys,
                     const QList<std::uint32_t>& recnos, QString* error)
{
    close();
    if (info.keySize < 1 || info.keySize > 250)
        return fail(error, QStringLiteral("ключ индекса слишком длинный"));
    if (keys.size() != recnos.size() * info.keySize)
        return fail(error, QStringLiteral("ключи индекса не соответствуют записям"));
    m_image = Builder(info, keys, recnos).build();
    // An index is rebuilt from its table whenever it is needed, so it is written in place
    // without the cost of a flush to disk. A link in its place is never followed.
    m_fd = ::open(QFile::encodeName(path).constData(),
                  O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return fail(
            error,
            QStringLiteral("не записывается индекс %1: %2").arg(path, SystemErrorText(errno)));
    m_path = path;
    m_info = info;
    m_itemSize = info.keySize + 8;
    m_max = maxItems(m_itemSize);
    if (!pwriteAll(m_fd, m_image.constData(), m_image.size(), 0)) {
        const QString reason = systemError();
        close();
        return fail(error, QStringLiteral("не записывается индекс %1: %2").arg(path, reason));
    }
    return true;
}

void NtxFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_image.clear();
    m_dirty.clear();
}

char* NtxFile::item(std::uint32_t offset, int i)
{
    char* p = page(offset);
    return p + get16(p + 2 + 2 * i);
}

int NtxFile::count(std::uint32_t offset)
{
    return get16(page(offset));
}

int NtxFile::lowerBound(std::uint32_t offset, QByteArrayView key, std::uint32_t recno)
{
    int low = 0;
    int high = count(offset);
    while (low < high) {
        const int middle = (low + high) / 2;
        const char* at = item(offset, middle);
        if (CompareNtxItems(QByteArrayView(at + 8, m_info.keySize), get32(at + 4), key, recno,
                            m_info.descending) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::uint32_t NtxFile::newPage()
{
    const std::uint32_t offset = std::uint32_t(m_image.size());
    m_image.resize(offset + kPage);
    std::memset(page(offset), 0, kPage);
    return offset;
}

void NtxFile::layPage(std::uint32_t offset, const QList<Item>& items, std::uint32_t rightmost)
{
    const int n = int(items.size());
    layOutPage(page(offset), m_max, m_itemSize, m_info.keySize, n, [&](int i) {
        return i < n ? PageItem{items.at(i).child, items.at(i).recno, items.at(i).key.constData()}
                     : PageItem{rightmost};
    });
    m_dirty.insert(offset);
}

std::optional<NtxFile::Split> NtxFile::putItem(std::uint32_t offset, int at, const Item& added)
{
    char* p = page(offset);
    const int n = get16(p);
    if (n < m_max) {
        // The item offsets move up by one; the spare item past the rightmost takes the new one.
        const std::uint16_t spare = get16(p + 2 + 2 * (n + 1));
        std::memmove(p + 2 + 2 * (at + 1), p + 2 + 2 * at, size_t(2 * (n + 1 - at)));
        put16(p + 2 + 2 * at, spare);
        char* slot = p + spare;
        put32(slot, added.child);
        put32(slot + 4, added.recno);
        std::memcpy(slot + 8, added.key.constData(), size_t(m_info.keySize));
        put16(p, std::uint16_t(n + 1));
        m_dirty.insert(offset);
        return std::nullopt;
    }
    // A full page: the lower half goes to a new page, the middle item up to the parent.
    QList<Item> items;
    items.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        const char* it = item(offset, i);
        items.append({get32(it), get32(it + 4), QByteArray(it + 8, m_info.keySize)});
    }
    const std::uint32_t rightmost = get32(item(offset, n));
    items.insert(at, added);
    const int half = int(items.size()) / 2;
    Split split;
    split.separator = items.at(half);
    split.left = newPage();
    layPage(split.left, items.mid(0, half), split.separator.child);
    split.separator.child = split.left;
    layPage(offset, items.mid(half + 1), rightmost);
    return split;
}

std::optional<NtxFile::Split> NtxFile::insertInto(std::uint32_t offset, const Item& added,
                                                  int depth)
{
    const int at = lowerBound(offset, added.key, added.recno);
    const std::uint32_t child = get32(item(offset, at));
    if (child == 0 || depth >= kMaxDepth)
        return putItem(offset, at, added);
    const std::optional<Split> below = insertInto(child, added, depth + 1);
    if (!below)
        return std::nullopt;
    return putItem(offset, at, below->separator);
}

bool NtxFile::insert(QByteArrayView key, std::uint32_t recno, QString* error)
{
    if (!isOpen())
        return true;
    const std::uint32_t root = get32(page(0) + 4);
    const std::optional<Split> split =
        insertInto(root, {0, recno, key.toByteArray().leftJustified(m_info.keySize, ' ', true)}, 0);
    if (split) {
        // The root split: a new root over its two halves.
        const std::uint32_t top = newPage();
        layPage(top, {split->separator}, root);
        put32(page(0) + 4, top);
        m_dirty.insert(0);
    }
    return writeBack(error);
}

void NtxFile::removeItem(std::uint32_t offset, int at)
{
    char* p = page(offset);
    const int n = get16(p);
    // The freed item's offset becomes the spare one past the rightmost.
    const std::uint16_t freed = get16(p + 2 + 2 * at);
    std::memmove(p + 2 + 2 * at, p + 2 + 2 * (at + 1), size_t(2 * (n - at)));
    put16(p + 2 + 2 * n, freed);
    put16(p, std::uint16_t(n - 1));
    m_dirty.insert(offset);
}

std::optional<NtxFile::Item> NtxFile::takeLast(std::uint32_t offset, int depth)
{
    if (depth >= kMaxDepth)
        return std::nullopt;
    const int n = count(offset);
    if (const std::uint32_t right = get32(item(offset, n))) {
        if (std::optional<Item> last = takeLast(right, depth + 1))
            return last;
    }
    if (n == 0)
        return std::nullopt;
    char* it = item(offset, n - 1);
    Item last{0, get32(it + 4), QByteArray(it + 8, m_info.keySize)};
    if (const std::uint32_t left = get32(it)) {
        // The largest item below it takes its place.
        if (std::optional<Item> below = takeLast(left, depth + 1)) {
            put32(it + 4, below->recno);
            std::memcpy(it + 8, below->key.constData(), size_t(m_info.keySize));
            m_dirty.insert(offset);
            return last;
        }
    }
    removeItem(offset, n - 1);
    return last;
}

bool NtxFile::removeFrom(std::uint32_t offset, QByteArrayView key, std::uint32_t recno, int depth)
{
    if (depth >= kMaxDepth)
        return false;
    const int at = lowerBound(offset, key, recno);
    char* it = item(offset, at);
    const std::uint32_t child = get32(it);
    if (at < count(offset) && get32(it + 4) == recno &&
        std::memcmp(it + 8, key.data(), size_t(m_info.keySize)) == 0) {
        if (child != 0) {
            if (std::optional<Item> below = takeLast(child, depth + 1)) {
                put32(it + 4, below->recno);
                std::memcpy(it + 8, below->key.constData(), size_t(m_info.keySize));
                m_dirty.insert(offset);
                return true;
            }
        }
        // A leaf item, or one whose left subtree is empty: it goes with that subtree.
        removeItem(offset, at);
        return true;
    }
    return child != 0 && removeFrom(child, key, recno, depth + 1);
}

bool NtxFile::remove(QByteArrayView key, std::uint32_t recno, QString* error)
{
    if (!isOpen())
        return true;
    const QByteArray padded = key.toByteArray().leftJustified(m_info.keySize, ' ', true);
    if (!removeFrom(get32(page(0) + 4), padded, recno, 0))
        return fail(error,
                    QStringLiteral("в индексе %1 нет элемента записи %2").arg(m_path).arg(recno));
    return writeBack(error);
}

bool NtxFile::writeBack(QString* error)
{
    for (const std::uint32_t offset : std::as_const(m_dirty)) {
        if (!pwriteAll(m_fd, page(offset), kPage, offset))
            return fail(error,
                        QStringLiteral("не записывается индекс %1: %2").arg(m_path, systemError()));
    }
    m_dirty.clear();
    return true;
}

bool WriteNtx(const QString& path, const NtxInfo& info, const QByteArray& keys,
              const QList<std::uint32_t>& recnos, QString* error)
{
    NtxFile file;
    return file.create(path, info, keys, recnos, error);
}

bool ReadNtx(const QByteArray& file, std::uint32_t recordCount, NtxInfo* info,
             QList<std::uint32_t>* order, QString* error)
{
    const QString damaged = QStringLiteral("файл индекса повреждён");
    if (file.size() < kPage)
        return fail(error, damaged);
    const char* h = file.constData();
    const std::uint16_t signature = get16(h);
    if (signature != kSignature && signature != 3)
        return fail(error, QStringLiteral("файл не индекс Clipper"));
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

void NtxFile::swap(NtxFile& other) noexcept
{
    using std::swap;
    swap(m_path, other.m_path);
    swap(m_fd, other.m_fd);
    swap(m_info, other.m_info);
    swap(m_itemSize, other.m_itemSize);
    swap(m_max, other.m_max);
    swap(m_image, other.m_image);
    swap(m_dirty, other.m_dirty);
}

} // namespace dbf
