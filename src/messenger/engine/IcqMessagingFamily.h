// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqFamily.h"

#include <QHash>

class IcqBuddyFamily;

// Messages (ICBM, family 0x0004): plain messages sent, messages and links received in both the
// current and the old form, and the messages the server refused, named by what they said.
class IcqMessagingFamily : public IcqFamily {
public:
    IcqMessagingFamily(OscarConnection& connection, IcqClient& client,
                       const IcqBuddyFamily& buddies);

    void handle(const oscar::Snac& snac) override;
    bool refused(const oscar::Snac& snac, uint16_t code) override;

    // Sends a plain message, a long text as several; false when a part cannot be written.
    bool sendMessage(const QString& number, const QString& text);
    // The session is over: its messages can no longer be refused.
    void forgetSent() { m_sentMessages.clear(); }

private:
    bool sendPart(const QString& number, const QString& text);
    void handleIncoming(const oscar::Snac& snac);

    const IcqBuddyFamily& m_buddies;
    struct SentMessage {
        QString number;
        QString text;
    };
    QHash<uint32_t, SentMessage> m_sentMessages; // by request id, until the session ends
};
