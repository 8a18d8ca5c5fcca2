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

    // The text and date boxes (TEMA, PROJECT, CONTACT, PLACE, DATE) and the time boxes (TIME,
    // LONG, BEEP).
    QLineEdit* box(const QString& field) const { return m_boxes.value(field); }
    QTimeEdit* timeBox(const QString& field) const { return m_times.value(field); }
    QComboBox* priority() const { return m_priority; }
    QSpinBox* readiness() const { return m_readiness; }
    QPlainTextEdit* notes() const { return m_notes; }

    void chooseProject();
    // The card of what the dialog shows (saved or not).
    CardContent cardContent() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fill() override;
    bool writeFields(dbf::DbfTable& table) override;
    void stored(bool added) override;

private:
    EventTimes shownTimes() const;

    PickListDialog* m_picker = nullptr;
    QHash<QString, QLineEdit*> m_boxes;
    QHash<QString, QTimeEdit*> m_times;
    QComboBox* m_priority = nullptr;
    QSpinBox* m_readiness = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    EventTimes m_before; // the event as the dialog found it, for its reminder
};
