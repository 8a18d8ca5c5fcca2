// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/OscarWire.h"

#include <QString>

#include <cstdint>

class IcqClient;
class OscarConnection;

// What reads the server's commands of one SNAC family and sends the client's own: the family's
// state lives here, its commands go out on the connection, and what it learns is reported through
// the client's signals.
class IcqFamily {
public:
    IcqFamily(uint16_t family, OscarConnection& connection, IcqClient& client);
    IcqFamily(const IcqFamily&) = delete;
    IcqFamily& operator=(const IcqFamily&) = delete;
    virtual ~IcqFamily();

    uint16_t family() const { return m_family; }
    // A command of the family from the server.
    virtual void handle(const oscar::Snac& snac) = 0;
    // The server refused a command of the family (x,01) with the code: true when the family
    // reports it itself, false when it is a notice about the session.
    virtual bool refused(const oscar::Snac& snac, uint16_t code);

protected:
    // A command of the family, paced like every other; false when it cannot be written.
    bool send(uint16_t subtype, const oscar::Writer& data, uint32_t* requestId = nullptr);

    OscarConnection& m_connection;
    IcqClient& m_client;

private:
    uint16_t m_family;
};

// Why the server refused a command (the code of a SNAC error, x,01), in Russian.
QString SnacErrorText(uint16_t code);
// Clients that write rich text send HTML: it is shown as plain text.
QString PlainText(const QString& text);
