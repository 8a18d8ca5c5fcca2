// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailConnection.h"

#include <QString>
#include <QStringList>

#include <functional>

class AppState;

// One mailbox as the mail settings show it. The ports are texts, as typed.
struct MailAccount {
    QString email;
    QString owner;
    QString hostIn, portIn, userIn, passwordIn;
    QString hostOut, portOut, userOut, passwordOut;
    QString filters; // MAILFILTS, kept for the run
    // How each connection is secured. Kept in the settings file under the mailbox's address, so
    // that the table keeps the layout other programs read; a mailbox without a stored choice uses
    // TLS on 995 and 465 and the required switch to TLS on any other port.
    MailSecurity securityIn = MailSecurity::StartTls;
    MailSecurity securityOut = MailSecurity::StartTls;
    // The largest message held in memory, in megabytes: one setting for every mailbox.
    int longestMessageMb = 64;

    bool operator==(const MailAccount&) const = default;
};

class SmtpClient;

// Sends one message through the account's SMTP server: the connection secured as the account
// says, the login when an outgoing user name is set, the message; the connection is closed
// whatever happened. Returns at once; `done` is called from the event loop, with the reason when
// the message did not go.
void SendThroughAccount(SmtpClient& smtp, const MailAccount& account, const QString& from,
                        const QStringList& to, const QByteArray& message,
                        std::function<void(bool sent, const QString& error)> done);

// The smallest and the largest value the settings take for the largest message.
constexpr int kLongestMessageMbMin = 1;
constexpr int kLongestMessageMbMax = 1024;

// The mail account table "mailcfg.dbf": one record per mailbox, opened for each operation under
// the main password and closed at once. Positions count from 0 (record number - 1). The two
// passwords are written wrapped under the user's key; an old plain value is read as it is.
class MailAccounts {
public:
    explicit MailAccounts(AppState& app);

    // EMAIL of every record, trimmed, in record order.
    bool addresses(QStringList* list, QString* error);
    // Reads the mailbox at the position, trimmed. With `settle`, a blank PATHMAIL is set to the
    // MAIL folder (and the record written) and the MAIL folder is made when missing. The account
    // is filled also when this fails (a password that cannot be unwrapped reads as blank).
    bool load(int position, bool settle, MailAccount* account, QString* error);
    // Writes EMAIL, NMAIL and the eight server values as they stand into the record at the
    // position (PATHMAIL and MAILFILTS stay), and makes the position the current one. Also
    // writes the two security choices and the largest message into the settings file.
    bool save(int position, const MailAccount& account, QString* error);
    // Appends a mailbox with only its address.
    bool append(const QString& email, QString* error);
    bool rename(int position, const QString& email, QString* error);
    // Deletes the record and packs the table.
    bool remove(int position, QString* error);

private:
    void readAdditions(MailAccount* account) const;
    bool writeAdditions(const MailAccount& account, QString* error) const;
    // Moves the security choices kept under one address to another (none: forgets them).
    bool moveAdditions(const QString& from, const QString& to, QString* error);
    bool open(QString* error);
    bool goTo(int position, QString* error);
    void close();

    AppState& m_app;
};
