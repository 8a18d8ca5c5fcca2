// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailConnection.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The message as DATA sends it: lines ending in CR LF, a line that begins with "." gets one more,
// and the closing "." line.
QByteArray DotStuffed(const QByteArray& message);

// One message to send, and the server to send it through.
struct SmtpJob {
    QString host;
    quint16 port = 25;
    MailSecurity security = MailSecurity::StartTls;
    QString user; // no login when blank
    QString password;
    QString from;
    QStringList recipients;
    QByteArray message;
};

// An SMTP client (RFC 5321) over one mail connection: the greeting, EHLO (HELO when EHLO is
// refused), TLS from the start or by STARTTLS (required: a server that does not offer it is left
// before anything else is said) or none, as the account chooses; AUTH PLAIN or LOGIN when a user
// name is given and the server offers one of them (a server that offers neither is used as it is,
// a relay that takes mail from this computer), then RSET, MAIL FROM, RCPT TO, DATA, and QUIT, also
// after a refusal. A step the server does not take ends the exchange with its answer.
//
// Nothing waits: send() starts the exchange and returns; `done` is called once, from the event
// loop, with whether the server took the message, errorString() saying why not.
class SmtpClient : public QObject {
    Q_OBJECT
public:
    explicit SmtpClient(QObject* parent = nullptr);
    ~SmtpClient() override;

    MailConnection& connection() { return m_connection; }
    // TLS from the start on this port when the account does not say.
    static constexpr quint16 kImplicitTlsPort = 465;

    void send(const SmtpJob& job, std::function<void(bool sent)> done);
    bool isSending() const { return bool(m_done); }
    // Drops the connection at once: the exchange under way fails.
    void abort();

    const QString& errorString() const { return m_error; }

private:
    enum class Step {
        Greeting,
        Ehlo,
        Helo,
        StartTls,
        AuthPlain,
        AuthLogin,
        AuthUser,
        AuthPassword,
        Reset,
        MailFrom,
        Recipient,
        Data,
        Message,
        Quit,
    };

    // Sends a command (none when empty), and the answer goes to `step`.
    void command(const QByteArray& line, Step step);
    void onReadable();
    void onReply(int code, const QByteArray& text);
    void hello();
    void helloAnswered(int code, const QByteArray& text);
    void logIn();
    void sendMessage();
    bool expect(int code, int expected, const QByteArray& text, int alsoFine = -1);
    // Ends the exchange: QUIT first where the server has greeted and still listens.
    void finish(bool sent);
    void closed();

    MailConnection m_connection;
    SmtpJob m_job;
    std::function<void(bool)> m_done;
    QString m_error;
    Step m_step = Step::Greeting;
    bool m_awaiting = false;
    bool m_switching = false; // the handshake of STARTTLS under way
    bool m_greeted = false;   // past the greeting and hello: a failure says QUIT
    bool m_sent = false;
    int m_recipient = 0;
    QStringList m_extensions; // upper-cased EHLO lines
    QByteArray m_reply;       // the lines of a reply so far
};
