// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqServerListFamily.h"

#include "messenger/engine/IcqClient.h"

#include <QTimer>

using namespace oscar;

IcqServerListFamily::IcqServerListFamily(OscarConnection& connection, IcqClient& client)
    : IcqFamily(ServerListFamily, connection, client)
{}

void IcqServerListFamily::request()
{
    // The server's contact list first: the session is ready once it has come and is in force,
    // for a server keeps to the stored list only when it is activated before the client says it
    // is ready. A server that sends no list is not waited for long.
    send(0x0004, Writer());
    m_awaiting = true;
    QTimer::singleShot(kWaitMs, &m_client, [this] {
        if (m_awaiting)
            finishWaiting();
    });
}

void IcqServerListFamily::finishWaiting()
{
    if (!m_awaiting)
        return;
    m_awaiting = false;
    if (inForce)
        inForce();
}

void IcqServerListFamily::handle(const Snac& snac)
{
    if (snac.subtype != 0x0006)
        return;
    Reader reader(snac.data);
    reader.u8(); // version
    const uint16_t count = reader.u16();
    QList<IcqClient::ServerEntry> entries;
    for (uint16_t i = 0; i < count && !reader.failed(); ++i) {
        const QByteArray name = reader.string16();
        reader.u16(); // group
        reader.u16(); // item
        const uint16_t type = reader.u16();
        reader.skip(reader.u16());
        if (!reader.failed())
            entries.append({QString::fromUtf8(name), type});
    }
    send(0x0007, Writer());
    emit m_client.serverList(entries);
    // The last part of the list (the flags say when more follows) makes the session ready.
    if (!(snac.flags & 0x0001))
        finishWaiting();
}
