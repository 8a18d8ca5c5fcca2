// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what POP3 and SMTP servers answer: the bytes are a server's replies, sent
// over a real TCP connection on 127.0.0.1 to the program's own clients, driven as the program
// drives them. POP3 through the mail page's mailbox session: greeting, STLS, USER and PASS, CAPA,
// STAT, LIST, the pipelined TOP listing with each message's header read, RETR of the first message
// with its parts, DELE, RSET or not, QUIT. SMTP through the sending of one mail from an account:
// greeting, EHLO or HELO, STARTTLS, AUTH PLAIN or LOGIN, RSET, MAIL, RCPT, DATA, QUIT.
//
// The first byte chooses: bit 0 SMTP instead of POP3; bit 1 the required switch to TLS instead
// of none; bits 2-3 the longest message the POP3 session holds (64 MB, 4 KB, 512 or 64 bytes), for
// SMTP bit 2 a login; bit 4 the POP3 session ends deleting the marked message; bit 5 the POP3
// listing is stopped after its first rows. The rest is split at NUL bytes into pieces the server
// sends one at a time.
//
// Everything runs on this thread: the clients work on their sockets' signals in an event loop
// run here until the session has ended, in which the server answers. The server sends its next
// piece only when the client has taken every byte and nothing else is under way (no event for one
// whole turn of the loop and the kernel's queues of both ends empty), and closes the connection
// when the pieces are used up, so no input waits for a timer.
#include "mail/MailAccounts.h"
#include "mail/engine/MailboxSession.h"
#include "mail/engine/SmtpClient.h"

#include "FuzzSupport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace {

// Bytes waiting in a socket's receive queue plus those not yet sent to the peer (sent ones are in
// the peer's queue at once on 127.0.0.1; their acknowledgement may come much later); 0 for a
// descriptor that is gone.
int Queued(int fd)
{
    if (fd < 0)
        return 0;
    int in = 0;
    int out = 0;
    if (ioctl(fd, FIONREAD, &in) != 0)
        in = 0;
    if (ioctl(fd, SIOCOUTQNSD, &out) != 0)
        out = 0;
    return in + out;
}

// Bytes waiting in a socket's receive queue; 0 for a descriptor that is gone. What the client has
// written and its kernel still holds back does not matter: the client does not wait for it.
int Received(int fd)
{
    int in = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &in) != 0)
        return 0;
    return in;
}

quint16 Port(const sockaddr_in& address)
{
    return ntohs(address.sin_port);
}

bool IsClientEnd(int fd, quint16 clientPort, quint16 serverPort)
{
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
           getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
           local.sin_family == AF_INET && peer.sin_family == AF_INET && Port(local) == clientPort &&
           Port(peer) == serverPort;
}

// The client's end of the connection, found among this process's descriptors by its ports:
// first next to the server's end (it was opened just before), then anywhere.
int ClientDescriptor(int serverFd, quint16 clientPort, quint16 serverPort)
{
    for (const int fd : {serverFd - 1, serverFd + 1, serverFd - 2})
        if (fd >= 0 && IsClientEnd(fd, clientPort, serverPort))
            return fd;
    for (int fd = 3; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) >= 0 && IsClientEnd(fd, clientPort, serverPort))
            return fd;
    return -1;
}

class ScriptedServer : public QObject {
public:
    ScriptedServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_kick.setSingleShot(true);
        m_kick.setInterval(0);
        QCoreApplication::instance()->installEventFilter(this);
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, this, [this] { idle(); });
    }

    quint16 port() const { return m_server.serverPort(); }

    void start(QList<QByteArray> pieces)
    {
        m_pieces = std::move(pieces);
        m_next = 0;
        m_armed = false;
        m_done = false;
    }

    void finish()
    {
        if (m_peer) {
            m_peer->disconnect(this);
            m_peer->abort();
            delete m_peer;
            m_peer = nullptr;
        }
        m_serverFd = -1;
        m_clientFd = -1;
        m_kick.stop();
        // Sockets the clients gave up on go now, not at the end of the run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool eventFilter(QObject* watched, QEvent*) override
    {
        if (watched != &m_kick)
            ++m_events;
        return false;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            if (m_peer) {
                // One connection per session: a second is refused.
                socket->abort();
                socket->deleteLater();
                continue;
            }
            m_peer = socket;
            // Each piece goes at once, not held back until the client acknowledges the last.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_serverFd = int(socket->socketDescriptor());
            m_clientFd = ClientDescriptor(m_serverFd, socket->peerPort(), socket->localPort());
            QObject::connect(socket, &QTcpSocket::readyRead, this, [socket] { socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { m_done = true; });
        }
    }

    bool quiet() const
    {
        return m_peer->bytesToWrite() == 0 && m_peer->bytesAvailable() == 0 &&
               Queued(m_serverFd) == 0 && Received(m_clientFd) == 0;
    }

    // The loop is about to wait: when a whole turn has gone by with nothing happening, the client
    // waits for the server.
    void idle()
    {
        if (!m_peer || m_done)
            return;
        if (m_armed && m_events == m_eventsWhenArmed && quiet()) {
            m_armed = false;
            feed();
            // Looked at again after the next turn, also when the piece was empty.
            m_kick.start();
            return;
        }
        m_armed = true;
        m_eventsWhenArmed = m_events;
        m_kick.start();
    }

    void feed()
    {
        if (m_next < m_pieces.size()) {
            m_peer->write(m_pieces.at(m_next++));
            return;
        }
        m_done = true;
        m_peer->disconnectFromHost();
    }

    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;
    int m_serverFd = -1;
    int m_clientFd = -1;
    QTimer m_kick;
    QList<QByteArray> m_pieces;
    qsizetype m_next = 0;
    quint64 m_events = 0;
    quint64 m_eventsWhenArmed = 0;
    bool m_armed = false;
    bool m_done = false;
};

