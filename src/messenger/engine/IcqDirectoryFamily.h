// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqDirectoryCodec.h"
#include "messenger/engine/IcqFamily.h"

#include <QHash>

#include <optional>

// The ICQ directory (family 0x0015, the ICQ extensions): information about users, searches and
// white pages, and the messages the server kept while the user was offline. Its requests are
// numbered by a sequence of their own, which names the answers.
class IcqDirectoryFamily : public IcqFamily {
public:
    IcqDirectoryFamily(OscarConnection& connection, IcqClient& client);

    void handle(const oscar::Snac& snac) override;
    bool refused(const oscar::Snac& snac, uint16_t code) override;

    // While logged in: a request of the directory with its payload; false when not.
    bool request(uint16_t subtype, const QByteArray& payload);
    // While logged in: the full information about a user, which comes in parts.
    bool requestInfo(const QString& number);
    // What was sent while the user was away; deleted on the server once all of it has come.
    void fetchOfflineMessages();
    // The session is over: its requests are answered no more.
    void forgetRequests() { m_infoRequests.clear(); }

private:
    bool sendFrame(const std::optional<QByteArray>& frame);
    void handleMetaReply(const icqdir::Reply& reply);

    uint16_t m_sequence = 0;
    QHash<uint16_t, QString> m_infoRequests; // sequence to number
};
