// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingsDialog.h"

class LineService;
class ModemSettings;
class QButtonGroup;
class QComboBox;
class QLineEdit;

// The "Modem" dialog: the line device, its fax class and voice class, and the dial prefix, as
// the modem's settings hold them for the run.
class Tune_Modem : public SettingsDialog {
    Q_OBJECT
public:
    Tune_Modem(ModemSettings& settings, LineService& line, QWidget* parent = nullptr);

    QLineEdit* deviceBox() const { return m_device; }
    QComboBox* portBox() const { return m_port; }
    QButtonGroup* faxClass() const { return m_faxClass; }
    QButtonGroup* voiceClass() const { return m_voiceClass; }
    QLineEdit* dialPrefixBox() const { return m_prefix; }

    // "Select modem": the line's device selection, then its device and port shown.
    void selectModem();

protected:
    void showValues() override;

private:
    ModemSettings& m_settings;
    LineService& m_line;
    QLineEdit* m_device = nullptr;
    QComboBox* m_port = nullptr;
    QButtonGroup* m_faxClass = nullptr;
    QButtonGroup* m_voiceClass = nullptr;
    QLineEdit* m_prefix = nullptr;
};
