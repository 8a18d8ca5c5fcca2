// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailAccounts.h"
#include "ui/SettingsDialog.h"

#include <optional>

class MailSettings;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The "E-Mail" dialog: the mailboxes by address, the server settings of the one chosen, new,
// rename and delete, and the choice of the current mailbox. It edits the mail settings, whose
// mailbox is in force for the run (reading and sending use it), saved or not.
class TTune_Email : public SettingsDialog {
    Q_OBJECT
public:
    TTune_Email(MailSettings& settings, QWidget* parent = nullptr);
    // Over settings of its own, read from the table with the mailbox at the position in force.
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
    void reload();
    void newAddress();
    void renameAddress();
    void deleteAddress();

protected:
    bool boxesUsable(Leaving how) override;
    void showValues() override;

private:
    void showError(const QString& text);
    // Shows the reason when an operation of the settings failed.
    void check(bool ok, const QString& error);
    // A choice of security puts the port that goes with it into a port box still at a standard
    // port of another choice.
    void suggestPort(QComboBox* security, QLineEdit* port, quint16 implicitTlsPort,
                     const QStringList& plainPorts);
    // Saving a password to go without encryption is confirmed first.
    bool confirmPlainPasswords();
    // Asks for an address; nothing when cancelled, blank or already listed (then said).
    std::optional<QString> askNewAddress(const QString& caption, const QString& shown);

    MailSettings& m_settings;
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
};
