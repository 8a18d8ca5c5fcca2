// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/Reminders.h"

#include "organizer/RecordDialog.h"
#include <QHash>

struct OrganizerState;
struct CardContent;
class PickListDialog;
class TPreViewPRN;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimeEdit;

// The event dialog ("Событие"): one event of the diary. It fills its boxes once per opening,
// writes them back on save and keeps the reminder list in step with what was saved.
class TEvent : public RecordDialog {
    Q_OBJECT
public:
    TEvent(OrganizerState& state, PickListDialog* projectPicker, TPreViewPRN* preview,
           QWidget* parent = nullptr);

    // The time boxes (TIME, LONG, BEEP); the text and date boxes are box().
    QTimeEdit* timeBox(const QString& field) const { return m_times.value(field); }
    QComboBox* priority() const { return m_priority; }
    QSpinBox* readiness() const { return m_readiness; }
    QPlainTextEdit* notes() const { return m_notes; }

    // The card of what the dialog shows (saved or not).
    CardContent cardContent() const override;

protected:
    void fill() override;
    bool writeFields(dbf::DbfTable& table) override;
    void stored(bool added) override;

private:
    EventTimes shownTimes() const;

    QHash<QString, QTimeEdit*> m_times;
    QComboBox* m_priority = nullptr;
    QSpinBox* m_readiness = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    EventTimes m_before; // the event as the dialog found it, for its reminder
};
