// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfFormat.h"

#include "platform/dbf/RawIo.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

// The four wrappers below check no bounds: the caller must know that `at` plus the size of the
// number lies inside the array.
std::uint16_t get16(const QByteArray& b, int at)
{
    return io::get16(b.constData() + at);
}

std::uint32_t get32(const QByteArray& b, int at)
{
    return io::get32(b.constData() + at);
}

void put16(QByteArray& b, int at, std::uint16_t v)
{
    io::put16(b.data() + at, v);
}

void put32(QByteArray& b, int at, std::uint32_t v)
{
    io::put32(b.data() + at, v);
}

constexpr int kHeader3 = 32;
constexpr int kHeader7 = 68;
constexpr int kDescriptor3 = 32;
constexpr int kDescriptor7 = 48;
constexpr std::uint8_t kTerminator = 0x0D;
constexpr char kLanguageDriver1251[] = "DB1251RU0";
constexpr std::uint8_t kLanguageId1251 = 0xC9;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The low three bits tell the families apart: 0x04 and 0x8C both leave 4, while 0x03, 0x83 and
// 0x8B leave 3.
bool isLevel7(std::uint8_t version)
{
    return (version & 0x07) == 0x04;
}

// A version added here must also come out right in isLevel7, because that choice decides the
// header and descriptor sizes ParseHeader reads with.
bool knownVersion(std::uint8_t version)
{
    switch (version) {
    case 0x03: // dBase III, no memo
    case 0x83: // dBase III with memo
    case 0x8B: // dBase IV with memo
    case 0x04: // dBase 7, no memo
    case 0x8C: // dBase 7 with memo
        return true;
    default:
        return false;
    }
}

} // namespace

// Zero means the type has no fixed width, so the callers keep the width given in the field
// definition.
int DefaultWidth(char type)
{
    switch (type) {
    case 'D':
        return 8;
    case 'L':
        return 1;
    case 'M':
    case 'G':
        return 10;
    default:
        return 0;
    }
}

MemoStyle Header::memoStyle() const
{
    if (!hasMemo())
        return MemoStyle::None;
    return version == 0x83 ? MemoStyle::Dbase3 : MemoStyle::Dbase4;
}

// Goes by the field types, not by the version byte, so a table without M or G fields needs no memo
// file whatever its version says.
bool Header::hasMemo() const
{
    for (const Field& field : fields) {
        if (IsMemoType(field.type))
            return true;
    }
    return false;
}

// Expects fields that passed ValidateFields, since the lengths are cast to 16 bits unchecked.
// Offsets start at 1, after the deletion flag. For dBase III with C 20 and N 10, the offsets are 1
// and 21, the record length is 31 and the header length is 32 + 2 * 32 + 1 = 97.
Header MakeHeader(Level level, const QList<FieldDef>& fields, const QDate& today)
{
    Header h;
    h.level = level;
    int offset = 1;
    bool memo = false;
    for (const FieldDef& def : fields) {
        Field field;
        static_cast<FieldDef&>(field) = def;
        field.name = def.name.toUpper();
        // A fixed width wins over the one asked for, just as ValidateFields counts it.
        if (DefaultWidth(def.type) > 0)
            field.width = DefaultWidth(def.type);
        if (def.type != 'N' && def.type != 'F')
            field.decimals = 0;
        field.offset = offset;
        offset += field.width;
        memo = memo || IsMemoType(def.type);
        h.fields.append(field);
    }
    if (level == Level::Dbase7)
        h.version = memo ? 0x8C : 0x04;
    else
        h.version = memo ? 0x83 : 0x03;
    h.lastUpdate = today;
    h.recordLength = std::uint16_t(offset);
    const int base = level == Level::Dbase7 ? kHeader7 : kHeader3;
    const int descriptor = level == Level::Dbase7 ? kDescriptor7 : kDescriptor3;
    h.headerLength = std::uint16_t(base + descriptor * fields.size() + 1);
    return h;
}

