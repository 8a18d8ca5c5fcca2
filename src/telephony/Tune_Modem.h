// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class LineService;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;

// The "Modem" dialog: the line device, its fax class and voice class, and the dial prefix.
// Made once at start: making it reads section MODEM of the settings file and puts the device
// in force on the line. Its controls are the live settings the telephony pages read.
class Tune_Modem : public QDialog {
    Q_OBJECT
public:
    Tune_Modem(const QString& iniFile, LineService& line, QWidget* parent = nullptr);

    // A line device is named: every telephony command needs one.
    bool ModemConfigured() const;

    QString deviceName() const;
    QString dialPrefix() const;
    // The fax class as the fax engine counts it: 1 automatic, 2 class 1, 3 class 2, 4 class 2.0.
    int faxClassNumber() const;
    bool voiceWanted() const; // "Voice Class" is "Yes"

    QLineEdit* deviceBox() const { return m_device; }
    QComboBox* portBox() const { return m_port; }
    QButtonGroup* faxClass() const { return m_faxClass; }
    QButtonGroup* voiceClass() const { return m_voiceClass; }
    QLineEdit* dialPrefixBox() const { return m_prefix; }

    // "Select modem": the line's device selection, then its device and port shown.
    void selectModem();
    // Writes the section and closes; false, with the reason shown, when the file cannot be written.
    bool save();
    // Puts back what the dialog showed when it came up, applies it again, and closes.
    void cancelChanges();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyVoice();

    QString m_iniFile;
    LineService& m_line;
    QLineEdit* m_device = nullptr;
    QComboBox* m_port = nullptr;
    QButtonGroup* m_faxClass = nullptr;
    QButtonGroup* m_voiceClass = nullptr;
    QLineEdit* m_prefix = nullptr;
    struct Shown {
        QString device;
        int port = -1;
        int faxClass = 0;
        int voiceClass = 1;
        QString prefix;
    } m_shown;
};
