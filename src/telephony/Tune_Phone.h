// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class LineService;
class QCheckBox;
class QComboBox;
class QLineEdit;
class Tune_Modem;

// The "Phone" dialog: the answering machine's longest message, the rings before it answers and
// whether a recording is heard on the sound card. Made once at start, after the Modem dialog:
// making it reads section PHONE (and the messages folder and the last number) and applies the
// values to the line.
class Tune_Phone : public QDialog {
    Q_OBJECT
public:
    Tune_Phone(const QString& iniFile, const QString& messagesFolder, LineService& line,
               const Tune_Modem& modem, QWidget* parent = nullptr);

    // The folder recorded messages go to, with its closing "/".
    const QString& messagesFolder() const { return m_messagesFolder; }
    // The telephone number shown last (for the telephone page).
    const QString& lastNumber() const { return m_lastNumber; }

    // The values in force for the run (applied as the boxes change while a line device is
    // named): the longest message in seconds, and whether a recording is heard on the sound card.
    int maxMessageSeconds() const { return m_maxMessageSeconds; }
    bool monitorRecording() const { return m_monitorRecording; }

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

    // Writes the section and closes; a box that holds no number (or a message length that is
    // not above zero) is said, the keys before it stay written and the dialog stays open.
    bool save();
    void cancelChanges();
    // Closes with the values shown for this run, unless the message length cannot be used.
    bool closeKeeping();
    // What was wrong with the stored settings when they were read (a message length that
    // could not be used and gave way to the default); empty when nothing was.
    const QString& startupWarning() const { return m_startupWarning; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The number in a box; nothing when it holds none.
    std::optional<int> number(QLineEdit* box);
    // The message length in its box, when it is a whole number of seconds above zero.
    std::optional<int> length();
    void sayNotANumber(QLineEdit* box);
    void applyLength(bool sayWhy);
    void applyRings(bool sayWhy);

    QString m_iniFile;
    LineService& m_line;
    const Tune_Modem& m_modem;
    QString m_messagesFolder;
    QString m_lastNumber;
    QString m_startupWarning;
    int m_maxMessageSeconds = 30;
    bool m_monitorRecording = true;
    QLineEdit* m_maxLength = nullptr;
    QLineEdit* m_rings = nullptr;
    QCheckBox* m_monitor = nullptr;
    QLineEdit* m_forwardAddress = nullptr;
    QComboBox* m_forwardAccount = nullptr;
    QCheckBox* m_forwardVoice = nullptr;
    QCheckBox* m_forwardFax = nullptr;
    std::function<QStringList()> m_mailboxes;
    void fillMailboxes(const QString& chosen);
    bool saveForwarding();
    struct Shown {
        QString maxLength;
        QString rings;
        bool monitor = true;
        QString forwardAddress, forwardAccount;
        bool forwardVoice = false, forwardFax = false;
    } m_shown;
};
