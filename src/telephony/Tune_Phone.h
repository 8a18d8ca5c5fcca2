// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingsDialog.h"

#include <functional>
#include <optional>

class PhoneSettings;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The "Phone" dialog: the answering machine's longest message, the rings before it answers,
// whether a recording is heard on the sound card, and the forwarding of messages and faxes to
// the owner's mailbox, as the answering machine's settings hold them for the run.
class Tune_Phone : public SettingsDialog {
    Q_OBJECT
public:
    Tune_Phone(PhoneSettings& settings, QWidget* parent = nullptr);

    QLineEdit* maxLengthBox() const { return m_maxLength; }
    QLineEdit* ringsBox() const { return m_rings; }
    QCheckBox* monitorBox() const { return m_monitor; }
    // Forwarding to the owner's mailbox: the address, the mailbox sent from, what goes.
    QLineEdit* forwardAddressBox() const { return m_forwardAddress; }
    QComboBox* forwardAccountBox() const { return m_forwardAccount; }
    QCheckBox* forwardVoiceBox() const { return m_forwardVoice; }
    QCheckBox* forwardFaxBox() const { return m_forwardFax; }
    // Where the mailboxes one can send from come from (the mail settings).
    void setMailboxes(std::function<QStringList()> mailboxes)
    {
        m_mailboxes = std::move(mailboxes);
    }

protected:
    // A box that holds no number (or a message length that is not above zero) is said and the
    // dialog stays; saving then writes the keys before that box and no other.
    bool boxesUsable(Leaving how) override;
    void showValues() override;
    void showEvent(QShowEvent* event) override;

private:
    // The number in a box; nothing when it holds none.
    static std::optional<int> number(QLineEdit* box);
    // The message length in its box, when it is a whole number of seconds above zero.
    std::optional<int> length() const;
    void sayNotANumber(QLineEdit* box);
    void fillMailboxes(const QString& chosen);

    PhoneSettings& m_settings;
    QLineEdit* m_maxLength = nullptr;
    QLineEdit* m_rings = nullptr;
    QCheckBox* m_monitor = nullptr;
    QLineEdit* m_forwardAddress = nullptr;
    QComboBox* m_forwardAccount = nullptr;
    QCheckBox* m_forwardVoice = nullptr;
    QCheckBox* m_forwardFax = nullptr;
    std::function<QStringList()> m_mailboxes;
};
