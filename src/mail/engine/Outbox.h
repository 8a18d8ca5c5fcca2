// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Mail waiting to be sent, kept on disk so that nothing is lost to a failure, a restart or a
// power cut: each mail is a message file ("<id>.eml") and a small description beside it
// ("<id>.ini": the account to send from, the envelope, the attempts and when to try next). The
// description is written last, so only a whole mail is ever listed; a mail leaves the folder
// only once the server has taken it. A failed attempt is tried again after 1, 5, 15 and then
// every 60 minutes.
class Outbox {
public:
    struct Entry {
        QString id;
        QString account; // the address of the mailbox it is sent from
        QString from;
        QStringList to;
        int attempts = 0;
        QDateTime next;
        bool told = false; // the user has been told that it does not go
        QString lastError;
    };

    // Failed attempts after which the user is told, once.
    static constexpr int kAttemptsBeforeTelling = 4;

    explicit Outbox(QString folder);

    const QString& folder() const { return m_folder; }
    // Keeps a mail; its id, or nothing with the reason.
    std::optional<QString> add(const QByteArray& message, const QString& account,
                               const QString& from, const QStringList& to, QString* error);
    // Every whole mail, in the order they came.
    QList<Entry> entries() const;
    // Those whose time has come.
    QList<Entry> due(const QDateTime& now) const;
    QByteArray message(const QString& id) const;
    // The server has taken it: it goes.
    bool sent(const QString& id);
    // An attempt failed: the next is put off. True when the user is now to be told.
    bool failed(const QString& id, const QDateTime& now, const QString& why);
    // The wait after the given number of failed attempts.
    static int minutesAfter(int attempts);

private:
    QString path(const QString& id, const char* suffix) const;

    QString m_folder;
};
