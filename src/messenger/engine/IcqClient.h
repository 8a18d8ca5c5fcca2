// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/IcqBuddyFamily.h"
#include "messenger/engine/IcqDirectoryCodec.h"
#include "messenger/engine/IcqDirectoryFamily.h"
#include "messenger/engine/IcqLocationFamily.h"
#include "messenger/engine/IcqLogin.h"
#include "messenger/engine/IcqMessagingFamily.h"
#include "messenger/engine/IcqRegistration.h"
#include "messenger/engine/IcqServerListFamily.h"
#include "messenger/engine/IcqServiceFamily.h"
#include "messenger/engine/OscarConnection.h"
#include "messenger/engine/OscarWire.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

// An ICQ client over OSCAR: the MD5 login at the login server, the redirect to the BOS server
// with its cookie, the server-side contact list, the status word, contacts' presence, plain
// messages and links in both directions, the messages kept while offline, away messages, the
// directory (information about a user, searches, white pages) and the registration of a new
// number. Commands go out paced by the rate classes the server gives, and wait while the server
// pauses the session; what the server refuses is reported with the message it concerns.
// Everything runs on the thread that made it.
//
// The client holds the session's state and its steps from server to server; the connection
// (OscarConnection) frames, numbers and paces what goes out, the login (IcqLogin) answers the
// login server, and each SNAC family the session speaks has its handler (IcqServiceFamily,
// IcqLocationFamily, IcqBuddyFamily, IcqMessagingFamily, IcqServerListFamily,
// IcqDirectoryFamily), which reports through the signals here.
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
    quint32 uin() const { return m_login.uin(); }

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
    const QStringList& contacts() const { return m_buddies.contacts(); }
    void setContacts(const QStringList& numbers) { m_buddies.setContacts(numbers); }

    // Sends a plain message; false when not logged in or when it cannot be written. A text
    // longer than one message carries goes as several. A contact known to be away, not
    // available, occupied or not to be disturbed is then asked for its away message.
    bool sendMessage(const QString& number, const QString& text);
    // Commands waiting for the rate classes or for the server to resume.
    int queuedCommands() const { return m_connection.queuedCommands(); }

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
    void readFrames();
    void handleFlap(const oscar::Flap& flap);
    // A SNAC goes to the handler of its family on the server it came from.
    void handleSnac(const oscar::Snac& snac);
    IcqFamily* familyOf(uint16_t family) const;
    // The server's list is in force: the contacts, the status and "ready" go out.
    void finishLogin();
    void fail(const QString& why);
    void dropConnection();

    State m_state = State::Offline;
    uint16_t m_status = kOnline;
    OscarConnection m_connection;
    IcqLogin m_login{m_connection, *this};
    IcqServiceFamily m_service{m_connection, *this};
    IcqLocationFamily m_location{m_connection, *this};
    IcqBuddyFamily m_buddies{m_connection, *this};
    IcqMessagingFamily m_messaging{m_connection, *this, m_buddies};
    IcqServerListFamily m_serverList{m_connection, *this};
    IcqDirectoryFamily m_directory{m_connection, *this};
    // Which handler reads a family's commands on the login server and on the session's server.
    struct Route {
        bool loginServer = false;
        IcqFamily* handler = nullptr;
    };
    const std::array<Route, 7> m_routes{{{true, &m_login},
                                         {false, &m_service},
                                         {false, &m_location},
                                         {false, &m_buddies},
                                         {false, &m_messaging},
                                         {false, &m_serverList},
                                         {false, &m_directory}}};
    IcqRegistration m_registration;
};
