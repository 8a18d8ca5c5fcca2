// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The OSCAR protocol's framing as it travels over TCP: FLAP frames that carry SNAC commands, whose
// data are sequences of TLVs (type, length, value). Everything is big-endian but the ICQ
// directory's own data, which is little-endian. Reading never goes past the bytes it was given:
// a field that does not fit marks the reader as failed and gives zeros and empty texts.

namespace oscar {

// FLAP channels.
enum Channel : uint8_t {
    SignOn = 1,
    SnacData = 2,
    FlapError = 3,
    SignOff = 4,
    KeepAlive = 5,
};

// SNAC families.
enum Family : uint16_t {
    ServiceFamily = 0x0001,
    LocationFamily = 0x0002,
    BuddyFamily = 0x0003,
    MessagingFamily = 0x0004,
    ServerListFamily = 0x0013,
    DirectoryFamily = 0x0015,
    AuthorizationFamily = 0x0017,
};

struct Flap {
    uint8_t channel = 0;
    uint16_t sequence = 0;
    QByteArray data;
};

// Cuts whole FLAP frames off the front of what has come from the socket. A frame that does not
// start with '*' means the stream is broken: `broken` is set and nothing more is read.
class FlapReader {
public:
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next whole frame, when one has come.
    std::optional<Flap> next();
    bool broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

// The longest value a 16-bit length field counts.
constexpr qsizetype kLongestField = 0xFFFF;

// A whole FLAP frame; empty when the data are longer than a frame carries.
QByteArray EncodeFlap(uint8_t channel, uint16_t sequence, const QByteArray& data);

// Reads fields one after the other from a byte array.
class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : m_bytes(bytes)
    {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint16_t u16le();
    uint32_t u32le();
    QByteArray bytes(qsizetype count);
    // A text preceded by its length in one byte.
    QByteArray string8();
    // A text preceded by its length in two bytes.
    QByteArray string16();
    // A text preceded by its little-endian length in two bytes, without its closing zero.
    QByteArray string16le();
    QByteArray rest();
    void skip(qsizetype count) { bytes(count); }

    qsizetype remaining() const { return m_failed ? 0 : m_bytes.size() - m_at; }
    bool atEnd() const { return remaining() == 0; }
    bool failed() const { return m_failed; }

private:
    bool take(qsizetype count);

    QByteArray m_bytes;
    qsizetype m_at = 0;
    bool m_failed = false;
};

// Writes fields one after the other. A field longer than its length can count is not written
// and marks the writer as failed: what it built must not be sent, for its lengths would lie.
class Writer {
public:
    Writer& u8(uint8_t value);
    Writer& u16(uint16_t value);
    Writer& u32(uint32_t value);
    Writer& u16le(uint16_t value);
    Writer& u32le(uint32_t value);
    Writer& bytes(const QByteArray& value);
    Writer& string8(const QByteArray& value);
    Writer& string16(const QByteArray& value);
    // Little-endian length counting a closing zero, the text, and the zero.
    Writer& string16le(const QByteArray& value);
    Writer& tlv(uint16_t type, const QByteArray& value);
    // A TLV or the bytes of another writer, which pass on its failure.
    Writer& tlv(uint16_t type, const Writer& value);
    Writer& append(const Writer& other);
    Writer& tlv16(uint16_t type, uint16_t value);
    Writer& tlv32(uint16_t type, uint32_t value);

    const QByteArray& data() const { return m_data; }
    bool failed() const { return m_failed; }

private:
    bool fits(qsizetype size, qsizetype longest);

    QByteArray m_data;
    bool m_failed = false;
};

struct Tlv {
    uint16_t type = 0;
    QByteArray value;
};

// A sequence of TLVs: read to the end of the reader, or `count` of them.
class TlvList {
public:
    static TlvList Read(Reader& reader, int count = -1);

    bool has(uint16_t type) const;
    // The first TLV of the type; empty when there is none.
    QByteArray value(uint16_t type) const;
    uint16_t u16(uint16_t type) const;
    uint32_t u32(uint16_t type) const;
    const QList<Tlv>& all() const { return m_tlvs; }

private:
    QList<Tlv> m_tlvs;
};

struct Snac {
    uint16_t family = 0;
    uint16_t subtype = 0;
    uint16_t flags = 0;
    uint32_t requestId = 0;
    QByteArray data;

    // A SNAC from a FLAP's data; nothing when it is too short.
    static std::optional<Snac> Parse(const QByteArray& flapData);
    QByteArray encode() const;
};

} // namespace oscar
