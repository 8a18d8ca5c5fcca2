// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqDirectoryCodec.h"

#include "messenger/engine/IcqCodes.h"
#include "messenger/engine/OscarWire.h"

#include <QStringDecoder>
#include <QTimeZone>

using namespace oscar;

namespace icqdir {

namespace {

// Translates between the ICQ directory's little-endian byte blocks and the program's own
// structures. On the way out, a payload function lays out the search fields, and MetaRequest puts
// the command before them and wraps both in a frame. On the way in, ParseReply takes the header
// off and leaves a body, which the parser for that kind of reply reads field by field. Fields have
// no tags, so the order of the reads and writes is the format itself. A block that ends too early
// gives no value instead of a half-filled one.
constexpr uint8_t kSuccess = 0x0A;

// Outer blanks are dropped, so a field holding only spaces is sent as empty.
QByteArray Bytes(const QString& text)
{
    return text.trimmed().toUtf8();
}

// Entries of a category code and keywords, as "name=keywords".
QStringList CategoryEntries(Reader& reader, std::span<const IcqCode> table)
{
    QStringList entries;
    const uint8_t count = reader.u8();
    // Stops at the first failed read, so a count of 200 in a short block does not run 200 times.
    // An entry cut off midway is not added, and the callers then discard the whole list through
    // Unless.
    for (uint8_t i = 0; i < count && !reader.failed(); ++i) {
        const uint16_t code = reader.u16le();
        const QString keywords = Text(reader.string16le());
        // A code missing from the table has an empty name, so its entry reads "=keywords".
        if (!reader.failed())
            entries << IcqNameOf(table, code) + u'=' + keywords;
    }
    return entries;
}

// One check after all the reads of a parser. It relies on the reader remembering a failure, so it
// has to come after the last field is read.
template <typename T> std::optional<T> Unless(const Reader& reader, T value)
{
    if (reader.failed())
        return std::nullopt;
    return value;
}

} // namespace

// Tries UTF-8 first, and one invalid sequence sends the whole text to windows-1251. The bytes CF
// F0 show it: CF needs a continuation byte and F0 is none, so they are read again as "Пр". Latin-1
// is the last resort, where Qt has no windows-1251 decoder.
QString Text(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The type has to be QString: the decoder works only when its result is converted, and
    // hasError means something only after that.
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1251("windows-1251");
        text = cp1251.isValid() ? cp1251(bytes) : QString::fromLatin1(bytes);
    }
    return text;
}

namespace {

// The frame: its own length, our number, the kind, the sequence and what follows.
std::optional<QByteArray> Frame(uint32_t uin, uint16_t kind, uint16_t sequence,
                                const QByteArray& tail)
{
    // Number, kind and sequence take 4 + 2 + 2 bytes, so the inner part is 8 bytes plus the tail.
    // An empty tail gives a length of 8 and a frame of 10 bytes, as the length does not count its
    // own two.
    Writer inner;
    inner.u32le(uin).u16le(kind).u16le(sequence).bytes(tail);
    // The frame's length, and the TLV that carries it, must count it.
    if (inner.data().size() > kLongestField - 2)
        return std::nullopt;
    return Writer().u16le(uint16_t(inner.data().size())).append(inner).data();
}

} // namespace

std::optional<QByteArray> Request(uint32_t uin, uint16_t kind, uint16_t sequence)
{
    return Frame(uin, kind, sequence, {});
}

// The command is the first part of the tail, so it counts towards the frame's length: with an
// InfoPayload of 4 bytes the tail is 6, the length 14 and the frame 16 bytes.
std::optional<QByteArray> MetaRequest(uint32_t uin, uint16_t sequence, uint16_t command,
                                      const QByteArray& payload)
{
    return Frame(uin, kMetaRequest, sequence, Writer().u16le(command).bytes(payload).data());
}

QByteArray InfoPayload(uint32_t number)
{
    return Writer().u32le(number).data();
}

QByteArray NumberSearchPayload(uint32_t number)
{
    return Writer().u32le(number).data();
}

QByteArray EmailSearchPayload(const QString& email)
{
    return Writer().string16le(Bytes(email)).data();
}

