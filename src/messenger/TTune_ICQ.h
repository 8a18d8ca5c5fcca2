// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingsDialog.h"

class IcqSettings;
class QLineEdit;

// The "ICQ" settings: number, password, login server and port, as the messenger's settings
// hold them for the run (the next login uses them, saved or not).
class TTune_ICQ : public SettingsDialog {
    Q_OBJECT
public:
    explicit TTune_ICQ(IcqSettings& settings, QWidget* parent = nullptr);

    QLineEdit* uinBox() const { return m_boxes[0]; }
    QLineEdit* passwordBox() const { return m_boxes[1]; }
    QLineEdit* serverBox() const { return m_boxes[2]; }
    QLineEdit* portBox() const { return m_boxes[3]; }

protected:
    void showValues() override;

private:
    IcqSettings& m_settings;
    QLineEdit* m_boxes[4] = {};
};
