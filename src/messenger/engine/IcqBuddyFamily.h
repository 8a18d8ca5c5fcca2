// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqFamily.h"

#include <QHash>
#include <QStringList>

// The buddy list (family 0x0003): the contacts whose presence the server reports, and the status
// of each one that is online.
class IcqBuddyFamily : public IcqFamily {
public:
    IcqBuddyFamily(OscarConnection& connection, IcqClient& client);

    void handle(const oscar::Snac& snac) override;

    const QStringList& contacts() const { return m_contacts; }
    void setContacts(const QStringList& numbers) { m_contacts = numbers; }
    // Adds a contact, and asks for its presence while logged in; false when it was known.
    bool add(const QString& number);
    void remove(const QString& number);
    // Asks for the presence of every contact.
    void announceAll();

    // Whether the server has said the contact is online, and whether it has left an away message.
    bool isOnline(const QString& number) const { return m_statuses.contains(number); }
    bool hasAwayMessage(const QString& number) const;
    // The session is over: nobody's presence is known.
    void forgetStatuses() { m_statuses.clear(); }

private:
    QStringList m_contacts;
    QHash<QString, uint16_t> m_statuses;
};
