// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqFamily.h"

#include <functional>

// The server-side contact list (SSI, family 0x0013): asked for while the session is set up,
// reported entry by entry, and in force once its last part has come.
class IcqServerListFamily : public IcqFamily {
public:
    IcqServerListFamily(OscarConnection& connection, IcqClient& client);

    void handle(const oscar::Snac& snac) override;
    // Asks for the list, and waits for it: `inForce` follows when it has come, or when a server
    // that sends none has not sent it for a while.
    void request();
    void stopWaiting() { m_awaiting = false; }

    std::function<void()> inForce;

private:
    // How long the session waits for the server's contact list before it goes on without.
    static constexpr int kWaitMs = 10000;

    void finishWaiting();

    bool m_awaiting = false;
};
