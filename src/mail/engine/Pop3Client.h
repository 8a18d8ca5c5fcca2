// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailConnection.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>
#include <memory>

// A POP3 client (RFC 1939) over one mail connection: the greeting, USER and PASS, STAT, LIST,
// TOP n 0, RETR n, DELE n, RSET and QUIT. The connection is TLS from the start, or switches to TLS
// with STLS (RFC 2595) before the user name goes out, or stays plain, as the account chooses. A
// message or answer longer than the connection's longest message is refused and skipped: the
// session goes on with the next command.
//
// Nothing waits: each operation sends its commands and returns, and its `done` is called once,
// from the event loop (never from inside the call), when the server has answered or the
// connection failed; errorString() then says why it failed. The answers awaited are kept in the
// order the commands went out, so commands can be sent ahead of the answers (the header listing
// does, where the server offers it), and the answers to commands nobody waits for any longer (a
// listing that was stopped) are read and dropped before those of the next command.
class Pop3Client : public QObject {
    Q_OBJECT
public:
    explicit Pop3Client(QObject* parent = nullptr);
    ~Pop3Client() override;

    MailConnection& connection() { return m_connection; }
    // TLS from the start on this port when the account does not say.
    static constexpr quint16 kImplicitTlsPort = 995;
    bool isConnected() const { return m_connection.isOpen(); }

    using Done = std::function<void(bool ok)>;
    // Connects and logs in; on failure the connection is closed.
    void connectAndLogin(const QString& host, quint16 port, MailSecurity security,
                         const QString& user, const QString& password, Done done);
    // The number of messages, or -1.
    void stat(std::function<void(int count)> done);
    // The mailbox size in bytes from LIST (at most the largest qint64), or -1, also when a size
    // is no count of bytes; keeps the size of each message.
    void mailboxSize(std::function<void(qint64 size)> done);
    // The headers (TOP n 0) of messages 1..count in order, each with its size: from the last LIST,
    // else from LIST n (-1 when the server gives none). When the server offers PIPELINING (RFC
    // 2449) and the last LIST gave the size of each message, the TOP commands go out ahead of
    // their answers, so the listing does not wait a round trip per message. `row` is called as
    // each header comes; `done` at the end, false when a header could not be had.
    void listHeaders(int count,
                     std::function<void(int n, const QByteArray& header, qint64 size)> row,
                     Done done);
    // Ends a listing under way: no more headers are asked for, the answers on their way are
    // dropped as they come, and its `done` says false with no error of its own.
    void stopListing();
    bool isListing() const { return m_listing != nullptr; }
    // Message n, whole; a message the listing says is too large is not asked for at all.
    void retrieve(int n, std::function<void(bool ok, const QByteArray& message)> done);
    // Marks message n for deletion; the reply is read but not judged: `done` says whether the
    // connection is still there.
    void markForDeletion(int n, Done done);
    void reset(Done done);
    // QUIT, then close: the server deletes the marked messages.
    void quit(std::function<void()> done);
    // Closes at once; the operation under way fails.
    void abort();

    const QString& errorString() const { return m_error; }

private:
    // One answer awaited.
    struct Answer {
        enum State { Ok, Refused, TooLong, Lost };
        State state = Lost;
        QByteArray status; // the status line
        QByteArray body;   // a multi-line answer without its dot-stuffing and "." line
        QString error;     // why it is not Ok
    };
    using Handler = std::function<void(const Answer&)>;
    struct Awaited {
        bool multiLine = false;
        Handler handler;
    };
    struct Listing;

    // Sends a command; `handler` gets its answer (for a multi-line one, the lines up to ".").
    void command(const QByteArray& line, bool multiLine, Handler handler);
    void await(bool multiLine, Handler handler);
    void onReadable();
    void answer(const Answer& answer);
    // Every answer awaited is given up with the reason.
    void loseAll(const QString& error);
    // Calls `call` from the event loop, unless this client is gone by then.
    void later(std::function<void()> call);
    // Fails an operation: the reason kept, and `done(false)` from the event loop.
    void fail(const Answer& answer, const Done& done);

    void greeted(const Answer& answer);
    void switchToTls();
    void logIn();
    void loggedIn(bool ok);

    void askForMore();
    void headerCame(int n, const Answer& answer);
    void rowCame(int n, const QByteArray& header, qint64 size);
    void endListing(bool ok);

    MailConnection m_connection;
    QString m_error;
    QQueue<Awaited> m_awaited;
    bool m_inBody = false;
    bool m_bodyTooLong = false;
    QByteArray m_status;
    QByteArray m_body;
    bool m_reading = false;
    QHash<int, qint64> m_sizes;
    bool m_pipelining = false;

    // The login under way.
    MailSecurity m_security = MailSecurity::None;
    QByteArray m_user;
    QByteArray m_password;
    Done m_loginDone;
    bool m_switching = false; // the handshake of STLS under way
    int m_generation = 0;     // connections made, so that what is left of one ends with it

    std::shared_ptr<Listing> m_listing;
};
