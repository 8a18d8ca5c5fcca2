// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailHeaderModel.h"
#include "mail/engine/MailMessage.h"
#include "mail/engine/MailboxSession.h"

#include <QObject>

#include <functional>

// The reading of the server copy of a mailbox, as the "E-Mail" page commands it: connecting
// (count, size and the listing of the headers into the header model), fetching one message,
// marking messages and having the server delete them, ending with or without the deletions.
// Each command starts the exchange and returns; the answers are taken as they come, one command
// at a time, and what the page shows (status line, progress, failures, the message) is told by
// signals. No widgets.
class MailReader : public QObject {
    Q_OBJECT
public:
    explicit MailReader(QObject* parent = nullptr);

    // Where the mailbox is, read at the moment a connection starts.
    void setAddress(std::function<MailboxAddress()> address) { m_address = std::move(address); }
    Pop3Client& pop() { return m_session.pop(); }
    MailHeaderModel& headers() { return m_headers; }

    void connectToServer();
    void disconnectFromServer();
    // Fetches the message of the row.
    void openMessage(int row);
    // Marks the messages of the rows, one after another.
    void markForDeletion(QList<int> rows);
    void purge();
    // Drops the connection at once.
    void abortConnection();
    // A listing or a marking ends after the message under way and the connection stays; any
    // other command drops the connection.
    void stopCommand();

    bool isConnected() const { return m_connected; }
    // A command is talking to the server.
    bool isBusy() const { return m_busy; }
    // The parts of the message last fetched.
    const QList<MailPart>& message() const { return m_message; }
    const QString& status() const { return m_status; }
    void setStatus(const QString& text);

signals:
    void statusChanged(const QString& text);
    void connectedChanged(bool connected);
    void busyChanged(bool busy);
    // A command has ended (the reader is no longer busy).
    void commandEnded();
    // What the server said when a command failed.
    void failed(const QString& reason);
    // The progress of a listing or a marking: of `total`, `done` so far, and its end.
    void progressStarted(int total);
    void progressMade(int done);
    void progressEnded();
    // The message shown goes when another is fetched, and the one fetched comes.
    void messageCleared();
    void messageFetched(const QList<MailPart>& parts);

private:
    void setBusy(bool busy);
    void setConnected(bool connected);
    // After a command failed: the reason told (none when the user stopped it), and the reader
    // disconnected when the connection is gone.
    void reportFailure();
    void startConnecting();
    void connected(bool ok);
    void counted(int count);
    void loadHeaders(int count);
    void fetched(bool ok, const QList<MailPart>& parts, const QString& remembered);
    void markNext(const QList<int>& rows, int done);

    std::function<MailboxAddress()> m_address;
    MailboxSession m_session;
    MailHeaderModel m_headers;
    QString m_status;
    bool m_connected = false;
    bool m_busy = false;
    bool m_marking = false;
    bool m_stopMarking = false;
    QList<MailPart> m_message;
};
