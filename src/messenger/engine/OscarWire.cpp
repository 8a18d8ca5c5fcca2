// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/OscarWire.h"

#include <QtEndian>

namespace oscar {

namespace {

constexpr qsizetype kFlapHeader = 6;
constexpr qsizetype kSnacHeader = 10;
// A SNAC whose flags have this bit starts its data with a block of its own, led by its length.
constexpr uint16_t kSnacHasExtra = 0x8000;

} // namespace

std::optional<Flap> FlapReader::next()
{
    if (m_broken || m_buffer.size() < kFlapHeader)
        return std::nullopt;
    if (m_buffer.at(0) != '*') {
        m_broken = true;
        m_buffer.clear();
        return std::nullopt;
    }
    const auto* head = reinterpret_cast<const uchar*>(m_buffer.constData());
    const qsizetype length = qFromBigEndian<uint16_t>(head + 4);
    if (m_buffer.size() < kFlapHeader + length)
        return std::nullopt;
    Flap flap;
    flap.channel = head[1];
    flap.sequence = qFromBigEndian<uint16_t>(head + 2);
    flap.data = m_buffer.mid(kFlapHeader, length);
    m_buffer.remove(0, kFlapHeader + length);
    return flap;
}

QByteArray EncodeFlap(uint8_t channel, uint16_t sequence, const QByteArray& data)
{
    if (data.size() > kLongestField)
        return {};
    Writer writer;
    writer.u8('*').u8(channel).u16(sequence).u16(uint16_t(data.size())).bytes(data);
    return writer.data();
}

bool Reader::take(qsizetype count)
{
    if (m_failed || count < 0 || count > m_bytes.size() - m_at) {
        m_failed = true;
        return false;
    }
    return true;
}

uint8_t Reader::u8()
{
    if (!take(1))
        return 0;
    return uint8_t(m_bytes.at(m_at++));
}

uint16_t Reader::u16()
{
    if (!take(2))
        return 0;
    const auto value = qFromBigEndian<uint16_t>(m_bytes.constData() + m_at);
    m_at += 2;
    return value;
}

uint32_t Reader::u32()
{
    if (!take(4))
        return 0;
    const auto value = qFromBigEndian<uint32_t>(m_bytes.constData() + m_at);
    m_at += 4;
    return value;
}

uint16_t Reader::u16le()
{
    if (!take(2))
        return 0;
    const auto value = qFromLittleEndian<uint16_t>(m_bytes.constData() + m_at);
    m_at += 2;
    return value;
}

uint32_t Reader::u32le()
{
    if (!take(4))
        return 0;
    const auto value = qFromLittleEndian<uint32_t>(m_bytes.constData() + m_at);
    m_at += 4;
    return value;
}

QByteArray Reader::bytes(qsizetype count)
{
    if (!take(count))
        return {};
    const QByteArray value = m_bytes.mid(m_at, count);
    m_at += count;
    return value;
}

QByteArray Reader::string8()
{
    return bytes(u8());
}

QByteArray Reader::string16()
{
    return bytes(u16());
}

QByteArray Reader::string16le()
{
    QByteArray value = bytes(u16le());
    if (value.endsWith('\0'))
        value.chop(1);
    return value;
}

QByteArray Reader::rest()
{
    return bytes(remaining());
}

Writer& Writer::u8(uint8_t value)
{
    m_data.append(char(value));
    return *this;
}

Writer& Writer::u16(uint16_t value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    m_data.append(bytes, 2);
    return *this;
}

Writer& Writer::u32(uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    m_data.append(bytes, 4);
    return *this;
}

Writer& Writer::u16le(uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 2);
    return *this;
}

Writer& Writer::u32le(uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 4);
    return *this;
}

Writer& Writer::bytes(const QByteArray& value)
{
    m_data.append(value);
    return *this;
}

bool Writer::fits(qsizetype size, qsizetype longest)
{
    if (size <= longest)
        return true;
    m_failed = true;
    return false;
}

Writer& Writer::string8(const QByteArray& value)
{
    if (!fits(value.size(), 0xFF))
        return *this;
    return u8(uint8_t(value.size())).bytes(value);
}

Writer& Writer::string16(const QByteArray& value)
{
    if (!fits(value.size(), kLongestField))
        return *this;
    return u16(uint16_t(value.size())).bytes(value);
}

Writer& Writer::string16le(const QByteArray& value)
{
    if (!fits(value.size() + 1, kLongestField))
        return *this;
    return u16le(uint16_t(value.size() + 1)).bytes(value).u8(0);
}

Writer& Writer::tlv(uint16_t type, const QByteArray& value)
{
    if (!fits(value.size(), kLongestField))
        return *this;
    return u16(type).u16(uint16_t(value.size())).bytes(value);
}

Writer& Writer::tlv(uint16_t type, const Writer& value)
{
    m_failed = m_failed || value.failed();
    return tlv(type, value.data());
}

Writer& Writer::append(const Writer& other)
{
    m_failed = m_failed || other.failed();
    return bytes(other.data());
}

Writer& Writer::tlv16(uint16_t type, uint16_t value)
{
    return tlv(type, Writer().u16(value).data());
}

Writer& Writer::tlv32(uint16_t type, uint32_t value)
{
    return tlv(type, Writer().u32(value).data());
}

TlvList TlvList::Read(Reader& reader, int count)
{
    TlvList list;
    while (count != 0 && reader.remaining() >= 4) {
        Tlv tlv;
        tlv.type = reader.u16();
        tlv.value = reader.string16();
        if (reader.failed())
            break;
        list.m_tlvs.append(tlv);
        if (count > 0)
            --count;
    }
    return list;
}

bool TlvList::has(uint16_t type) const
{
    for (const Tlv& tlv : m_tlvs)
        if (tlv.type == type)
            return true;
    return false;
}

QByteArray TlvList::value(uint16_t type) const
{
    for (const Tlv& tlv : m_tlvs)
        if (tlv.type == type)
            return tlv.value;
    return {};
}

uint16_t TlvList::u16(uint16_t type) const
{
    Reader reader(value(type));
    return reader.u16();
}

uint32_t TlvList::u32(uint16_t type) const
{
    Reader reader(value(type));
    return reader.u32();
}

std::optional<Snac> Snac::Parse(const QByteArray& flapData)
{
    if (flapData.size() < kSnacHeader)
        return std::nullopt;
    Reader reader(flapData);
    Snac snac;
    snac.family = reader.u16();
    snac.subtype = reader.u16();
    snac.flags = reader.u16();
    snac.requestId = reader.u32();
    if (snac.flags & kSnacHasExtra)
        reader.skip(reader.u16());
    if (reader.failed())
        return std::nullopt;
    snac.data = reader.rest();
    return snac;
}

QByteArray Snac::encode() const
{
    Writer writer;
    writer.u16(family).u16(subtype).u16(flags & ~kSnacHasExtra).u32(requestId).bytes(data);
    return writer.data();
}

} // namespace oscar
