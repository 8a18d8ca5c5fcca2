// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqFamily.h"

#include <functional>

// The generic service (family 0x0001): the families and versions both sides speak, the rate
// classes and the server's word about them, its pauses, the status word and "ready".
class IcqServiceFamily : public IcqFamily {
public:
    IcqServiceFamily(OscarConnection& connection, IcqClient& client);

    void handle(const oscar::Snac& snac) override;
    void sendStatus(uint16_t status);
    // The client is ready: the families it uses, with their versions.
    void sendReady();

    // The rate classes are in force and acknowledged: the session's set-up goes on.
    std::function<void()> ratesInForce;

private:
    void handleRates(const oscar::Snac& snac);
    void handleRateNotice(oscar::Reader& reader);
};