// The wire order is first, last, nick, unlike the order of the parameters.
QByteArray NameSearchPayload(const QString& nick, const QString& first, const QString& last)
{
    return Writer().string16le(Bytes(first)).string16le(Bytes(last)).string16le(Bytes(nick)).data();
}

QByteArray RandomSearchPayload(int group)
{
    return Writer().u16le(uint16_t(group)).data();
}

// Every field is written even when the user left it empty, because a skipped one would shift all
// that follow. Names from the lists go out as codes, and an empty or unknown name becomes 0, "not
// given". The language code takes one byte, the other codes two.
QByteArray WhitePagesPayload(const IcqWhitePagesQuery& query)
{
    return Writer()
        .string16le(Bytes(query.first))
        .string16le(Bytes(query.last))
        .string16le(Bytes(query.nick))
        .string16le(Bytes(query.email))
        .u16le(uint16_t(query.minAge))
        .u16le(uint16_t(query.maxAge))
        .u8(uint8_t(query.gender))
        .u8(uint8_t(IcqCodeOf(IcqLanguages(), query.language)))
        .string16le(Bytes(query.city))
        .string16le({}) // state
        .u16le(uint16_t(IcqCodeOf(IcqCountries(), query.country)))
        .string16le(Bytes(query.company))
        .string16le(Bytes(query.department))
        .string16le(Bytes(query.position))
        .u16le(uint16_t(IcqCodeOf(IcqOccupations(), query.occupation)))
        .u16le(uint16_t(IcqCodeOf(IcqPastKinds(), query.pastKind)))
        .string16le(Bytes(query.pastKeywords))
        .u16le(0) // interests: any, with the general keywords
        .string16le(Bytes(query.keywords))
        .u16le(uint16_t(IcqCodeOf(IcqOrganizations(), query.organization)))
        .string16le(Bytes(query.organizationKeywords))
        .u16le(0) // home page category
        .string16le({})
        .u8(query.onlineOnly ? 1 : 0)
        .data();
}

// The header is 10 bytes, or 13 for a meta reply, which adds a command and a result byte. For
// other kinds, command and success keep their defaults. The block's own length is read only to
// step past it.
std::optional<Reply> ParseReply(const QByteArray& block)
{
    Reader reader(block);
    reader.u16le(); // length
    reader.u32le(); // our number
    Reply reply;
    reply.kind = reader.u16le();
    reply.sequence = reader.u16le();
    if (reply.kind == kMetaReply) {
        reply.command = reader.u16le();
        reply.success = reader.u8() == kSuccess;
    }
    if (reader.failed())
        return std::nullopt;
    // Taken after the check, so the body starts right behind a header that was read whole.
    reply.body = reader.rest();
    return reply;
}

bool IsSearchReply(uint16_t command)
{
    return command == FoundReply || command == LastFoundReply || command == RandomFoundReply;
}

// The command decides the layout: a random result is read as a bare number, the other two as a
// full record. The complete flag marks the end of a search, at once for a random result and
// otherwise only with LastFoundReply.
std::optional<IcqFoundUser> ParseFoundUser(uint16_t command, const QByteArray& body)
{
    Reader reader(body);
    IcqFoundUser user;
    if (command == RandomFoundReply) {
        user.number = QString::number(reader.u32le());
        user.status = 1; // the random search finds users who are online
        user.complete = true;
        return Unless(reader, user);
    }
    reader.u16le(); // length
    user.number = QString::number(reader.u32le());
    user.nick = Text(reader.string16le());
    user.first = Text(reader.string16le());
    user.last = Text(reader.string16le());
    user.email = Text(reader.string16le());
    reader.u8(); // authorization
    user.status = reader.u16le();
    user.gender = reader.u8();
    user.age = reader.u16le();
    user.complete = command == LastFoundReply;
    return Unless(reader, user);
}

std::optional<IcqGeneralInfo> ParseGeneralInfo(const QString& number, const QByteArray& body)
{
    Reader reader(body);
    // Each call takes the next string from the body, so the assignments below stand in wire order
    // and cannot be rearranged.
    const auto string = [&reader] {
        return Text(reader.string16le());
    };
    IcqGeneralInfo info;
    info.number = number;
    info.nick = string();
    info.first = string();
    info.last = string();
    info.email = string();
    info.city = string();
    info.state = string();
    info.phone = string();
    info.fax = string();
    info.street = string();
    info.cellular = string();
    info.zip = string();
    info.country = IcqNameOf(IcqCountries(), reader.u16le());
    // The cast restores the sign: a byte of 0xFD becomes -3.
    info.timezone = int8_t(reader.u8());
    return Unless(reader, info);
}