// The buffer starts as zeros, so reserved bytes and the rest of each name need no writing.
// headerLength must match the fields, as MakeHeader computes it, or the descriptors would run past
// the buffer.
QByteArray SerializeHeader(const Header& h)
{
    const bool level7 = h.level == Level::Dbase7;
    QByteArray b(h.headerLength, '\0');
    b[0] = char(h.version);
    const QDate date = h.lastUpdate.isValid() ? h.lastUpdate : QDate(2000, 1, 1);
    b[1] = char(std::clamp(date.year() - 1900, 0, 255));
    b[2] = char(date.month());
    b[3] = char(date.day());
    put32(b, 4, h.recordCount);
    put16(b, 8, h.headerLength);
    put16(b, 10, h.recordLength);
    // The copies take exactly 8 and 4 bytes, so salt and keyCheck must hold at least that many
    // when encrypted is set.
    if (h.encrypted) {
        b[15] = 1;
        std::memcpy(b.data() + 16, h.salt.constData(), kSaltSize);
        std::memcpy(b.data() + 16 + kSaltSize, h.keyCheck.constData(), kKeyCheckSize);
    }
    if (level7) {
        std::memcpy(b.data() + 32, kLanguageDriver1251, sizeof kLanguageDriver1251 - 1);
    } else {
        b[29] = char(kLanguageId1251);
    }

    int at = level7 ? kHeader7 : kHeader3;
    for (const Field& field : h.fields) {
        // Cut one short of the 32 or 11 bytes reserved, so that a zero byte still ends the name.
        const QByteArray name = field.name.toLatin1().left(level7 ? 31 : 10);
        std::memcpy(b.data() + at, name.constData(), size_t(name.size()));
        if (level7) {
            b[at + 32] = field.type;
            b[at + 33] = char(field.width);
            b[at + 34] = char(field.decimals);
            at += kDescriptor7;
        } else {
            b[at + 11] = field.type;
            b[at + 16] = char(field.width);
            b[at + 17] = char(field.decimals);
            at += kDescriptor3;
        }
    }
    b[at] = char(kTerminator);
    return b;
}

int HeaderLengthFromPrefix(const QByteArray& prefix)
{
    if (prefix.size() < kHeader3 || !knownVersion(std::uint8_t(prefix[0])))
        return 0;
    return get16(prefix, 8);
}

