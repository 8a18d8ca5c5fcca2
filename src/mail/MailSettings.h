// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"
#include "mail/MailAccounts.h"

#include <QStringList>

// The mailbox in force for the run: its position in mailcfg.dbf (-1 while there is none) and its
// values as the settings show them (servers, passwords, security choices, the largest message).
struct MailValues {
    int position = -1;
    MailAccount account;

    bool operator==(const MailValues&) const = default;
};

// What is in force before any mailbox is loaded: sample servers, no address.
MailAccount SampleMailAccount();

// The mail settings: the mailbox in force, read from the account table and the settings file
// and written back by save() through MailAccounts (the record at the position, the position as
// the current one, the security choices and the largest message). Reading, sending and the
// outbox take the account from here, saved or not.
//
// The list of mailboxes is the table's: a new, renamed or removed mailbox is written at once,
// and the mark follows it (a mailbox that was in force at the mark and is removed cannot come
// back: the mark is then what is in force after the removal).
class MailSettings : public SettingsAreaOf<MailValues> {
public:
    explicit MailSettings(const MailAccounts& accounts, QObject* parent = nullptr);

    MailAccounts& accounts() { return m_accounts; }
    // The address of every mailbox, in record order.
    const QStringList& addresses() const { return m_addresses; }

    // Reads the list and puts the mailbox at the position in force (the mark too); with a
    // position outside the list the first address is in force with the sample servers.
    bool read(int position, QString* error);
    // Puts the stored mailbox at the position in force, its mail folder settled; false, with
    // the reason, when it cannot be read (then nothing changed unless part of it was read).
    bool load(int position, QString* error);
    // The stored values of the mailbox in force again: what was edited and not saved is gone.
    bool reload(QString* error);
    // Whether the address is listed (the case does not count).
    bool lists(const QString& email) const;
    // A new mailbox with only its address, in force with the values in force before.
    bool append(const QString& email, QString* error);
    // A new address for the mailbox in force.
    bool rename(const QString& email, QString* error);
    // Removes the mailbox in force; its neighbour comes in force, or the sample when none is left.
    bool remove(QString* error);
    bool save(QString* error) override;

    // The mailbox of that address as it stands: the values in force for the one in force, the
    // stored record for any other.
    bool accountFor(const QString& address, MailAccount* account, QString* error);

private:
    // Puts the list and the values in force; changed() when either differs from before.
    void apply(const QStringList& addresses, const MailValues& values);
    // Puts the mailbox at the position in force, listed under its address.
    void putInForce(int position, const MailAccount& account);

    MailAccounts m_accounts;
    QStringList m_addresses;
};
