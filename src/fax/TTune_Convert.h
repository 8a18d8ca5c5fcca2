// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fax/engine/FaxConverter.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;

// The "Convert" dialog: how documents become fax pages (resolution, width, scaling,
// positioning, the text font and enhanced text), and the flags of the fax page shown. Made once
// at start: making it reads section FAX; the choices are in force at once; save writes them,
// undo puts back what they were when the dialog came up.
class TTune_Convert : public QDialog {
    Q_OBJECT
public:
    TTune_Convert(const QString& iniFile, QWidget* parent = nullptr);

    const FaxConvertOptions& options() const { return m_options; }
    bool enhancedText() const { return m_enhanced; }
    // The page flags of the fax shown: bit 0 high resolution, bit 1 high width, bit 2 length.
    void showPageFlags(int flags);

    QButtonGroup* resolution() const { return m_resolution; }
    QButtonGroup* width() const { return m_width; }
    QButtonGroup* scaling() const { return m_scaling; }
    QGroupBox* scalingGroup() const { return m_scalingGroup; }
    QCheckBox* enhancedTextBox() const { return m_enhancedBox; }
    QCheckBox* pageFlag(int bit) const { return m_flags[bit]; }

    bool save();
    void undo();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Choices {
        int resolution = 0, width = 0, scaling = 1, position = 1, font = 0;
        bool enhanced = true;
        bool flags[3] = {false, false, false};
    };
    Choices shown() const;
    void fill(const Choices& choices);
    void apply();

    QString m_iniFile;
    FaxConvertOptions m_options;
    bool m_enhanced = true;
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
    Choices m_remembered;
};
