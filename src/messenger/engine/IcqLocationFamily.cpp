// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqLocationFamily.h"

#include "messenger/engine/IcqClient.h"

#include <QStringDecoder>

using namespace oscar;

// Asks for a contact's away message with subtype 0x0005 and reports the answer, subtype 0x0006,
// through the client's awayMessage signal. The request keeps no state: the answer itself names the
// contact.
IcqLocationFamily::IcqLocationFamily(OscarConnection& connection, IcqClient& client)
    : IcqFamily(LocationFamily, connection, client)
{}

void IcqLocationFamily::handle(const Snac& snac)
{
    if (snac.subtype != 0x0006)
        return;
    // The away message asked for.
    Reader reader(snac.data);
    const QString number = QString::fromLatin1(reader.string8());
    reader.u16(); // warning level
    // The contact's own details come first, as a counted list. They are read only to move past
    // them, so that the next list starts at the away message's TLVs.
    TlvList::Read(reader, reader.u16());
    const TlvList tlvs = TlvList::Read(reader);
    if (reader.failed() || number.isEmpty() || !tlvs.has(0x0004))
        return;
    const QByteArray type = tlvs.value(0x0003);
    const QByteArray text = tlvs.value(0x0004);
    QString away;
    // The type names the charset: "unicode-2" means big-endian UTF-16, and anything else goes
    // through the directory's text decoding.
    if (type.contains("unicode-2")) {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        away = utf16(text);
    } else {
        away = icqdir::Text(text);
    }
    away = PlainText(away);
    // An away message with no text left is not reported.
    if (!away.isEmpty())
        emit m_client.awayMessage(number, away);
}

void IcqLocationFamily::requestAwayMessage(const QString& number)
{
    if (m_client.loggedIn())
        send(0x0005, Writer().u16(0x0003).string8(number.toLatin1()));
}
