// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingsDialog.h"

class FaxSettings;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

// The "Fax" dialog: the station identifier, header line, init strings, dial attempts and retry
// wait of sending, and the init string and name style of reception, as the fax settings hold
// them for the run.
class TTune_Fax : public SettingsDialog {
    Q_OBJECT
public:
    TTune_Fax(FaxSettings& settings, QWidget* parent = nullptr);

    QLineEdit* stationIdBox() const { return m_stationId; }
    QLineEdit* headerBox() const { return m_header; }
    QLineEdit* dialAttemptsBox() const { return m_attempts; }
    QLineEdit* retryWaitBox() const { return m_retryWait; }
    QButtonGroup* nameStyle() const { return m_nameStyle; }

protected:
    void showValues() override;

private:
    FaxSettings& m_settings;
    QLineEdit* m_stationId = nullptr;
    QLineEdit* m_modemInit = nullptr;
    QLineEdit* m_connectedInit = nullptr;
    QLineEdit* m_header = nullptr;
    QLineEdit* m_attempts = nullptr;
    QLineEdit* m_retryWait = nullptr;
    QCheckBox* m_enhancedText = nullptr;
    QLineEdit* m_receiveInit = nullptr;
    QButtonGroup* m_nameStyle = nullptr;
};
