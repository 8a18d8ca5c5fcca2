// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/Reminders.h"

#include <QDialog>
#include <QHash>

struct AppState;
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
class TEvent : public QDialog {
    Q_OBJECT
public:
    TEvent(AppState& state, PickListDialog* projectPicker, TPreViewPRN* preview,
           QWidget* parent = nullptr);

    // The text and date boxes (TEMA, PROJECT, CONTACT, PLACE, DATE) and the time boxes (TIME,
    // LONG, BEEP).
    QLineEdit* box(const QString& field) const { return m_boxes.value(field); }
    QTimeEdit* timeBox(const QString& field) const { return m_times.value(field); }
    QComboBox* priority() const { return m_priority; }
    QSpinBox* readiness() const { return m_readiness; }
    QPlainTextEdit* notes() const { return m_notes; }

    void save();
    void chooseProject();
    void showCard();
    CardContent cardContent() const;

signals:
    void saved();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    EventTimes shownTimes() const;
    bool write(QString* error);

    AppState& m_state;
    PickListDialog* m_picker = nullptr;
    TPreViewPRN* m_preview = nullptr;
    QHash<QString, QLineEdit*> m_boxes;
    QHash<QString, QTimeEdit*> m_times;
    QComboBox* m_priority = nullptr;
    QSpinBox* m_readiness = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    EventTimes m_before; // the event as the dialog found it, for its reminder
    bool m_filled = false;
};