std::optional<IcqMoreInfo> ParseMoreInfo(const QString& number, const QByteArray& body)
{
    Reader reader(body);
    IcqMoreInfo info;
    info.number = number;
    info.age = reader.u16le();
    info.gender = reader.u8();
    info.homepage = Text(reader.string16le());
    info.birthYear = reader.u16le();
    info.birthMonth = reader.u8();
    info.birthDay = reader.u8();
    // Language codes are one byte here, while the country code in the other replies is two. Each
    // is read in a statement of its own, which fixes their order.
    info.language1 = IcqNameOf(IcqLanguages(), reader.u8());
    info.language2 = IcqNameOf(IcqLanguages(), reader.u8());
    info.language3 = IcqNameOf(IcqLanguages(), reader.u8());
    return Unless(reader, info);
}

std::optional<IcqWorkInfo> ParseWorkInfo(const QString& number, const QByteArray& body)
{
    Reader reader(body);
    const auto string = [&reader] {
        return Text(reader.string16le());
    };
    IcqWorkInfo info;
    info.number = number;
    info.city = string();
    info.state = string();
    info.phone = string();
    info.fax = string();
    info.address = string();
    info.zip = string();
    // The country and the occupation are 16-bit codes in between the strings; reading either in
    // another place would misread everything behind it.
    info.country = IcqNameOf(IcqCountries(), reader.u16le());
    info.company = string();
    info.department = string();
    info.position = string();
    info.occupation = IcqNameOf(IcqOccupations(), reader.u16le());
    info.homepage = string();
    return Unless(reader, info);
}

// An empty text is still a value; only a body that is cut short gives none.
std::optional<QString> ParseAbout(const QByteArray& body)
{
    Reader reader(body);
    const QString about = Text(reader.string16le());
    return Unless(reader, about);
}

std::optional<QStringList> ParseInterests(const QByteArray& body)
{
    Reader reader(body);
    const QStringList entries = CategoryEntries(reader, IcqInterests());
    return Unless(reader, entries);
}

std::optional<std::pair<QStringList, QStringList>> ParseBackground(const QByteArray& body)
{
    Reader reader(body);
    // The second list begins where the first one ends, so the pasts have to be read first. A
    // failure in either discards both.
    const QStringList pasts = CategoryEntries(reader, IcqPastKinds());
    const QStringList affiliations = CategoryEntries(reader, IcqOrganizations());
    return Unless(reader, std::pair{pasts, affiliations});
}

std::optional<IcqOfflineMessage> ParseOfflineMessage(const QByteArray& body)
{
    Reader reader(body);
    IcqOfflineMessage message;
    const uint32_t sender = reader.u32le();
    const int year = reader.u16le();
    const int month = reader.u8();
    const int day = reader.u8();
    const int hour = reader.u8();
    const int minute = reader.u8();
    message.type = reader.u8();
    reader.u8(); // flags
    const QByteArray text = reader.string16le();
    // Checked before any field is used. A sender of 0 is no user's number, so such a message is
    // dropped too.
    if (reader.failed() || sender == 0)
        return std::nullopt;
    message.number = QString::number(sender);
    // The time is taken as UTC and has no seconds. A date such as month 13 makes the QDateTime
    // invalid, but the message is still returned.
    message.sent = QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
    // The split is made on the raw bytes, before decoding: 0xFE cannot occur in UTF-8, so left in
    // place it would push both halves to windows-1251. With the separator at index 3, the
    // description is bytes 0 to 2 and the address starts at 4. Without one, the whole text is the
    // description and the address is empty.
    if (message.type == 0x04) {
        // A link: its description and address split by 0xFE.
        const qsizetype separator = text.indexOf('\xFE');
        message.text = Text(separator < 0 ? text : text.left(separator));
        message.url = separator < 0 ? QString() : Text(text.mid(separator + 1));
    } else {
        message.text = Text(text);
    }
    return message;
}

} // namespace icqdir
