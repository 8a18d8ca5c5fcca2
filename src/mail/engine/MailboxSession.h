// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailMessage.h"
#include "mail/engine/Pop3Client.h"

#include <QList>
#include <QString>

#include <functional>

// Where and how the mailbox is reached, as the account's settings give it.
struct MailboxAddress {
    QString host;
    QString port; // as typed
    MailSecurity security = MailSecurity::StartTls;
    QString user;
    QString password;
    qint64 longestMessage = qint64(64) << 20;
};

// One message of the listing: its number on the server, its headers and its size.
struct ListedMessage {
    int number = 0;
    MailHeaders headers;
    qint64 size = 0;
};

// A session with the server copy of a mailbox over POP3, as the mail page drives it: connect and
// log in, count, list the headers, fetch one message, mark messages, and end with or without
// the deletions. It holds no widgets: the page gives it a function for each batch of rows and
// one that lets the window take input meanwhile. `stop()` ends a command that waits, at once;
// the command then fails with `stopped()` set and no message of its own.
class MailboxSession {
public:
    Pop3Client& pop() { return m_pop; }
    bool isOpen() const { return m_pop.isConnected(); }

    // Connects and logs in; false with the reason, the connection closed.
    bool open(const MailboxAddress& address);
    // The number of messages and the mailbox size in bytes; -1 when the server gives none.
    int count();
    qint64 size();
    // The headers of messages 1..count in order. `batch` gets the rows listed so far every
    // `batchMs` milliseconds and at the end; `serve` is called every few milliseconds (the window
    // takes input there). False when the server failed or stop() was called; the rows listed
    // before stay delivered.
    bool list(int count, const std::function<void(const QList<ListedMessage>&)>& batch,
              const std::function<void(int done, int count)>& progress,
              const std::function<void()>& serve, int batchMs = 40, int serveMs = 10);
    // Fetches and reads message n.
    bool fetch(int n, QList<MailPart>* parts);
    // Marks message n for deletion; false when the connection went.
    bool markForDeletion(int n);
    // Ends the session keeping every message: RSET (answers whether the server took it), QUIT.
    bool endKeepingAll();
    // Ends the session: QUIT, and the server deletes what was marked.
    void endDeletingMarked();

    void stop();
    bool stopped() const { return m_stopped; }
    // A new command of the page's own (marking a selection) starts unstopped.
    void clearStop() { m_stopped = false; }
    const QString& errorString() const { return m_error; }

private:
    Pop3Client m_pop;
    QString m_error;
    bool m_stopped = false;
};
