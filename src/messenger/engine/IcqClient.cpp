// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqClient.h"

#include <QTimer>

using namespace oscar;

// Drives a session from the login server through the redirect to the session's server and on to
// Online. Arriving bytes go through readFrames, handleFlap and handleSnac to the handler that
// m_routes names for the current server. The handlers report back through the callbacks set here:
// rates in force lead to the list request, and the list in force leads to finishLogin. m_state is
// shared by all these steps, and setting it to Offline both stops the frame loop and marks a
// closing connection as expected.
IcqClient::IcqClient(QObject* parent)
    : QObject(parent)
{
    connect(&m_connection, &OscarConnection::readyRead, this, &IcqClient::readFrames);
    connect(&m_connection, &OscarConnection::closed, this, [this] {
        if (m_state != State::Offline)
            fail(QString());
    });
    connect(&m_registration, &IcqRegistration::granted, this, &IcqClient::newUinGranted);
    connect(&m_registration, &IcqRegistration::refused, this, &IcqClient::newUinRefused);
    m_login.failed = [this](const QString& why) {
        fail(why);
    };
    // Host and port are captured by value because the call runs later, from the event loop. With
    // the client as its context, the timer does nothing if the client is gone by then.
    m_login.redirected = [this](const QString& host, quint16 port) {
        // Away from the socket's own signal: the login server's connection goes first.
        QTimer::singleShot(0, this,
                           [this, host, port] { connectTo(host, port, State::BosServer); });
        // Offline until connectTo runs, so the login server closing its connection in between is
        // not taken for a failure.
        m_state = State::Offline;
        m_serverList.stopWaiting();
    };
    m_service.ratesInForce = [this] {
        m_serverList.request();
    };
    m_serverList.inForce = [this] {
        finishLogin();
    };
}

IcqClient::~IcqClient()
{
    // Set before the abort, so that a close signal from it cannot reach fail and emit from an
    // object being destroyed.
    m_state = State::Offline;
    m_serverList.stopWaiting();
    m_connection.abort();
}

void IcqClient::setAccount(quint32 uin, const QString& password)
{
    m_login.setAccount(uin, password);
}

void IcqClient::setServer(const QString& host, quint16 port)
{
    m_login.setServer(host, port);
}

void IcqClient::connectTo(const QString& host, quint16 port, State state)
{
    m_state = State::Offline; // the old connection's end is no failure
    m_serverList.stopWaiting();
    m_connection.restart();
    // The state is set before connecting, because handleFlap chooses the greeting by it when the
    // server's hello arrives.
    m_state = state;
    m_connection.connectToHost(host, port);
}

void IcqClient::login(uint16_t status)
{
    m_status = status;
    connectTo(m_login.host(), m_login.port(), State::LoginServer);
}

// Before the login is finished the word is only stored; finishLogin sends whatever is stored by
// then.
void IcqClient::setStatus(uint16_t status)
{
    m_status = status;
    if (loggedIn())
        m_service.sendStatus(m_status);
}

void IcqClient::logOff()
{
    if (m_state == State::Online || m_state == State::BosServer)
        m_connection.sendFlap(SignOff, {});
    // Pushes the sign-off frame out before the connection is dropped.
    m_connection.flush();
    dropConnection();
}

// Offline comes first, so a close signalled during the teardown does not enter fail again. The
// contact numbers survive; statuses, directory requests and sent messages belong to the session
// and are forgotten.
void IcqClient::dropConnection()
{
    m_state = State::Offline;
    m_serverList.stopWaiting();
    m_connection.drop();
    m_buddies.forgetStatuses();
    m_directory.forgetRequests();
    m_messaging.forgetSent();
}

// The session is torn down before anything is emitted, so slots see the client offline. An empty
// reason gives connectionFailed alone; otherwise error comes first.
void IcqClient::fail(const QString& why)
{
    dropConnection();
    if (!why.isEmpty())
        emit error(why);
    emit connectionFailed();
}

// Inner blanks pass and outer ones do not: "a b" is accepted, "ab " is refused. All accepted
// characters are ASCII, so the size in characters is also the size in bytes.
bool IcqClient::IsContactName(const QString& number)
{
    if (number.isEmpty() || number.size() > 0xFF || number.front() == u' ' || number.back() == u' ')
        return false;
    for (const QChar c : number)
        if (c.unicode() < u' ' || c.unicode() > u'~')
            return false;
    return true;
}

bool IcqClient::addContact(const QString& number)
{
    return IsContactName(number) && m_buddies.add(number);
}

void IcqClient::removeContact(const QString& number)
{
    m_buddies.remove(number);
}

