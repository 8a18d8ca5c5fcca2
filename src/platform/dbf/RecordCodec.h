// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfFormat.h"
#include "platform/text/Cp1251Blocks.h"
#include "platform/text/TextCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbf {

// The first byte of every record.
constexpr char kDeletedFlag = '*';
constexpr char kLiveFlag = ' ';

// What a value set on a field comes to: the bytes that go into the record at the field's place
// (padded or cut to its width), or for a memo field the content that goes into the memo file.
struct EncodedValue {
    QByteArray bytes;
    bool memo = false;
};

// Field values to and from the bytes of a record, by field type, as dBase stores them: text in
// Windows-1251 padded with blanks, numbers right-aligned, dates as YYYYMMDD, logicals as one
// letter, memos as the number of their first block in the memo file. It holds nothing: the
// record and the field are given each time. What a scan calls for every field is defined here,
// in the header, so that it costs no call.
class RecordCodec {
public:
    // `bytes` without the blanks after it (every byte up to the space is blank). Fields are
    // padded with spaces: sixteen bytes are looked at in one stroke. When `readableBefore` bytes
    // before `bytes` may be read too (the rest of the record), the last stroke of a field reaches
    // back into them, masked off, so that short fields need no byte by byte loop either.
    static QByteArrayView trimmedRight(QByteArrayView bytes, qsizetype readableBefore = 0);
    static QByteArrayView trimmedBoth(QByteArrayView bytes, qsizetype readableBefore = 0);
    // A field's stored value without its padding: text keeps its leading blanks, other types
    // lose both. The record's bytes before the field may be read while trimming.
    static QByteArrayView storedValue(const char* record, const Field& field);
    // Numbers as dBase stores them: right-aligned text, possibly blank.
    static bool parseStoredNumber(QByteArrayView bytes, double* value);

    // The field's value converted into `text`, a place with room for the whole record as text
    // (and sixteen characters more), at the field's own place in it: the views of the other
    // fields of the record stay as they are. Not for memo fields.
    static QStringView textView(QByteArrayView record, const Field& field, char16_t* recordText);

    // The stored bytes of the field, blanks when the record is too short.
    static QByteArray fieldBytes(QByteArrayView record, const Field& field);
    // The number of the memo's first block, 0 when the field holds none.
    static std::uint32_t memoBlock(const Field& field, QByteArrayView record);
    // The field bytes that point at a memo block (blank for none).
    static QByteArray memoPointer(const Field& field, std::uint32_t block);
    // The key of the record in a Clipper index on the field.
    static QByteArray indexKey(const Field& field, QByteArrayView record);

    // Values read from a whole record (not from a memo).
    static qint64 integerValue(const char* record, const Field& field);
    static double floatValue(const char* record, const Field& field);
    static QDate dateValue(QByteArrayView record, const Field& field);
    static bool boolValue(const char* record, const Field& field);
    static bool isBlank(const char* record, const Field& field);

    // Puts bytes in the field's place, padded with blanks or cut to its width.
    static void putFieldBytes(QByteArray* record, const Field& field, const QByteArray& bytes);

    // Values made ready for a field; false with the reason when the field cannot take it.
    static bool encodeString(const Field& field, const QString& value, EncodedValue* encoded,
                             QString* error);
    static bool encodeInteger(const Field& field, qint64 value, EncodedValue* encoded,
                              QString* error);
    static bool encodeFloat(const Field& field, double value, EncodedValue* encoded,
                            QString* error);
    static bool encodeDate(const Field& field, const QDate& value, EncodedValue* encoded,
                           QString* error);
    static bool encodeBool(const Field& field, bool value, EncodedValue* encoded, QString* error);
    // The blank value (for a memo field: no memo).
    static EncodedValue blank(const Field& field);
};

inline QByteArrayView RecordCodec::trimmedRight(QByteArrayView bytes, qsizetype readableBefore)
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
#else
    (void)readableBefore;
#endif
    while (end > 0 && static_cast<unsigned char>(data[end - 1]) <= ' ')
        --end;
    return bytes.first(end);
}

inline QByteArrayView RecordCodec::trimmedBoth(QByteArrayView bytes, qsizetype readableBefore)
{
    bytes = trimmedRight(bytes, readableBefore);
    qsizetype begin = 0;
    while (begin < bytes.size() && static_cast<unsigned char>(bytes[begin]) <= ' ')
        ++begin;
    return bytes.sliced(begin);
}

inline QByteArrayView RecordCodec::storedValue(const char* record, const Field& field)
{
    const QByteArrayView stored(record + field.offset, field.width);
    return field.type == 'C' ? trimmedRight(stored, field.offset)
                             : trimmedBoth(stored, field.offset);
}

inline bool RecordCodec::parseStoredNumber(QByteArrayView bytes, double* value)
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

inline QStringView RecordCodec::textView(QByteArrayView record, const Field& field,
                                         char16_t* recordText)
{
    const QByteArrayView value = storedValue(record.constData(), field);
    const qsizetype at = value.data() - record.constData();
    char16_t* text = recordText + at;
    // A short value converts as one block when the record has the bytes after it to read;
    // the characters written past it are those of the same bytes, so nothing else changes.
    const qsizetype blocks = (value.size() + 15) & ~qsizetype(15);
    if (at + blocks <= record.size())
        DecodeCp1251Blocks(value.data(), value.size(), text);
    else
        DecodeCp1251(value, text);
    return QStringView(text, value.size());
}

} // namespace dbf
