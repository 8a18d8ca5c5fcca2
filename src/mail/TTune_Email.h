// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailAccounts.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;

// The "E-Mail" dialog: the mailboxes by address, the server settings of the one chosen, new,
// rename and delete, and the choice of the current mailbox. Made once at start; its boxes hold
// the account in force for the run (CurrentMailAccount), saved or not.
class TTune_Email : public QDialog {
    Q_OBJECT
public:
    TTune_Email(MailAccounts& accounts, int currentPosition, QWidget* parent = nullptr);

    // What the boxes show, with the selected position.
    MailAccount CurrentMailAccount() const;
    int currentPosition() const;

    QComboBox* addressList() const { return m_addresses; }
    QLineEdit* ownerBox() const { return m_owner; }
    QLineEdit* box(const QString& objectName) const;

    void loadMailbox(int position);
    bool save();
    void reload();
    void newAddress();
    void renameAddress();
    void deleteAddress();

private:
    void showError(const QString& text);
    void fill(const MailAccount& account);
    void clearServerBoxes();
    // Asks for an address; nothing when cancelled, blank or already listed (then said).
    std::optional<QString> askNewAddress(const QString& caption, const QString& shown);

    MailAccounts& m_accounts;
    QComboBox* m_addresses = nullptr;
    QLineEdit* m_owner = nullptr;
    QLineEdit* m_hostIn = nullptr;
    QLineEdit* m_portIn = nullptr;
    QLineEdit* m_userIn = nullptr;
    QLineEdit* m_passwordIn = nullptr;
    QLineEdit* m_hostOut = nullptr;
    QLineEdit* m_portOut = nullptr;
    QLineEdit* m_userOut = nullptr;
    QLineEdit* m_passwordOut = nullptr;
    QString m_filters;
};
