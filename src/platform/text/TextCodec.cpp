// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/TextCodec.h"

#include "platform/text/Cp1251Blocks.h"

#include <QStringDecoder>

#include <array>

namespace {

// Windows-1251 is a single-byte code page, so two lookup tables (built once from Qt's own
// converter) turn whole table files into text without a converter per field.
struct Cp1251Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 65536> fromUnicode{};
    std::array<unsigned char, 256> lowerCase{};

    Cp1251Tables()
    {
        fromUnicode.fill('?');
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder decoder("windows-1251");
        const QString text = decoder(all);
        for (int i = 0; i < 256; ++i) {
            // A byte the code page leaves undefined comes back as itself.
            const char16_t unit = (text.size() == 256 && text.at(i) != QChar::ReplacementCharacter)
                                      ? text.at(i).unicode()
                                      : char16_t(i);
            toUnicode[size_t(i)] = unit;
            fromUnicode[unit] = static_cast<unsigned char>(i);
        }
        // Small letters as Unicode has them, where the code page holds the small letter too.
        for (int i = 0; i < 256; ++i) {
            const char16_t lower = QChar::toLower(toUnicode[size_t(i)]);
            const bool held = toUnicode[fromUnicode[lower]] == lower;
            lowerCase[size_t(i)] = held ? fromUnicode[lower] : static_cast<unsigned char>(i);
        }
    }
};

// Built when the program loads: table scans look characters up without a guard per call.
const Cp1251Tables cp1251Tables;

const Cp1251Tables& tables()
{
    return cp1251Tables;
}

} // namespace

QString DecodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1251(bytes);
}

QString FromCp1251(QByteArrayView bytes)
{
    QString text;
    FromCp1251(bytes, text);
    return text;
}

void FromCp1251(QByteArrayView bytes, QString& text)
{
    text.resize(bytes.size());
    DecodeCp1251(bytes, reinterpret_cast<char16_t*>(text.data()));
}

void DecodeCp1251(QByteArrayView bytes, char16_t* out)
{
    const auto& table = tables().toUnicode;
    const char* in = bytes.data();
    qsizetype left = bytes.size();
#if defined(__SSE2__)
    // Plain ASCII and Cyrillic are most of a table: sixteen bytes are converted at once.
    while (left >= 16) {
        DecodeCp1251Block(in, out);
        in += 16;
        out += 16;
        left -= 16;
        // The last few bytes: step back so that one more whole block ends exactly at the end
        // (converting a few bytes twice costs less than taking them one by one).
        if (left > 0 && left < 16 && bytes.size() >= 16) {
            const qsizetype back = 16 - left;
            in -= back;
            out -= back;
            left = 16;
        }
    }
#endif
    for (; left > 0; --left)
        *out++ = table[static_cast<unsigned char>(*in++)];
}

const std::array<char16_t, 256>& Cp1251ToUnicode()
{
    return tables().toUnicode;
}

const std::array<unsigned char, 256>& Cp1251LowerCase()
{
    return tables().lowerCase;
}

int Cp1251Byte(char16_t character)
{
    const auto& table = tables();
    const unsigned char byte = table.fromUnicode[character];
    return table.toUnicode[byte] == character ? byte : -1;
}

bool FitsCp1251(QStringView text)
{
    const auto& table = tables();
    for (const QChar c : text)
        if (table.toUnicode[table.fromUnicode[c.unicode()]] != c.unicode())
            return false;
    return true;
}

QByteArray ToCp1251(QStringView text)
{
    const auto& table = tables().fromUnicode;
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar c : text)
        *out++ = char(table[c.unicode()]);
    return bytes;
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}
