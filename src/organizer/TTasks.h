// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/RecordDialog.h"
#include <QHash>

struct OrganizerState;
struct CardContent;
class PickListDialog;
class TPreViewPRN;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

// The task dialog ("Задача"): every field of a task. It fills its boxes once per opening (from
// the current task, or nearly empty for a new one) and writes them back on save.
class TTasks : public RecordDialog {
    Q_OBJECT
public:
    TTasks(OrganizerState& state, PickListDialog* projectPicker, TPreViewPRN* preview,
           QWidget* parent = nullptr);

    QComboBox* priority() const { return m_priority; }
    QSpinBox* readiness() const { return m_readiness; }
    QRadioButton* archiveYes() const { return m_archiveYes; }
    QPlainTextEdit* notes() const { return m_notes; }

    // The card of what the dialog shows (saved or not).
    CardContent cardContent() const override;

protected:
    void fill() override;
    bool writeFields(dbf::DbfTable& table) override;

private:
    QComboBox* m_priority = nullptr;
    QSpinBox* m_readiness = nullptr;
    QRadioButton* m_archiveYes = nullptr;
    QRadioButton* m_archiveNo = nullptr;
    QPlainTextEdit* m_notes = nullptr;
};
