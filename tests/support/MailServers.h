// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// A free TCP port on 127.0.0.1, as far as one can tell before using it.
int FreeTcpPort();
// Waits (running the event loop) until a server process listens on the port; false when it ended
// or the time ran out.
bool WaitForPort(int port, QProcess& process, int timeoutMs);

// Servers started as root run as "nobody": dovecot refuses to serve mail as root, postfix to
// deliver as root, icecast and tinyproxy to run as root at all.
uid_t NobodyUid();
gid_t NogroupGid();
void GiveToNobody(const QString& path);
// Lets the servers' own users walk into a folder of the test's.
void OpenFolder(const QString& path);

// A certificate authority of the test's own, made with openssl: a server certificate it signed
// for localhost and 127.0.0.1, and a self-signed one ("rogue") that no authority vouches for.
class TestCertificates {
public:
    bool make(const QString& folder, QString* error);
    // Adds the authority to the default TLS configuration of this process, as an authority the
    // system trusts would be.
    void trustAuthority() const;

    QString caFile, serverCert, serverKey, rogueCert, rogueKey;
};

// Dovecot serving POP3 on 127.0.0.1 from a maildir the test fills, one user "owner" with the
// password "secret"; its authentication socket also serves the SMTP server's logins. Run as root,
// the mail is owned by "nobody".
class DovecotServer {
public:
    struct Options {
        QString cert, key;       // TLS (STLS on the POP3 port) when both are set
        int implicitTlsPort = 0; // a POP3S listener (995 for the client's own rule)
    };

    DovecotServer();
    ~DovecotServer();

    bool start(const Options& options, QString* error);
    void stop();

    int port() const { return m_port; }
    QString folder() const { return m_dir.path(); }
    QString maildirBase() const { return m_dir.path(); } // the maildir is its "Maildir/"
    QString authSocket() const;
    QString log() const;

    // Puts a message into the mailbox as delivered mail; messages are listed in this order.
    void addMessage(const QByteArray& message);
    // Every message in the mailbox, oldest first.
    QList<QByteArray> messages() const;
    // Waits (running the event loop) until the mailbox holds `count` messages.
    bool waitForMessages(int count, int timeoutMs) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    int m_added = 0;
};

// Postfix on 127.0.0.1 delivering mail for the domain "test" into a dovecot maildir: the users
// "owner", "friend" and "hidden" all land in that one mailbox (each copy says whom it was for in
// its Delivered-To line); other users are refused. Logins go through dovecot; relaying elsewhere
// needs one.
class PostfixServer {
public:
    struct Options {
        QString cert, key;       // STARTTLS when both are set
        int implicitTlsPort = 0; // an SMTPS listener (465 for the client's own rule)
    };

    PostfixServer();
    ~PostfixServer();

    // A second start after stop() listens on the same port, with the same queue.
    bool start(const DovecotServer& dovecot, const Options& options, QString* error);
    void stop();

    int port() const { return m_port; }
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
