// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/ListPage.h"
#include "organizer/Reminders.h"

class BirthdayStrip;
struct OrganizerState;
class PickListDialog;
class QDateEdit;
class QToolButton;
class TEvent;

// The "Ежедневник" page: the events of the day chosen in Calendar1, listed in DBEvent over
// TableEvent, with the event dialog and the button of the reminder settings.
class DiaryPage : public ListPage {
    Q_OBJECT
public:
    explicit DiaryPage(QWidget* parent = nullptr);

    // Connects the page to the shared state once the tables are open; the project picker is
    // the task list's.
    void attach(OrganizerState& state, PickListDialog* projectPicker);

    // Shows only the events of the day chosen in the calendar.
    void filterEventsByDay();
    // The diary on the day with the event of the record current (a reminder's notice clicked);
    // the day alone when the record is 0 or no longer one of that day.
    void selectEvent(std::uint32_t record, const QDate& day);

    QDateEdit* calendar() const { return m_calendar; }
    QToolButton* settingsButton() const { return m_settings; }
    // The birthdays of the day shown, from the contacts.
    BirthdayStrip* birthdays() const { return m_birthdays; }
    // Shows the birthdays of the day anew (the contacts may have changed).
    void showBirthdays();
    // The event dialog, made when first needed.
    TEvent* editor();

protected:
    RecordDialog* recordDialog() override;
    void recordSaved() override;
    void filterViewClicked() override {}
    void recordDeleting() override;
    // An edit in place of the time, lead time or subject moves the event's reminder too.
    void aboutToStore(dbf::DbfTable& table) override;
    void stored(dbf::DbfTable& table) override;
    // Imported events get their reminders, and the project list may have grown.
    void recordsImported(const ImportPlan& plan, const ImportOutcome& outcome) override;
    void showEvent(QShowEvent* event) override;

private:
    // Marks the days with birthdays in the month the drop-down calendar shows.
    void markBirthdays();

    OrganizerState* m_state = nullptr;
    QDateEdit* m_calendar = nullptr;
    QToolButton* m_settings = nullptr;
    TEvent* m_editor = nullptr;
    PickListDialog* m_picker = nullptr;
    BirthdayStrip* m_birthdays = nullptr;
    EventTimes m_before; // of the record an edit in place changes
};
