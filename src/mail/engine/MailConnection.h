// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QTimer>

#include <optional>

class QSslSocket;

// How a mail connection is secured, as the account's settings choose it:
// - Tls: TLS from the first byte (POP3 on 995, SMTP on 465);
// - StartTls: plain until the switch (STLS, STARTTLS), which is required: when the server does not
//   offer it or the switch fails, the connection is closed before any user name or password;
// - None: no encryption at all, chosen by the user for a server that has none.
enum class MailSecurity { Tls, StartTls, None };

// "SSL/TLS", "STARTTLS", "Без шифрования": the names the settings show, in the order above.
QString MailSecurityName(MailSecurity security);
// The word the settings file keeps, and back; an unknown word gives nothing.
QString MailSecurityKey(MailSecurity security);
std::optional<MailSecurity> MailSecurityFromKey(const QString& key);
// The port a settings box holds ("110", " 995 "); nothing, with the reason, when the text is no
// port number.
std::optional<quint16> ParseMailPort(const QString& text, QString* error);
// What an account without a stored choice uses: TLS on the port that is TLS from the start
// (`implicitTlsPort`), else the switch, required.
MailSecurity DefaultMailSecurity(quint16 port, quint16 implicitTlsPort);

// One connection to a mail server, line by line, driven by its socket's signals: nothing here
// waits. `ready()` says that the connection (or the switch to TLS) is made, `readable()` that
// lines may be waiting for takeLine(), `failed()` that the connection is gone, errorString()
// saying why. While the protocol above awaits something (setAwaiting), a server that sends and
// takes nothing for the time-out is given up and the connection closed. Certificates are checked
// against the system's authorities; a certificate that fails is refused before anything is sent.
// Errors are Russian texts that never hold a password.
class MailConnection : public QObject {
    Q_OBJECT
public:
    explicit MailConnection(QObject* parent = nullptr);
    ~MailConnection() override;

    // 60 s unless set.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Starts connecting: ready() once connected (and encrypted, with `implicitTls`), else failed().
    void open(const QString& host, quint16 port, bool implicitTls);
    // Fails, closing the connection, when the switch to TLS was required and the server does not
    // offer it; `offer` is the server's word for it (STLS, STARTTLS).
    void refuseWithoutTls(const QString& offer);
    // The longest line and the longest message or answer this connection takes: a server that
    // sends more is refused rather than held in memory. 64 MB unless set.
    void setLongestMessage(qint64 bytes) { m_longestMessage = bytes; }
    qint64 longestMessage() const { return m_longestMessage; }
    bool isOpen() const;
    bool isEncrypted() const;
    // Starts TLS on the open connection: ready() once the handshake is done, else failed(). What
    // the server sent in plain text before is dropped.
    void startTls();
    // Whether the protocol awaits an answer: the server's silence counts only then.
    void setAwaiting(bool awaiting);
    // Closes at once, with no signal.
    void abort();
    // Closes after the last exchange.
    void close();

    // Takes one whole line, without its CR LF; false while none has come.
    bool takeLine(QByteArray* line);
    // Queues bytes for the server; false (nothing sent) when the connection is closed.
    bool write(const QByteArray& bytes);

    const QString& errorString() const { return m_error; }
    // Sets the error (a protocol layer's own), closes the connection and says failed().
    void fail(const QString& error);

signals:
    void ready();
    void readable();
    void failed();

private:
    void watch(QSslSocket* socket);
    void take();
    void onReadyRead();
    void onEncrypted();
    void onSocketError(QSslSocket* socket);
    void onTimer();
    void updateTimer();
    bool awaiting() const { return m_connecting || m_handshaking || m_awaitingAnswer; }

    QPointer<QSslSocket> m_socket;
    QString m_host;
    QByteArray m_buffer;
    qsizetype m_readPos = 0;
    QString m_error;
    QList<QSslError> m_sslErrors;
    int m_timeoutMs = 60000;
    qint64 m_longestMessage = qint64(64) << 20;
    bool m_implicitTls = false;
    bool m_connecting = false;
    bool m_handshaking = false;
    bool m_awaitingAnswer = false;
    QTimer m_timer;
    QElapsedTimer m_activity; // since the server last sent or took something
};
