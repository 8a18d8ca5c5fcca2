// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingsDialog.h"

class ConvertSettings;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;

// The "Convert" dialog: how documents become fax pages (resolution, width, scaling,
// positioning, the text font and enhanced text), and the flags of the fax page shown, as the
// conversion settings hold them for the run.
class TTune_Convert : public SettingsDialog {
    Q_OBJECT
public:
    TTune_Convert(ConvertSettings& settings, QWidget* parent = nullptr);

    QButtonGroup* resolution() const { return m_resolution; }
    QButtonGroup* width() const { return m_width; }
    QButtonGroup* scaling() const { return m_scaling; }
    QGroupBox* scalingGroup() const { return m_scalingGroup; }
    QCheckBox* enhancedTextBox() const { return m_enhancedBox; }
    QCheckBox* pageFlag(int bit) const { return m_flags[bit]; }

protected:
    void showValues() override;

private:
    ConvertSettings& m_settings;
    QButtonGroup* m_resolution = nullptr;
    QButtonGroup* m_width = nullptr;
    QButtonGroup* m_scaling = nullptr;
    QButtonGroup* m_position = nullptr;
    QButtonGroup* m_font = nullptr;
    QGroupBox* m_scalingGroup = nullptr;
    QGroupBox* m_fontGroup = nullptr;
    QCheckBox* m_enhancedBox = nullptr;
    QPushButton* m_enhancedFont = nullptr;
    QCheckBox* m_flags[3] = {};
};
