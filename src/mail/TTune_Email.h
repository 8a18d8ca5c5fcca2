// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailAccounts.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QSpinBox;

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
    // "SecurityIn", "SecurityOut": SSL/TLS, STARTTLS, Без шифрования, in MailSecurity's order.
    QComboBox* securityBox(const QString& objectName) const;
    QSpinBox* longestMessageBox() const { return m_longestMessage; }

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
    // A choice of security puts the port that goes with it into a port box still at a standard
    // port of another choice.
    void suggestPort(QComboBox* security, QLineEdit* port, quint16 implicitTlsPort,
                     const QStringList& plainPorts);
    // Saving a password to go without encryption is confirmed first.
    bool confirmPlainPasswords();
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
    QComboBox* m_securityIn = nullptr;
    QComboBox* m_securityOut = nullptr;
    QSpinBox* m_longestMessage = nullptr;
    QString m_filters;
};
