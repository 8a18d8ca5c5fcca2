// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/oscar/OscarWire.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// An ICQ service for tests, written from the public descriptions of OSCAR: a login server that
// checks the MD5 login of one account and sends the client on to its BOS server, which answers
// the session's set-up, sends the server-side contact list and whatever the test makes it send,
// and records what the client sends. Both listen on 127.0.0.1, in this process.
class OscarServer : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString number;
        int type = 0;
    };

    OscarServer(quint32 uin, const QString& password);
    ~OscarServer() override;

    bool start();
    quint16 loginPort() const { return m_login.serverPort(); }

    // The contact list the BOS server sends.
    QList<Entry> serverList;

    // What the client did.
    bool clientReady() const { return m_ready; }
    int loginAttempts() const { return m_loginAttempts; }
    uint16_t lastStatus() const { return m_status; }
    const QStringList& contactsAdded() const { return m_added; }
    const QStringList& contactsRemoved() const { return m_removed; }
    // Messages the client sent, as "number: text".
    const QStringList& messagesSent() const { return m_sent; }

    // What the BOS server sends to the client.
    void sendPresence(const QString& number, uint32_t status);
    void sendOffline(const QString& number);
    void sendMessage(const QString& number, const QString& text);
    void sendOldStyleMessage(quint32 number, uint8_t type, const QByteArray& text);
    void sendSnac(uint16_t family, uint16_t subtype, const QByteArray& data);
    void sendRaw(const QByteArray& bytes);
    void dropClient();

private:
    void acceptLogin();
    void acceptBos();
    void handleLogin(QTcpSocket* socket, const oscar::Flap& flap);
    void handleBos(const oscar::Flap& flap);
    void send(QTcpSocket* socket, uint8_t channel, const QByteArray& data);
    void sendSnacTo(QTcpSocket* socket, uint16_t family, uint16_t subtype, const QByteArray& data);

    quint32 m_uin;
    QString m_password;
    QTcpServer m_login;
    QTcpServer m_bos;
    QPointer<QTcpSocket> m_client;
    oscar::FlapReader m_loginReader;
    oscar::FlapReader m_bosReader;
    QByteArray m_key = "4213756389";
    QByteArray m_cookie;
    uint16_t m_sequence = 100;
    bool m_ready = false;
    int m_loginAttempts = 0;
    uint16_t m_status = 0xFFFF;
    QStringList m_added;
    QStringList m_removed;
    QStringList m_sent;
};