bool IcqClient::sendMessage(const QString& number, const QString& text)
{
    if (!loggedIn() || number.toLatin1().size() > 0xFF)
        return false;
    const bool sent = m_messaging.sendMessage(number, text);
    // The away message is asked for only after the message itself was accepted, and only if the
    // last known status calls for it.
    if (sent && m_buddies.hasAwayMessage(number))
        m_location.requestAwayMessage(number);
    return sent;
}

bool IcqClient::requestInfo(const QString& number)
{
    return m_directory.requestInfo(number);
}

bool IcqClient::searchByNumber(quint32 number)
{
    return m_directory.request(icqdir::SearchByNumberRequest, icqdir::NumberSearchPayload(number));
}

bool IcqClient::searchByEmail(const QString& email)
{
    return m_directory.request(icqdir::SearchByEmailRequest, icqdir::EmailSearchPayload(email));
}

bool IcqClient::searchByName(const QString& nick, const QString& first, const QString& last)
{
    return m_directory.request(icqdir::SearchByNameRequest,
                               icqdir::NameSearchPayload(nick, first, last));
}

bool IcqClient::searchRandom(int group)
{
    return m_directory.request(icqdir::RandomSearchRequest, icqdir::RandomSearchPayload(group));
}

bool IcqClient::searchWhitePages(const IcqWhitePagesQuery& query)
{
    return m_directory.request(icqdir::WhitePagesRequest, icqdir::WhitePagesPayload(query));
}

void IcqClient::registerNewUin(const QString& password)
{
    m_registration.start(m_login.host(), m_login.port(), password);
}

void IcqClient::receive(const QByteArray& bytes, bool fromLoginServer)
{
    // The flag counts only while offline. In a running session the state stays as it is, so later
    // bytes continue with the server already being read.
    if (m_state == State::Offline)
        m_state = fromLoginServer ? State::LoginServer : State::BosServer;
    m_connection.append(bytes);
    readFrames();
}

void IcqClient::readFrames()
{
    m_connection.readArrived();
    // Tested before each frame, since handling one may end the session or start a redirect, and
    // the frames left over must then not be read.
    while (m_state != State::Offline) {
        const std::optional<Flap> flap = m_connection.nextFrame();
        if (!flap)
            break;
        handleFlap(*flap);
    }
    // A broken stream ends the session once, unless a handled frame has already taken it offline.
    if (m_connection.broken() && m_state != State::Offline)
        fail(QString());
}

void IcqClient::handleFlap(const Flap& flap)
{
    switch (flap.channel) {
    case SignOn:
        // The server's hello: our own, with the BOS server's cookie when we have one.
        if (m_state == State::LoginServer)
            m_login.greetLoginServer();
        else if (m_state == State::BosServer)
            m_login.greetSessionServer();
        break;
    case SnacData:
        if (const std::optional<Snac> snac = Snac::Parse(flap.data))
            handleSnac(*snac);
        break;
    case SignOff: {
        if (m_state == State::LoginServer)
            break; // the login server closes after its answer
        Reader reader(flap.data);
        fail(SignOffText(TlvList::Read(reader)));
        break;
    }
    default:
        break;
    }
}

// The state picks the server, so while the login server is being read only m_login can match. A
// family without a route gives null, and handleSnac then ignores its ordinary commands.
IcqFamily* IcqClient::familyOf(uint16_t family) const
{
    const bool loginServer = m_state == State::LoginServer;
    for (const Route& route : m_routes)
        if (route.loginServer == loginServer && route.handler->family() == family)
            return route.handler;
    return nullptr;
}

void IcqClient::handleSnac(const Snac& snac)
{
    IcqFamily* const family = familyOf(snac.family);
    // The session's server refuses a command of any family alike; the login server's refusal
    // is its family's own answer.
    if (m_state != State::LoginServer && snac.subtype == 0x0001) {
        const uint16_t code = Reader(snac.data).u16();
        // The family gets the first look at a refusal, as it may know which request it concerns.
        // The general notice goes out only when there is no handler or the handler returns false.
        if (!family || !family->refused(snac, code))
            emit notice(QStringLiteral("Сервер не выполнил команду: %1.").arg(SnacErrorText(code)));
        return;
    }
    if (family)
        family->handle(snac);
}

// Runs before the state is Online. Contacts added earlier in the login were only listed, because
// add sends nothing until then; announceAll makes no such check and sends them here.
void IcqClient::finishLogin()
{
    m_buddies.announceAll();
    m_service.sendStatus(m_status);
    m_service.sendReady();
    // Online before the signal, so slots of loggedInEvent can already send.
    m_state = State::Online;
    emit loggedInEvent();
    // Asked again because a slot of loggedInEvent may have logged off.
    if (loggedIn())
        m_directory.fetchOfflineMessages();
}
