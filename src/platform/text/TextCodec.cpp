// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/TextCodec.h"

#include <QStringDecoder>

#include <array>

namespace {

// Windows-1251 is a single-byte code page, so two lookup tables (built once from Qt's own
// converter) turn whole table files into text without a converter per field.
struct Cp1251Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 65536> fromUnicode{};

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
    for (const char byte : bytes)
        *out++ = table[static_cast<unsigned char>(byte)];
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
