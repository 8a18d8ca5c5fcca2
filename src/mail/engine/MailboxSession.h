// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailMessage.h"
#include "mail/engine/Pop3Client.h"

#include <QElapsedTimer>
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
// the deletions. It holds no widgets and never waits: each command returns at once and calls its
// `done` from the event loop when the server has answered, one command at a time. `stop()` ends
// the command under way; it then fails with `stopped()` set and no message of its own.
class MailboxSession {
public:
    Pop3Client& pop() { return m_pop; }
    bool isOpen() const { return m_pop.isConnected(); }

    // Connects and logs in; false with the reason, the connection closed.
    void open(const MailboxAddress& address, std::function<void(bool ok)> done);
    // The number of messages and the mailbox size in bytes; -1 when the server gives none.
    void count(std::function<void(int count)> done);
    void size(std::function<void(qint64 size)> done);
    // The headers of messages 1..count in order. `batch` gets the rows listed since the last
    // batch once `batchMs` milliseconds have gone by and at the end, `progress` then says which
    // message comes next. False when the server failed or stop() was called; the rows listed
    // before stay delivered.
    void list(int count, std::function<void(const QList<ListedMessage>&)> batch,
              std::function<void(int next, int count)> progress, std::function<void(bool ok)> done,
              int batchMs = 40);
    // Fetches and reads message n.
    void fetch(int n, std::function<void(bool ok, const QList<MailPart>& parts)> done);
    // Marks message n for deletion; false when the connection went.
    void markForDeletion(int n, std::function<void(bool ok)> done);
    // Ends the session keeping every message: RSET (answers whether the server took it), QUIT.
    void endKeepingAll(std::function<void(bool reset)> done);
    // Ends the session: QUIT, and the server deletes what was marked.
    void endDeletingMarked(std::function<void()> done);

    // A listing ends after the headers already asked for, whose answers are read and dropped, and
    // the connection stays; any other command drops the connection at once.
    void stop();
    // Drops the connection at once, whatever is under way (closing the program).
    void abort()
    {
        m_stopped = true;
        m_pop.abort();
    }
    bool stopped() const { return m_stopped; }
    const QString& errorString() const { return m_error; }

private:
    // A command starts unstopped with no reason of its own.
    void start();

    Pop3Client m_pop;
    QString m_error;
    bool m_stopped = false;
    QList<ListedMessage> m_pending; // rows of the listing not yet given
    QElapsedTimer m_shown;          // since the last batch
};
