// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace dbf {

// A Clipper .ntx index: 1024-byte pages holding a B-tree of (child page, record, key) items.
struct NtxKey {
    QByteArray key; // as stored in the index, keySize bytes
    std::uint32_t recno = 0;
};

struct NtxInfo {
    QString expression;
    int keySize = 0;
    int decimals = 0;
    bool unique = false;
    bool descending = false;
};

// The order of index items: by key (bytes compared, reversed when descending), then by
// record number, so that equal keys keep file order.
int CompareNtxItems(QByteArrayView keyA, std::uint32_t recnoA, QByteArrayView keyB,
                    std::uint32_t recnoB, bool descending);

// An index this program writes and then keeps up to date one key at a time. The file is held
// in memory as well; a change walks the B-tree there and writes back only the pages it
// touched (a full page splits in two; pages emptied by removals stay until the next build).
class NtxFile {
public:
    NtxFile() = default;
    ~NtxFile() { close(); }
    NtxFile(const NtxFile&) = delete;
    NtxFile& operator=(const NtxFile&) = delete;

    // Builds the index over keys already in index order: `keys` holds keySize bytes for each
    // record of `recnos`, one after the other. A link in the file's place is never followed.
    bool create(const QString& path, const NtxInfo& info, const QByteArray& keys,
                const QList<std::uint32_t>& recnos, QString* error);
    bool isOpen() const { return m_fd >= 0; }
    void close();
    // Trades everything with `other` (what each has open, and where it stands).
    void swap(NtxFile& other) noexcept;

    // Adds or removes the item of one record; the key is keySize bytes.
    bool insert(QByteArrayView key, std::uint32_t recno, QString* error);
    bool remove(QByteArrayView key, std::uint32_t recno, QString* error);

private:
    struct Item {
        std::uint32_t child = 0;
        std::uint32_t recno = 0;
        QByteArray key;
    };
    struct Split {
        std::uint32_t left = 0; // the new page with the lower half
        Item separator;
    };

    char* page(std::uint32_t offset) { return m_image.data() + offset; }
    char* item(std::uint32_t offset, int i);
    int count(std::uint32_t offset);
    // The first item of the page not before (key, recno).
    int lowerBound(std::uint32_t offset, QByteArrayView key, std::uint32_t recno);
    std::optional<Split> insertInto(std::uint32_t offset, const Item& added, int depth);
    std::optional<Split> putItem(std::uint32_t offset, int at, const Item& added);
    void removeItem(std::uint32_t offset, int at);
    bool removeFrom(std::uint32_t offset, QByteArrayView key, std::uint32_t recno, int depth);
    // Removes and returns the last item of a subtree; nothing when the subtree is empty.
    std::optional<Item> takeLast(std::uint32_t offset, int depth);
    void layPage(std::uint32_t offset, const QList<Item>& items, std::uint32_t rightmost);
    std::uint32_t newPage();
    bool writeBack(QString* error);

    QString m_path;
    int m_fd = -1;
    NtxInfo m_info;
    int m_itemSize = 0;
    int m_max = 0;
    QByteArray m_image;
    QSet<std::uint32_t> m_dirty; // page offsets, the header page 0 among them
};

// Writes an index over keys already in index order and closes it.
bool WriteNtx(const QString& path, const NtxInfo& info, const QByteArray& keys,
              const QList<std::uint32_t>& recnos, QString* error);

// Reads an index file and returns its record numbers in index order. Every page offset, count
// and record number is checked (records against recordCount), and a page is never visited
// twice, so a damaged file gives an error instead of a crash or an endless walk.
bool ReadNtx(const QByteArray& file, std::uint32_t recordCount, NtxInfo* info,
             QList<std::uint32_t>* order, QString* error);

// The key text Clipper stores for a number of the field's width and decimals: digits padded
// with zeros, so that text order is numeric order for numbers that are not negative.
QByteArray NtxNumericKey(double value, int width, int decimals);

} // namespace dbf
