// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "organizer/OrganizerState.h"

#include <QTimer>

#include <memory>

class BirthdayReminder;
class ContactsPage;
class DiaryPage;
class ListPage;
class NotebookPage;
class TasksPage;
class TFindDialog;

// The organizer: the diary with its reminders, the tasks, the contacts and the notebook under
// "Секретарь".
class ContactNumbers;

class OrganizerModule : public Module {
public:
    OrganizerModule(AppState& app, Services& services);
    ~OrganizerModule() override;

    OrganizerState& state() { return m_state; }

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    void windowReady() override;
    QList<SequenceStep> closingSteps() override;

    // The reminder timer's tick (every ten seconds): announces the reminders due now.
    void reminderTick();

private:
    void attachLists();
    // After a re-key: the lists' tables opened again under the password in force.
    void reopenLists();
    // The diary in front on the event a reminder entry stands for.
    void showReminderEvent(const QString& entry);
    QList<ListPage*> lists() const;

    OrganizerState m_state;
    // Who a telephone number belongs to, for the telephone's caller display.
    std::unique_ptr<ContactNumbers> m_contactNumbers;
    // The contacts' birthdays told on the morning of their day.
    std::unique_ptr<BirthdayReminder> m_birthdays;
    QTimer m_reminderTimer;
    int m_rekeys = 0; // re-keys begun, and closings: a reopening of an earlier one is dropped
    QWidget* m_window = nullptr;
    DiaryPage* m_diaryPage = nullptr;
    TasksPage* m_tasksPage = nullptr;
    ContactsPage* m_contactsPage = nullptr;
    NotebookPage* m_notebookPage = nullptr;
    TFindDialog* m_findDialog = nullptr;
};
