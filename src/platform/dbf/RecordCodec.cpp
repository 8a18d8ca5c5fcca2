// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/RecordCodec.h"

#include "platform/dbf/NtxIndex.h"
#include "platform/text/TextCodec.h"

#include <cmath>
#include <cstring>

namespace dbf {

namespace {

// Turns field values into the stored bytes of a record and back, choosing the form by the field's
// type letter. Readers take the field's slice of the record and parse it. Encoders leave the
// record alone: they fill an EncodedValue, whose memo flag tells the caller whether the bytes are
// memo content or belong in the record, where putFieldBytes pads or cuts them. The encoders hand
// values to one another until one matches the field type, and a refusal returns false with the
// message set if the caller gave a place for it.
bool refuse(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool isNumeric(const Field& field)
{
    return field.type == 'N' || field.type == 'F';
}

} // namespace

QByteArray RecordCodec::fieldBytes(QByteArrayView record, const Field& field)
{
    if (record.size() < field.offset + field.width)
        return QByteArray(field.width, ' ');
    return QByteArray(record.constData() + field.offset, field.width);
}

std::uint32_t RecordCodec::memoBlock(const Field& field, QByteArrayView record)
{
    if (record.size() < field.offset + field.width)
        return 0;
    const char* p = record.constData() + field.offset;
    // This form must be taken before the blank test below, since a zero or space byte is a valid
    // part of a binary number. Bytes 05 01 00 00 give 5 + 256 = 261.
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
    // The bounds keep the cast below defined: 4e9 is still under the 32-bit limit of 4294967295.
    // Unreadable text counts as no memo.
    if (!parseStoredNumber(QByteArrayView(p, field.width), &block) || block < 0 || block > 4e9)
        return 0;
    return std::uint32_t(block);
}

QByteArray RecordCodec::memoPointer(const Field& field, std::uint32_t block)
{
    QByteArray pointer;
    if (block != 0) {
        if (field.width == 4) {
            pointer.resize(4);
            for (int i = 0; i < 4; ++i)
                pointer[i] = char((block >> (8 * i)) & 0xFF);
        } else {
            // Right alignment puts a digit in the last place, which memoBlock tests first: block
            // 37 in a field of width 10 becomes eight blanks and "37".
            pointer = QByteArray::number(block).rightJustified(field.width, ' ');
        }
    }
    return pointer;
}

// The record must reach the end of the field, as no length is checked here. Non-numeric keys keep
// their padding, so every key of a field has the field's width.
QByteArray RecordCodec::indexKey(const Field& field, QByteArrayView record)
{
    const QByteArrayView value(record.constData() + field.offset, field.width);
    if (isNumeric(field)) {
        double number = 0;
        // The result is ignored on purpose of the key: a blank field leaves number at 0 and so
        // gets the same key as a stored zero.
        parseStoredNumber(value, &number);
        return NtxNumericKey(number, field.width, field.decimals);
    }
    return value.toByteArray();
}

qint64 RecordCodec::integerValue(const char* record, const Field& field)
{
    if (field.type == 'L')
        return boolValue(record, field) ? 1 : 0;
    double value = 0;
    if (!parseStoredNumber(QByteArrayView(record + field.offset, field.width), &value))
        return 0;
    // Halves round away from zero: "2.50" gives 3 and "-2.50" gives -3. The value has passed
    // through a double, so whole numbers beyond 2^53 may lose their last digits.
    return std::llround(value);
}

double RecordCodec::floatValue(const char* record, const Field& field)
{
    double value = 0;
    if (!parseStoredNumber(QByteArrayView(record + field.offset, field.width), &value))
        return 0;
    return value;
}

QDate RecordCodec::dateValue(QByteArrayView record, const Field& field)
{
    const QByteArray text = fieldBytes(record, field).trimmed();
    // Blank or malformed text gives an invalid QDate, which encodeDate writes back as a blank
    // field.
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
}

bool RecordCodec::boolValue(const char* record, const Field& field)
{
    const char c = record[field.offset];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

bool RecordCodec::isBlank(const char* record, const Field& field)
{
    return trimmedRight(QByteArrayView(record + field.offset, field.width), field.offset).isEmpty();
}

void RecordCodec::putFieldBytes(QByteArray* record, const Field& field, const QByteArray& bytes)
{
    QByteArray value = bytes.left(field.width);
    if (value.size() < field.width)
        value.append(QByteArray(field.width - value.size(), ' '));
    // The copy is always exactly the field's width, so neighbouring fields stay intact; the record
    // must already be long enough to hold the field.
    std::memcpy(record->data() + field.offset, value.constData(), size_t(field.width));
}

EncodedValue RecordCodec::blank(const Field& field)
{
    return {QByteArray(), IsMemoType(field.type)};
}

bool RecordCodec::encodeString(const Field& field, const QString& value, EncodedValue* encoded,
                               QString* error)
{
    switch (field.type) {
    case 'M':
    case 'G':
        *encoded = {ToCp1251(value), true};
        return true;
    case 'N':
    case 'F': {
        const QString text = value.trimmed();
        if (text.isEmpty()) {
            *encoded = blank(field);
            return true;
        }
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            return refuse(error,
                          QStringLiteral("«%1» не число для поля %2").arg(value, field.name));
        return encodeFloat(field, number, encoded, error);
    }
    case 'D': {
        const QString text = value.trimmed();
        if (text.isEmpty()) {
            *encoded = blank(field);
            return true;
        }
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (!date.isValid())
            return refuse(error, QStringLiteral("«%1» не дата для поля %2").arg(value, field.name));
        return encodeDate(field, date, encoded, error);
    }
    case 'L': {
        const QString text = value.trimmed().toUpper();
        if (text.isEmpty()) {
            *encoded = blank(field);
            return true;
        }
        // Other text is stored as false, not refused: "yes" gives T, while "0" and "no" give F.
        return encodeBool(field, text.startsWith(u'T') || text.startsWith(u'Y') || text == u"1",
                          encoded, error);
    }
    default:
        // Text longer than the field is cut to its width.
        *encoded = {ToCp1251(value), false};
        return true;
    }
}

bool RecordCodec::encodeInteger(const Field& field, qint64 value, EncodedValue* encoded,
                                QString* error)
{
    if (isNumeric(field))
        return encodeFloat(field, double(value), encoded, error);
    if (field.type == 'L')
        return encodeBool(field, value != 0, encoded, error);
    return encodeString(field, QString::number(value), encoded, error);
}

bool RecordCodec::encodeFloat(const Field& field, double value, EncodedValue* encoded,
                              QString* error)
{
    // This cannot loop: encodeString comes back to encodeFloat only for numeric fields.
    if (!isNumeric(field))
        return encodeString(field, QString::number(value, 'f', 6), encoded, error);
    if (!std::isfinite(value))
        return refuse(error, QStringLiteral("поле %1 не вмещает это число").arg(field.name));
    const QByteArray text = QByteArray::number(value, 'f', field.decimals);
    // A number too wide is refused because cutting it would store a different one. With width 5
    // and 2 decimals, 12.5 becomes "12.50" and fits, but 123.45 needs six places.
    if (text.size() > field.width)
        return refuse(error, QStringLiteral("%1 не помещается в поле %2 (ширина %3)")
                                 .arg(QString::fromLatin1(text), field.name)
                                 .arg(field.width));
    *encoded = {QByteArray(field.width - text.size(), ' ') + text, false};
    return true;
}

bool RecordCodec::encodeDate(const Field& field, const QDate& value, EncodedValue* encoded,
                             QString* error)
{
    if (!value.isValid()) {
        *encoded = blank(field);
        return true;
    }
    // The date becomes a number with the same digits: 31 January 2024 gives 20240000 + 100 + 31 =
    // 20240131. A field too narrow for it is refused in encodeFloat.
    if (isNumeric(field))
        return encodeInteger(field, value.year() * 10000 + value.month() * 100 + value.day(),
                             encoded, error);
    // Into the field's own bytes whatever its type (a memo field's pointer too), as always.
    *encoded = {value.toString(QStringLiteral("yyyyMMdd")).toLatin1(), false};
    return true;
}

bool RecordCodec::encodeBool(const Field& field, bool value, EncodedValue* encoded, QString* error)
{
    if (isNumeric(field))
        return encodeFloat(field, value ? 1 : 0, encoded, error);
    *encoded = {value ? QByteArrayLiteral("T") : QByteArrayLiteral("F"), false};
    return true;
}

} // namespace dbf