// Only a fault of the harness would let a wait run this long.
constexpr int kSafetyTimeoutMs = 2000;

// Runs the event loop until `start` has called the function it is given, as the window's loop
// runs while a mail command is under way.
void RunUntilDone(const std::function<void(const std::function<void()>&)>& start)
{
    QEventLoop loop;
    bool done = false;
    start([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

void Pop3Session(quint16 port, std::uint8_t mode)
{
    static constexpr qint64 kLongest[] = {qint64(64) << 20, 4096, 512, 64};
    MailboxSession session;
    session.pop().connection().setTimeout(kSafetyTimeoutMs);
    const MailboxAddress address{QStringLiteral("127.0.0.1"),
                                 QString::number(port),
                                 (mode & 2) ? MailSecurity::StartTls : MailSecurity::None,
                                 QStringLiteral("owner"),
                                 QStringLiteral("секрет"),
                                 kLongest[(mode >> 2) & 3]};
    // The commands one after another, each once the one before has ended, as the page gives them.
    RunUntilDone([&](const std::function<void()>& finished) {
        const auto end = [&session, mode, finished] {
            if (mode & 16)
                session.endDeletingMarked(finished);
            else
                session.endKeepingAll([finished](bool) { finished(); });
        };
        session.open(address, [&session, mode, end, finished](bool opened) {
            if (!opened)
                return finished();
            session.count([&session, mode, end](int count) {
                session.size([&session, mode, end, count](qint64) {
                    if (count <= 0)
                        return end();
                    session.list(
                        count,
                        [&session, mode](const QList<ListedMessage>& rows) {
                            for (const ListedMessage& row : rows)
                                SafeAttachmentName(row.headers.subject);
                            // The stop button after the first rows: the answers still on their
                            // way are dropped, and the session goes on.
                            if (mode & 32)
                                session.stop();
                        },
                        [](int, int) {},
                        [&session, end](bool) {
                            session.fetch(1, [&session, end](bool, const QList<MailPart>&) {
                                session.markForDeletion(1, [end](bool) { end(); });
                            });
                        },
                        0);
                });
            });
        });
    });
}

void SmtpSession(quint16 port, std::uint8_t mode)
{
    MailAccount account;
    account.hostOut = QStringLiteral("127.0.0.1");
    account.portOut = QString::number(port);
    account.securityOut = (mode & 2) ? MailSecurity::StartTls : MailSecurity::None;
    if (mode & 4) {
        account.userOut = QStringLiteral("owner");
        account.passwordOut = QStringLiteral("секрет");
    }
    static const QByteArray message = "From: owner@example.org\r\nTo: friend@example.org\r\n"
                                      "Subject: test\r\n\r\nFirst line\r\n.\r\n..two dots\r\n";
    SmtpClient smtp;
    smtp.connection().setTimeout(kSafetyTimeoutMs);
    RunUntilDone([&](const std::function<void()>& finished) {
        SendThroughAccount(
            smtp, account, QStringLiteral("owner@example.org"),
            {QStringLiteral("friend@example.org"), QStringLiteral("other@example.org")}, message,
            [finished](bool, const QString&) { finished(); });
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzCoreApplication();
    QuietQtMessages();
    static ScriptedServer server;
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const QByteArray script(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    server.start(script.split('\0'));
    if (mode & 1)
        SmtpSession(server.port(), mode);
    else
        Pop3Session(server.port(), mode);
    server.finish();
    return 0;
}
