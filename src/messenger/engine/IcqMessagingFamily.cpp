// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqMessagingFamily.h"

#include "messenger/engine/IcqBuddyFamily.h"
#include "messenger/engine/IcqClient.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace oscar;

namespace {

// The most characters one message carries; a longer text goes as several.
constexpr qsizetype kLongestMessagePart = 2000;
// How many refused messages the session can still name: older ones are forgotten.
constexpr qsizetype kRememberedMessages = 256;

// ICQ message texts in UTF-16 (big-endian), the one charset that carries every language.
constexpr uint16_t kCharsetUnicode = 0x0002;

// Outgoing texts: ASCII as it is; to a contact who is online, UTF-16, which carries every
// language; to one who is not, the Cyrillic code page when it holds the text, for a server
// keeps an offline message as bytes with no word of their charset, and the code page is what
// Russian clients read such bytes as.
constexpr uint16_t kCharsetAscii = 0x0000;
constexpr uint16_t kCharsetLocal = 0x0003;
std::pair<uint16_t, QByteArray> OutgoingText(const QString& text, bool recipientOnline)
{
    QStringEncoder utf16(QStringEncoder::Utf16BE);
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return {kCharsetAscii, text.toLatin1()};
    if (recipientOnline)
        return {kCharsetUnicode, utf16(text)};
    QStringEncoder cp1251("windows-1251");
    const QByteArray bytes = cp1251.isValid() ? cp1251(text) : QByteArray();
    if (cp1251.isValid() && !cp1251.hasError())
        return {kCharsetLocal, bytes};
    return {kCharsetUnicode, utf16(text)};
}

// A message's text in whatever charset it came, as plain text.
QString MessageText(uint16_t charset, const QByteArray& bytes)
{
    QString text;
    if (charset == kCharsetUnicode) {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        text = utf16(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes);
        if (utf8.hasError()) {
            QStringDecoder cp1251("windows-1251");
            text = cp1251.isValid() ? cp1251(bytes) : QString::fromLatin1(bytes);
        }
    }
    return PlainText(text);
}

} // namespace

IcqMessagingFamily::IcqMessagingFamily(OscarConnection& connection, IcqClient& client,
                                       const IcqBuddyFamily& buddies)
    : IcqFamily(MessagingFamily, connection, client)
    , m_buddies(buddies)
{}

bool IcqMessagingFamily::sendMessage(const QString& number, const QString& text)
{
    // The lengths inside a message are 16 bits: a long text goes as several messages, each well
    // within them, cut where no character is split in two.
    bool sent = true;
    for (qsizetype at = 0; at < text.size() && sent;) {
        qsizetype count = std::min<qsizetype>(kLongestMessagePart, text.size() - at);
        if (at + count < text.size() && text.at(at + count - 1).isHighSurrogate())
            --count;
        sent = sendPart(number, text.mid(at, count));
        at += count;
    }
    return sent;
}

bool IcqMessagingFamily::sendPart(const QString& number, const QString& text)
{
    QByteArray cookie(8, '\0');
    QRandomGenerator::global()->generate(cookie.begin(), cookie.end());
    const auto [charset, body] = OutgoingText(text, m_buddies.isOnline(number));
    Writer fragment;
    fragment.u16(charset).u16(0).bytes(body);
    Writer fragments;
    fragments.u8(0x05).u8(0x01).string16(QByteArray(1, 0x01)); // features: text
    fragments.u8(0x01).u8(0x01).string16(fragment.data());
    Writer message;
    message.bytes(cookie)
        .u16(1)
        .string8(number.toLatin1())
        .tlv(0x0002, fragments)
        .tlv(0x0003, QByteArray())  // the server acknowledges the message
        .tlv(0x0006, QByteArray()); // kept by the server while the contact is offline
    uint32_t requestId = 0;
    if (fragment.failed() || !send(0x0006, message, &requestId))
        return false;
    m_sentMessages.insert(requestId, {number, text});
    // Request ids grow: the oldest are those furthest below the newest.
    if (m_sentMessages.size() > kRememberedMessages)
        m_sentMessages.removeIf([requestId](const auto& entry) {
            return entry.key() + kRememberedMessages <= requestId;
        });
    return true;
}

bool IcqMessagingFamily::refused(const Snac& snac, uint16_t code)
{
    const auto sent = m_sentMessages.constFind(snac.requestId);
    if (sent == m_sentMessages.cend())
        return false;
    emit m_client.messageRefused(sent->number, sent->text, SnacErrorText(code));
    return true;
}

void IcqMessagingFamily::handle(const Snac& snac)
{
    if (snac.subtype == 0x0007)
        handleIncoming(snac);
}

void IcqMessagingFamily::handleIncoming(const Snac& snac)
{
    Reader reader(snac.data);
    reader.skip(8); // cookie
    const uint16_t channel = reader.u16();
    const QString sender = QString::fromLatin1(reader.string8());
    reader.u16();                        // warning level
    TlvList::Read(reader, reader.u16()); // the sender's own details
    const TlvList tlvs = TlvList::Read(reader);
    if (reader.failed() && tlvs.all().isEmpty())
        return;
    if (channel == 1) {
        Reader fragments(tlvs.value(0x0002));
        while (fragments.remaining() >= 4) {
            const uint8_t id = fragments.u8();
            fragments.u8();
            Reader fragment(fragments.string16());
            if (id != 0x01)
                continue;
            const uint16_t charset = fragment.u16();
            fragment.u16();
            if (!fragment.failed())
                emit m_client.messageReceived(sender, MessageText(charset, fragment.rest()));
            break;
        }
    } else if (channel == 4) {
        Reader message(tlvs.value(0x0005));
        // The number inside the message is the sender's own word; the server's field above is
        // who sent it.
        message.u32le();
        const QString& from = sender;
        const uint8_t type = message.u8();
        message.u8(); // flags
        const QByteArray text = message.string16le();
        if (message.failed() || from.isEmpty())
            return;
        if (type == 0x01) {
            emit m_client.messageReceived(from, MessageText(0, text));
        } else if (type == 0x04) {
            const qsizetype separator = text.indexOf('\xFE');
            emit m_client.urlReceived(
                from, MessageText(0, separator < 0 ? text : text.left(separator)),
                MessageText(0, separator < 0 ? QByteArray() : text.mid(separator + 1)));
        }
    }
}
