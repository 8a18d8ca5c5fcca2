// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/oscar/OscarWire.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <memory>

// An ICQ client over OSCAR: the MD5 login at the login server, the redirect to the BOS server
// with its cookie, the server-side contact list, the status word, contacts' presence, and
// plain messages and links in both directions. Everything runs on the thread that made it.
class IcqClient : public QObject {
    Q_OBJECT
public:
    // Status words the client sends.
    static constexpr uint16_t kOnline = 0x0000;
    static constexpr uint16_t kAway = 0x0001;
    static constexpr uint16_t kNotAvailable = 0x0005;
    static constexpr uint16_t kDoNotDisturb = 0x0013;
    static constexpr uint16_t kInvisible = 0x0100;

    // A server-side contact list entry: a number and its kind (0 a contact, 2 visible to, 3
    // invisible to, others not ours).
    struct ServerEntry {
        QString number;
        int type = 0;
    };

    explicit IcqClient(QObject* parent = nullptr);
    ~IcqClient() override;

    void setAccount(quint32 uin, const QString& password);
    void setServer(const QString& host, quint16 port);
    quint32 uin() const { return m_uin; }

    // Connects and logs in with the status; `loggedIn` or `connectionFailed` follows.
    void login(uint16_t status);
    // While logged in: the new status goes to the server.
    void setStatus(uint16_t status);
    void logOff();
    bool loggedIn() const { return m_state == State::Online; }
    uint16_t status() const { return m_status; }

    // Adds a contact; true when the number was new. Online, the server is asked for its presence.
    bool addContact(const QString& number);
    void removeContact(const QString& number);
    const QStringList& contacts() const { return m_contacts; }
    void setContacts(const QStringList& numbers) { m_contacts = numbers; }

    // Sends a plain message; false when not logged in.
    bool sendMessage(const QString& number, const QString& text);

signals:
    void loggedInEvent();
    void connectionFailed();
    void error(const QString& text);
    void statusChanged(const QString& number, uint16_t status);
    void contactOffline(const QString& number);
    void serverList(const QList<IcqClient::ServerEntry>& entries);
    void messageReceived(const QString& number, const QString& text);
    void urlReceived(const QString& number, const QString& description, const QString& url);

private:
    enum class State { Offline, LoginServer, BosServer, Online };

    void connectTo(const QString& host, quint16 port, State state);
    void readSocket();
    void handleFlap(const oscar::Flap& flap);
    void handleLoginSnac(const oscar::Snac& snac);
    void handleBosSnac(const oscar::Snac& snac);
    void sendFlap(uint8_t channel, const QByteArray& data);
    void sendSnac(uint16_t family, uint16_t subtype, const QByteArray& data);
    void sendStatus();
    void fail(const QString& why);
    void dropConnection();

    QTcpSocket m_socket;
    oscar::FlapReader m_reader;
    State m_state = State::Offline;
    quint32 m_uin = 0;
    QString m_password;
    QString m_host;
    quint16 m_port = 5190;
    uint16_t m_status = kOnline;
    uint16_t m_sequence = 0;
    uint32_t m_requestId = 0;
    QByteArray m_cookie;
    QStringList m_contacts;
};
