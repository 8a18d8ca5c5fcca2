// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The message as DATA sends it: lines ending in CR LF, a line that begins with "." gets one more,
// and the closing "." line.
QByteArray DotStuffed(const QByteArray& message);

// An SMTP client (RFC 5321) over one mail connection: the greeting, EHLO (HELO when EHLO is
// refused), TLS from the start or by STARTTLS (required: a server that does not offer it is left
// before anything else is said) or none, as the account chooses; AUTH PLAIN or LOGIN, then RSET,
// MAIL FROM, RCPT TO, DATA per message, and QUIT.
class SmtpClient {
public:
    MailConnection& connection() { return m_connection; }

    bool connectAndGreet(const QString& host, quint16 port, MailSecurity security);
    // TLS from the start on this port when the account does not say.
    static constexpr quint16 kImplicitTlsPort = 465;
    // Logs in when the server offers PLAIN or LOGIN; a server that offers neither is used as it
    // is (a relay that takes mail from this computer).
    bool login(const QString& user, const QString& password);
    bool send(const QString& from, const QStringList& recipients, const QByteArray& message);
    void quit();

    const QString& errorString() const { return m_error; }

private:
    bool hello();
    // Sends a command (none when empty) and reads the reply; fails unless its code is `expected`
    // (or `alsoFine`).
    bool command(const QByteArray& line, int expected, QByteArray* text = nullptr,
                 int alsoFine = -1);
    bool readReply(int* code, QByteArray* text);

    MailConnection m_connection;
    QString m_error;
    QStringList m_extensions; // upper-cased EHLO lines
};
