// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqDirectoryCodec.h"
#include "messenger/engine/IcqRegistration.h"
#include "messenger/engine/OscarRates.h"
#include "messenger/engine/OscarWire.h"

#include <QElapsedTimer>
#include <QTimer>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <QHash>
#include <QQueue>

// An ICQ client over OSCAR: the MD5 login at the login server, the redirect to the BOS server
// with its cookie, the server-side contact list, the status word, contacts' presence, plain
// messages and links in both directions, the messages kept while offline, away messages, the
// directory (information about a user, searches, white pages) and the registration of a new
// number. Commands go out paced by the rate classes the server gives, and wait while the server
// pauses the session; what the server refuses is reported with the message it concerns.
// Everything runs on the thread that made it.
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

    // Whether a text can be a contact: what the server knows a user by (an ICQ number, a screen
    // name) on one line of printable ASCII with no blank at either end, at most the 255 bytes the
    // protocol carries. Anything else could be neither asked about nor kept in the contact list.
    static bool IsContactName(const QString& number);
    // Adds a contact; true when the number was new and can be a contact. Online, the server is
    // asked for its presence.
    bool addContact(const QString& number);
    void removeContact(const QString& number);
    const QStringList& contacts() const { return m_contacts; }
    void setContacts(const QStringList& numbers) { m_contacts = numbers; }

    // Sends a plain message; false when not logged in or when it cannot be written. A text
    // longer than one message carries goes as several. A contact known to be away, not
    // available, occupied or not to be disturbed is then asked for its away message.
    bool sendMessage(const QString& number, const QString& text);
    // Commands waiting for the rate classes or for the server to resume.
    int queuedCommands() const { return int(m_queue.size()); }

    // The directory, while logged in; false when not.
    bool requestInfo(const QString& number);
    bool searchByNumber(quint32 number);
    bool searchByEmail(const QString& email);
    bool searchByName(const QString& nick, const QString& first, const QString& last);
    bool searchRandom(int group);
    bool searchWhitePages(const IcqWhitePagesQuery& query);

    // Asks the login server for a new number with the password, on a connection of its own.
    void registerNewUin(const QString& password);

    // Bytes as the server's socket hands them over, from the login server or from the session's
    // server: what a hostile server can send reaches the handlers this way in the fuzz target.
    void receive(const QByteArray& bytes, bool fromLoginServer);

signals:
    void loggedInEvent();
    void connectionFailed();
    void error(const QString& text);
    void statusChanged(const QString& number, uint16_t status);
    void contactOffline(const QString& number);
    void serverList(const QList<IcqClient::ServerEntry>& entries);
    void messageReceived(const QString& number, const QString& text);
    // A message kept by the server while the user was offline.
    void offlineMessageReceived(const IcqOfflineMessage& message);
    // The server would not deliver a message (or a part of a long one): why, in Russian.
    void messageRefused(const QString& number, const QString& text, const QString& reason);
    // What the server says about the session that needs no answer: rate warnings, pauses,
    // refused commands; in Russian.
    void notice(const QString& text);
    void urlReceived(const QString& number, const QString& description, const QString& url);
    void awayMessage(const QString& number, const QString& text);
    void generalInfo(const IcqGeneralInfo& info);
    void moreInfo(const IcqMoreInfo& info);
    void workInfo(const IcqWorkInfo& info);
    void aboutInfo(const QString& number, const QString& text);
    // Entries "name=value".
    void interestsInfo(const QString& number, const QStringList& entries);
    void backgroundInfo(const QString& number, const QStringList& pasts,
                        const QStringList& affiliations);
    void userFound(const IcqFoundUser& user);
    void userNotFound();
    void newUinGranted(quint32 uin);
    void newUinRefused();

private:
    enum class State { Offline, LoginServer, BosServer, Online };

    void connectTo(const QString& host, quint16 port, State state);
    void readSocket();
    void handleFlap(const oscar::Flap& flap);
    void handleLoginSnac(const oscar::Snac& snac);
    void handleBosSnac(const oscar::Snac& snac);
    // The server's list is in force: the contacts, the status and "ready" go out.
    void finishLogin();
    bool sendMessagePart(const QString& number, const QString& text);
    // The most characters one message carries; a longer text goes as several.
    static constexpr qsizetype kLongestMessagePart = 2000;
    // How long the session waits for the server's contact list before it goes on without.
    static constexpr int kServerListWaitMs = 10000;
    bool sendFlap(uint8_t channel, const QByteArray& data);
    // Sends the command, or queues it behind others, for the rate classes or a pause; false
    // (and nothing sent) when it cannot be written. Gives its request id in `requestId`.
    bool sendSnac(uint16_t family, uint16_t subtype, const oscar::Writer& data,
                  uint32_t* requestId = nullptr);
    void drainQueue();
    void handleSnacError(const oscar::Snac& snac, uint16_t code);
    void handleRateNotice(oscar::Reader& reader);
    void sendStatus();
    void fail(const QString& why);
    void dropConnection();
    void requestAwayMessage(const QString& number);
    bool sendDirectoryRequest(uint16_t subtype, const QByteArray& payload);
    bool sendDirectoryFrame(const std::optional<QByteArray>& frame);
    void handleDirectoryReply(const QByteArray& block);
    void handleMetaReply(const icqdir::Reply& reply);
    void handleAwayReply(oscar::Reader& reader);

    QTcpSocket m_socket;
    oscar::FlapReader m_reader;
    State m_state = State::Offline;
    bool m_awaitingServerList = false;
    quint32 m_uin = 0;
    QString m_password;
    QString m_host;
    quint16 m_port = 5190;
    uint16_t m_status = kOnline;
    uint16_t m_sequence = 0;
    uint32_t m_requestId = 0;
    QByteArray m_cookie;
    QStringList m_contacts;
    QHash<QString, uint16_t> m_statuses;
    uint16_t m_directorySequence = 0;
    QHash<uint16_t, QString> m_infoRequests; // sequence to number
    IcqRegistration m_registration;

    struct Outgoing {
        oscar::Snac snac;
    };
    QQueue<Outgoing> m_queue;
    QTimer m_queueTimer;
    QElapsedTimer m_clock;
    oscar::RatePacer m_pacer;
    bool m_paused = false;
    struct SentMessage {
        QString number;
        QString text;
    };
    QHash<uint32_t, SentMessage> m_sentMessages; // by request id, until the session ends
};
