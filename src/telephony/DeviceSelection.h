// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telephony/engine/SipAccounts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class SecretStore;

// "Device Selection": the line devices (the SIP accounts and "Direct IP"), each account's
// settings, and how the line in use stands. OK keeps the accounts in the settings file and
// chooses the device marked in the list.
class DeviceSelection : public QDialog {
    Q_OBJECT
public:
    DeviceSelection(const QString& iniFile, SecretStore& secrets, const QString& selected,
                    const QString& lineState, QWidget* parent = nullptr);

    QString chosenDevice() const;

    QListWidget* deviceList() const { return m_list; }
    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* registrarBox() const { return m_registrar; }
    QLineEdit* userBox() const { return m_user; }
    QLineEdit* displayNameBox() const { return m_displayName; }
    QLineEdit* passwordBox() const { return m_password; }
    QSpinBox* portBox() const { return m_port; }
    QLabel* lineStateLabel() const { return m_state; }

    void addAccount();
    void removeAccount();
    void showLineState(const QString& state);

    void accept() override;

private:
    void showDevice(int row);
    void storeField();
    bool isDirect(int row) const { return row == m_accounts.size(); }

    QString m_iniFile;
    SecretStore& m_secrets;
    QList<SipAccount> m_accounts;
    SipAccount m_direct;
    bool m_showing = false;

    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_registrar = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_displayName = nullptr;
    QLineEdit* m_password = nullptr;
    QSpinBox* m_port = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_state = nullptr;
};