// `out` is assigned only after the last check, so a refused file leaves the caller's header as it
// was.
bool ParseHeader(const QByteArray& b, qint64 fileSize, Header* out, QString* error)
{
    if (b.size() < kHeader3)
        return fail(error, QStringLiteral("файл слишком короток для таблицы"));
    Header h;
    h.version = std::uint8_t(b[0]);
    if (!knownVersion(h.version))
        return fail(error, QStringLiteral("файл не таблица dBase (байт версии %1)")
                               .arg(h.version, 2, 16, QLatin1Char('0')));
    h.level = isLevel7(h.version) ? Level::Dbase7 : Level::Dbase3;
    const bool level7 = h.level == Level::Dbase7;
    h.lastUpdate = QDate(1900 + std::uint8_t(b[1]), std::uint8_t(b[2]), std::uint8_t(b[3]));
    h.recordCount = get32(b, 4);
    h.headerLength = get16(b, 8);
    h.recordLength = get16(b, 10);
    const int base = level7 ? kHeader7 : kHeader3;
    const int descriptor = level7 ? kDescriptor7 : kDescriptor3;
    // Must come before the descriptor loop, which indexes the bytes up to headerLength without
    // further size checks.
    if (h.headerLength < base + 1 || b.size() < h.headerLength)
        return fail(
            error,
            QStringLiteral("заголовок таблицы повреждён (длина заголовка %1)").arg(h.headerLength));
    if (h.recordLength < 1)
        return fail(error, QStringLiteral("заголовок таблицы повреждён (длина записи 0)"));
    // Computed in 64 bits, as count times length can exceed 32. With a header of 97 and records of
    // 31 bytes, 10 records need 407 bytes; the end mark after them is not demanded.
    if (qint64(h.headerLength) + qint64(h.recordCount) * h.recordLength > fileSize)
        return fail(
            error,
            QStringLiteral("в заголовке %1 записей, больше, чем в файле").arg(h.recordCount));

    h.encrypted = b[15] != 0;
    if (h.encrypted) {
        h.salt = b.mid(16, kSaltSize);
        h.keyCheck = b.mid(16 + kSaltSize, kKeyCheckSize);
    }

    QSet<QString> names;
    int offset = 1;
    int at = base;
    // Descriptors run to the terminator; some writers leave it out when the header is full.
    while (at < h.headerLength && std::uint8_t(b[at]) != kTerminator) {
        // A descriptor that would cross the end of the header is refused before any of its bytes
        // are read.
        if (at + descriptor > h.headerLength)
            return fail(error, QStringLiteral("список полей таблицы повреждён"));
        Field field;
        const int nameLength = level7 ? 32 : 11;
        const char* name = b.constData() + at;
        field.name = QString::fromLatin1(name, qsizetype(strnlen(name, size_t(nameLength))))
                         .trimmed()
                         .toUpper();
        field.type = level7 ? b[at + 32] : b[at + 11];
        field.width = std::uint8_t(level7 ? b[at + 33] : b[at + 16]);
        field.decimals = std::uint8_t(level7 ? b[at + 34] : b[at + 17]);
        // A stored width of 44 with decimals 1 becomes 44 + 256 = 300.
        if (field.type == 'C' && !level7 && field.decimals > 0) {
            // Clipper keeps the high byte of a long character field's width in "decimals".
            field.width += field.decimals * 256;
            field.decimals = 0;
        }
        // Names must be unique because DbfTable finds fields through a map from name to index; a
        // zero width would give two fields the same offset.
        if (field.name.isEmpty() || field.width == 0 || names.contains(field.name))
            return fail(error, QStringLiteral("список полей таблицы повреждён (поле %1)")
                                   .arg(h.fields.size() + 1));
        names.insert(field.name);
        field.offset = offset;
        offset += field.width;
        h.fields.append(field);
        at += descriptor;
    }
    if (h.fields.isEmpty())
        return fail(error, QStringLiteral("в таблице нет полей"));
    // Once this holds, every field lies inside the record, and DbfTable relies on that when it
    // reads at field.offset.
    if (offset != h.recordLength)
        return fail(error, QStringLiteral("ширины полей (%1) не сходятся с длиной записи (%2)")
                               .arg(offset)
                               .arg(h.recordLength));
    *out = h;
    return true;
}

// Names are compared in upper case, as MakeHeader stores them, so "Name" and "NAME" count as
// duplicates.
bool ValidateFields(Level level, const QList<FieldDef>& fields, QString* error)
{
    if (fields.isEmpty())
        return fail(error, QStringLiteral("таблице нужно хотя бы одно поле"));
    QSet<QString> names;
    int length = 1;
    for (const FieldDef& f : fields) {
        const QString name = f.name.toUpper();
        const int maxName = level == Level::Dbase7 ? 31 : 10;
        if (name.isEmpty() || name.size() > maxName || names.contains(name))
            return fail(error, QStringLiteral("неверное или повторное имя поля «%1»").arg(f.name));
        for (const QChar c : name) {
            if (!(c.isDigit() || c == u'_' || (c >= u'A' && c <= u'Z')))
                return fail(error, QStringLiteral("неверное имя поля «%1»").arg(f.name));
        }
        names.insert(name);
        const int width = DefaultWidth(f.type) > 0 ? DefaultWidth(f.type) : f.width;
        if (!QByteArrayView("CNDLMGF").contains(f.type))
            return fail(error, QStringLiteral("у поля %1 неизвестный тип %2")
                                   .arg(f.name, QString(QLatin1Char(f.type))));
        if (width < 1 || width > 254)
            return fail(error, QStringLiteral("у поля %1 неверная ширина").arg(f.name));
        // The decimals need room for the point and one digit before it: two decimals take a width
        // of at least 4, as in 0.25.
        if ((f.type == 'N' || f.type == 'F') &&
            (f.decimals < 0 || f.decimals > 15 || (f.decimals > 0 && f.decimals + 2 > width)))
            return fail(
                error, QStringLiteral("у поля %1 неверное число знаков после запятой").arg(f.name));
        length += width;
    }
    // The record length, deletion flag included, is stored in 16 bits.
    if (length > 65535)
        return fail(error, QStringLiteral("запись слишком длинна"));
    return true;
}

} // namespace dbf
