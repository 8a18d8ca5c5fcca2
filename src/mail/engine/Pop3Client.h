// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailConnection.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// A POP3 client (RFC 1939) over one mail connection: the greeting, USER and PASS, STAT, LIST,
// TOP n 0, RETR n, DELE n, RSET and QUIT. The connection is TLS from the start, or switches to TLS
// with STLS (RFC 2595) before the user name goes out, or stays plain, as the account chooses. A
// message or answer longer than the connection's longest message is refused and skipped: the
// session goes on with the next command.
class Pop3Client {
public:
    MailConnection& connection() { return m_connection; }

    // Connects and logs in; on failure the connection is closed and errorString() says why.
    bool connectAndLogin(const QString& host, quint16 port, MailSecurity security,
                         const QString& user, const QString& password);
    // TLS from the start on this port when the account does not say.
    static constexpr quint16 kImplicitTlsPort = 995;
    bool isConnected() const { return m_connection.isOpen(); }

    // The number of messages, or -1.
    int stat();
    // The mailbox size in bytes from LIST (at most the largest qint64), or -1, also when a size
    // is no count of bytes; keeps the size of each message.
    qint64 mailboxSize();
    // The size of message n: from the last LIST, else from LIST n; -1 when the server gives none.
    qint64 messageSize(int n);
    bool top(int n, QByteArray* header);
    // Announces that the headers of messages first..last will be asked for in order: when the
    // server offers PIPELINING (RFC 2449) and the last LIST gave the size of each of them, the
    // TOP commands are then sent ahead of their answers, so the listing does not wait a round
    // trip per message. finishTops() ends it, reading what is still on its way.
    void expectTops(int first, int last);
    void finishTops();
    bool retrieve(int n, QByteArray* message);
    // Marks message n for deletion; the reply is read but not judged.
    void markForDeletion(int n);
    bool reset();
    // QUIT, then close: the server deletes the marked messages.
    void quit();

    const QString& errorString() const { return m_error; }

private:
    // Sends a command and reads its status line; false on "-ERR" (the connection stays open).
    bool command(const QByteArray& line, QByteArray* reply = nullptr);
    bool readStatus(QByteArray* reply);
    // Reads a multi-line answer up to its "." line, removing the dot-stuffing. An answer longer
    // than the longest message is read to its end and dropped, and the reading fails.
    bool readBody(QByteArray* body);
    // Switches to TLS with STLS; a server that does not take it is left before anything is sent.
    bool switchToTls();

    MailConnection m_connection;
    QString m_error;
    QHash<int, qint64> m_sizes;
    bool m_pipelining = false;
    int m_planFirst = 0;
    int m_planLast = -1;
    int m_sentUpTo = 0;   // the last TOP sent ahead
    int m_nextToRead = 0; // the TOP whose answer comes next
};
