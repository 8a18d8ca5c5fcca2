// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSslError>
#include <QString>

#include <memory>
#include <optional>

class QEventLoop;
class QSslSocket;
class QTimer;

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

// One connection to a mail server, read and written line by line on the user-interface thread.
// Each wait runs a local event loop, so the window repaints and takes input meanwhile; a server
// that sends nothing for the time-out is given up and the connection closed. Certificates are
// checked against the system's authorities; a certificate that fails is refused before anything
// is sent. Errors are Russian texts that never hold a password.
class MailConnection {
public:
    MailConnection();
    ~MailConnection();
    MailConnection(const MailConnection&) = delete;
    MailConnection& operator=(const MailConnection&) = delete;

    // 60 s unless set.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    bool open(const QString& host, quint16 port, bool implicitTls);
    // Fails, closing the connection, when the switch to TLS was required and the server does not
    // offer it; `offer` is the server's word for it (STLS, STARTTLS).
    bool refuseWithoutTls(const QString& offer);
    // The longest line and the longest message or answer this connection takes: a server that
    // sends more is refused rather than held in memory. 64 MB unless set.
    void setLongestMessage(qint64 bytes) { m_longestMessage = bytes; }
    qint64 longestMessage() const { return m_longestMessage; }
    bool isOpen() const;
    bool isEncrypted() const;
    // Starts TLS on the open connection and waits for the handshake.
    bool startTls();
    // Closes at once; a wait under way ends with an error.
    void abort();
    // Closes after the last exchange.
    void close();

    // One line without its CR LF.
    bool readLine(QByteArray* line);
    // The same, leaving the reason in `error` when it fails.
    bool readLine(QByteArray* line, QString* error);
    bool writeLine(const QByteArray& line);
    // Writes raw bytes (a message body) and waits until they have left.
    bool writeRaw(const QByteArray& bytes);

    const QString& errorString() const { return m_error; }
    // Sets the error (a protocol layer's own) and closes the connection.
    bool fail(const QString& error);
    // Ends a session that could not be set up: the connection's reason goes into an `error`
    // still empty, and the connection is closed. Returns false.
    bool giveUp(QString* error);

private:
    enum class Waiting { Connected, Line, Written, Encrypted };
    bool wait(Waiting what);
    bool isDone(Waiting what) const;
    bool hasLine() const;
    void take();
    void watch(QSslSocket* socket);
    void onSocketEvent();

    QPointer<QSslSocket> m_socket;
    QString m_host;
    QByteArray m_buffer;
    qsizetype m_readPos = 0;
    QString m_error;
    QList<QSslError> m_sslErrors;
    int m_timeoutMs = 60000;
    qint64 m_longestMessage = qint64(64) << 20;
    QEventLoop* m_loop = nullptr; // the wait under way
    Waiting m_waiting = Waiting::Line;
    bool m_failed = false;
    bool m_timedOut = false;
    std::unique_ptr<QTimer> m_timer;
    QElapsedTimer m_activity; // since the server last sent or took something
};
