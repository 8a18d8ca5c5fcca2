// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqBuddyFamily.h"

#include "messenger/engine/IcqClient.h"

using namespace oscar;

// Keeps the contact numbers and the status of those the server reports online. The numbers stay in
// m_contacts with or without a session: announceAll sends them together at login, while add and
// remove send single changes once logged in. Arrivals and departures come in through handle, which
// updates m_statuses and then signals through the client.
IcqBuddyFamily::IcqBuddyFamily(OscarConnection& connection, IcqClient& client)
    : IcqFamily(BuddyFamily, connection, client)
{}

void IcqBuddyFamily::handle(const Snac& snac)
{
    Reader reader(snac.data);
    if (snac.subtype == 0x000B) {
        const QString number = QString::fromLatin1(reader.string8());
        reader.u16(); // warning level
        const TlvList tlvs = TlvList::Read(reader, reader.u16());
        if (!reader.failed() && !number.isEmpty()) {
            // Only the low 16 bits are the status word: 0x10000001 gives 0x0001, away.
            const auto status = uint16_t(tlvs.u32(0x0006) & 0xFFFF);
            // Stored before the signal, so a slot that asks isOnline gets the new answer.
            m_statuses.insert(number, status);
            emit m_client.statusChanged(number, status);
        }
    } else if (snac.subtype == 0x000C) {
        const QString number = QString::fromLatin1(reader.string8());
        m_statuses.remove(number);
        if (!reader.failed() && !number.isEmpty())
            emit m_client.contactOffline(number);
    }
}

bool IcqBuddyFamily::add(const QString& number)
{
    if (m_contacts.contains(number))
        return false;
    m_contacts.append(number);
    if (m_client.loggedIn())
        send(0x0004, Writer().string8(number.toLatin1()));
    return true;
}

void IcqBuddyFamily::remove(const QString& number)
{
    m_contacts.removeAll(number);
    if (m_client.loggedIn())
        send(0x0005, Writer().string8(number.toLatin1()));
}

void IcqBuddyFamily::announceAll()
{
    Writer buddies;
    for (const QString& number : std::as_const(m_contacts))
        buddies.string8(number.toLatin1());
    if (!m_contacts.isEmpty())
        send(0x0004, buddies);
}

bool IcqBuddyFamily::hasAwayMessage(const QString& number) const
{
    // Statuses whose owner has left an away message.
    const uint16_t status = m_statuses.value(number, 0xFFFF);
    // 0xFFFF means no known status and is ruled out first, because it would pass the mask.
    // Do-not-disturb, 0x0013, passes; invisible alone, 0x0100, does not.
    return status != 0xFFFF && (status & (0x0001 | 0x0002 | 0x0004 | 0x0010)) != 0;
}
