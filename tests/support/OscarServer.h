// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/OscarWire.h"

#include <QHash>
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

    // A user of the directory.
    struct User {
        quint32 number = 0;
        QString nick, first, last, email, city, street, cellular, zip;
        int country = 0;
        int timezone = 0;
        int age = 0;
        int gender = 0;
        QString homepage;
        int birthYear = 0, birthMonth = 0, birthDay = 0;
        int languages[3] = {};
        QString workCity, company, position;
        int occupation = 0;
        QString about;
        QList<std::pair<int, QString>> interests, pasts, affiliations;
        int status = 0; // 1 when online
    };

    // What the white pages' request carried.
    struct WhitePages {
        QString first, last, nick, email, city, company, department, position;
        QString pastKeywords, keywords, organizationKeywords;
        int minAge = -1, maxAge = -1, gender = -1, language = -1, country = -1;
        int occupation = -1, past = -1, organization = -1;
        bool onlineOnly = false;
    };

    // The contact list the BOS server sends.
    QList<Entry> serverList;
    // The directory; searches answer with every user that matches.
    QList<User> directory;
    // Away messages by number.
    QHash<QString, QString> awayMessages;
    // The number a registration is given; 0 refuses it.
    quint32 newUin = 0;
    // The data of SNAC 01,07 (the rate classes); empty: a short reply of the oldest kind.
    QByteArray rateParams;
    // Bodies of the frames 0x0041 the server keeps for the user while offline.
    QList<QByteArray> offlineMessages;

    // What the client did.
    bool clientReady() const { return m_ready; }
    int loginAttempts() const { return m_loginAttempts; }
    uint16_t lastStatus() const { return m_status; }
    const QStringList& contactsAdded() const { return m_added; }
    const QStringList& contactsRemoved() const { return m_removed; }
    // Messages the client sent, as "number: text".
    const QStringList& messagesSent() const { return m_sent; }
    // The charset field of each, and the request id of each SNAC 04,06.
    const QList<uint16_t>& sentCharsets() const { return m_sentCharsets; }
    const QList<uint32_t>& messageRequestIds() const { return m_messageRequestIds; }
    // Directory requests as "info 111", "number 111", "email x", "name nick/first/last",
    // "random 3", "white pages"; the asking for offline messages and their deletion apart, as
    // "offline messages" and "delete offline messages", with their blocks.
    const QStringList& directoryRequests() const { return m_directoryRequests; }
    // Every SNAC the client sent on the service connection, in order, as "family/subtype" in hex
    // ("13/7"), and the data of each directory request (TLV 1 of 0x15/0x02) as it came.
    const QStringList& snacsReceived() const { return m_snacs; }
    const QList<QByteArray>& directoryBlocks() const { return m_directoryBlocks; }
    const QStringList& offlineRequests() const { return m_offlineRequests; }
    const QList<QByteArray>& offlineBlocks() const { return m_offlineBlocks; }
    const WhitePages& lastWhitePages() const { return m_whitePages; }
    const QStringList& awayRequests() const { return m_awayRequests; }
    // Passwords of the registrations asked for.
    const QStringList& registrations() const { return m_registrations; }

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
    void handleDirectory(const QByteArray& block);
    void sendDirectoryReply(uint16_t sequence, uint16_t subtype, uint8_t result,
                            const QByteArray& payload);
    void sendFound(uint16_t sequence, const QList<User>& found);
    void sendDirectoryFrame(uint16_t kind, uint16_t sequence, const QByteArray& body);
    void sendInfo(uint16_t sequence, const User& user);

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
    QList<uint16_t> m_sentCharsets;
    QList<uint32_t> m_messageRequestIds;
    QStringList m_directoryRequests;
    QStringList m_snacs;
    QList<QByteArray> m_directoryBlocks;
    QStringList m_offlineRequests;
    QList<QByteArray> m_offlineBlocks;
    WhitePages m_whitePages;
    QStringList m_awayRequests;
    QStringList m_registrations;
};
