// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqFamily.h"

// The location service (family 0x0002): the away messages of contacts.
class IcqLocationFamily : public IcqFamily {
public:
    IcqLocationFamily(OscarConnection& connection, IcqClient& client);

    void handle(const oscar::Snac& snac) override;
    // While logged in: asks for the away message the contact has left.
    void requestAwayMessage(const QString& number);
};
