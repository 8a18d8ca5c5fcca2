// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqFamily.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The login (authorization, family 0x0017, on the login server): the account and the login
// server, the hello on each server, the MD5 login that answers the server's key, and the BOS
// server's address with the cookie that opens the session there.
class IcqLogin : public IcqFamily {
public:
    IcqLogin(OscarConnection& connection, IcqClient& client);

    void setAccount(quint32 uin, const QString& password);
    void setServer(const QString& host, quint16 port);
    quint32 uin() const { return m_uin; }
    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }

    // The login server's hello answered: ours, and the asking for the key with the number.
    void greetLoginServer();
    // The BOS server's hello answered: ours, with the cookie the login server gave.
    void greetSessionServer();
    // A command of the login server.
    void handle(const oscar::Snac& snac) override;

    // The login server sends the client on to the session's server.
    std::function<void(const QString& host, quint16 port)> redirected;
    // The login server refused the login: why, in Russian.
    std::function<void(const QString& why)> failed;

private:
    void fail(const QString& why);

    quint32 m_uin = 0;
    QString m_password;
    QString m_host;
    quint16 m_port = 5190;
    QByteArray m_cookie;
};

// Why the server ended the session, from its sign-off frame, in Russian.
QString SignOffText(const oscar::TlvList& tlvs);
