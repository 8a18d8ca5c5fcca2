// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/OrganizerModule.h"

#include "core/AppState.h"
#include "core/Background.h"
#include "core/Services.h"
#include "organizer/BirthdayReminder.h"
#include "organizer/ContactNumbers.h"
#include "organizer/ContactsPage.h"
#include "organizer/DiaryPage.h"
#include "organizer/NotebookPage.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickListDialog.h"
#include "organizer/Reminders.h"
#include "organizer/TFindDialog.h"
#include "organizer/TasksPage.h"
#include "platform/clock/Clock.h"
#include "ui/prompts/Prompter.h"

#include <QFile>
#include <QFutureWatcher>
#include <QToolButton>

namespace {

constexpr int kTopPage = 0; // "Секретарь"

// The contacts by number, and a new contact offered to the user on the contacts page.
class ContactService final : public ContactNumbers {
public:
    ContactService(AppState& app, const dbf::DbfTable* edited, ContactsPage* const& page)
        : ContactNumbers(app, edited)
        , m_page(page)
    {}

    bool OfferNewContact(const QString& number, const QString& name) override
    {
        return m_page && m_page->offerNewContact(number, name);
    }

private:
    ContactsPage* const& m_page; // the module's, made with the pages
};

} // namespace

OrganizerModule::OrganizerModule(AppState& app, Services& services)
    : m_state(app, services)
    , m_contactNumbers(std::make_unique<ContactService>(app, &m_state.TableCntc, m_contactsPage))
    , m_birthdays(std::make_unique<BirthdayReminder>(m_state))
{
    services.offer<ContactLookupService>(*m_contactNumbers);
    // Reminders are looked at every ten seconds, so each is announced within its minute.
    m_reminderTimer.setInterval(10000);
    QObject::connect(&m_reminderTimer, &QTimer::timeout, &m_reminderTimer,
                     [this] { reminderTick(); });
    // While the tables are re-enciphered the lists are out of reach; afterwards they are opened
    // again under the password in force, the new one or, after a failure, the one before.
    QObject::connect(&app, &AppState::rekeyStarted, &m_reminderTimer, [this] {
        ++m_rekeys; // a reopening under way is of no use any more
        for (ListPage* list : lists())
            list->setEnabled(false);
    });
    QObject::connect(&app, &AppState::rekeyFinished, &m_reminderTimer, [this] { reopenLists(); });
}

void OrganizerModule::reopenLists()
{
    // The tables are opened on the program's pool into table objects of the worker's own, with
    // their filters and the reminders, and the state's objects take them over here: the window
    // goes on meanwhile, and nothing here touches what the worker opens.
    struct Reopened {
        dbf::DbfTable contacts, tasks, events;
        OrganizerLists lists{contacts, tasks, events, {}};
    };
    auto reopened = std::make_shared<Reopened>();
    const int rekey = m_rekeys;
    auto* watcher = new QFutureWatcher<QString>(&m_reminderTimer);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_reminderTimer,
                     [this, watcher, reopened, rekey] {
                         watcher->deleteLater();
                         if (rekey != m_rekeys)
                             return;
                         m_state.TableCntc.swap(reopened->contacts);
                         m_state.TableTask.swap(reopened->tasks);
                         m_state.TableEvent.swap(reopened->events);
                         if (m_state.TableEvent.isOpen())
                             m_state.ReminderList = reopened->lists.reminders;
                         const QString error = watcher->result();
                         if (!error.isEmpty())
                             Prompter::current().inform(error, QStringLiteral("MyDvorlin"),
                                                        PromptIcon::Error, m_window);
                         if (m_diaryPage)
                             attachLists();
                         for (ListPage* list : lists())
                             list->setEnabled(true);
                     });
    watcher->setFuture(RunInBackground<QString>(
        [reopened, opening = OrganizerListsOpening(m_state)](QPromise<QString>& promise) {
            QString error;
            opening.open(reopened->lists, &error);
            promise.addResult(error);
        }));
}

OrganizerModule::~OrganizerModule()
{
    m_state.services.withdraw<ContactLookupService>(*m_contactNumbers);
}

QList<ListPage*> OrganizerModule::lists() const
{
    if (!m_diaryPage)
        return {};
    return {m_diaryPage, m_tasksPage, m_contactsPage};
}

QList<ModulePage> OrganizerModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_diaryPage = new DiaryPage(hosts(kTopPage));
    m_tasksPage = new TasksPage(hosts(kTopPage));
    m_contactsPage = new ContactsPage(hosts(kTopPage));
    m_notebookPage = new NotebookPage(hosts(kTopPage));
    // The diary's settings button opens the notification settings, wherever they live.
    m_diaryPage->settingsButton()->setEnabled(true);
    QObject::connect(m_diaryPage->settingsButton(), &QToolButton::clicked, m_diaryPage, [this] {
        m_state.services.get<NotificationService>().ShowNotificationSettings();
    });
    // One find dialog serves the three lists; it searches the one in front.
    m_findDialog = new TFindDialog(window);
    for (ListPage* list : lists())
        list->setFindDialog(m_findDialog);
    QObject::connect(m_findDialog, &TFindDialog::findRequested, m_findDialog, [this] {
        for (ListPage* list : lists()) {
            if (list->isVisible())
                list->findNext();
        }
    });
    return {{kTopPage, 0, QStringLiteral("Ежедневник"), m_diaryPage},
            {kTopPage, 1, QStringLiteral("Задачи"), m_tasksPage},
            {kTopPage, 2, QStringLiteral("Контакты"), m_contactsPage},
            {kTopPage, 3, QStringLiteral("Блокнот"), m_notebookPage}};
}

void OrganizerModule::attachLists()
{
    m_tasksPage->attach(m_state);
    m_diaryPage->attach(m_state, m_tasksPage->picker());
    m_contactsPage->attach(m_state);
}

void OrganizerModule::windowReady()
{
    // The contacts by number are read once the window is up, not before it: the first caller is
    // then named without waiting for the table.
    m_contactNumbers->rebuild();
}

QList<SequenceStep> OrganizerModule::startupSteps()
{
    return {
        // The reminder timer starts, the diary shows today, and the reminder list starts empty.
        {{3},
         [this](QStringList&) {
             m_reminderTimer.start();
             m_state.DiaryDay = Clock::current().today();
             m_state.ReminderList.clear();
         }},
        // The notebook's file name from the settings.
        {{4, 4},
         [this](QStringList&) {
             m_notebookPage->attach(m_state.app.paths.IniFile, m_state.app.paths.NotebookFile);
         }},
        // The list filters from the configuration table.
        {{6, 2},
         [this](QStringList& failures) {
             QString error;
             if (!ReadListFilters(m_state, &error))
                 failures << error;
         }},
        {{10},
         [this](QStringList& failures) {
             QString error;
             if (!OpenOrganizerTables(m_state, &error))
                 failures << error;
         }},
        // The lists: the diary on its day, the tasks, the contacts with their alphabet tabs.
        {{11},
         [this](QStringList&) {
             attachLists();
         }},
    };
}

QList<SequenceStep> OrganizerModule::closingSteps()
{
    return {
        // The notebook: pending changes saved, its file name remembered.
        {{2},
         [this](QStringList& failures) {
             m_notebookPage->closeDocument(&failures);
         }},
        {{3},
         [this](QStringList&) {
             m_reminderTimer.stop();
             ++m_rekeys; // nothing reopened is taken over any more
             dbf::CloseTable(m_state.TableEvent);
             dbf::CloseTable(m_state.TableTask);
             dbf::CloseTable(m_state.TableCntc);
         }},
        // The list filters into the configuration table.
        {{4},
         [this](QStringList& failures) {
             QString error;
             if (!WriteListFilters(m_state, &error))
                 failures << error;
         }},
        // The temporary sort indexes.
        {{5},
         [this](QStringList&) {
             const DataPaths& paths = m_state.app.paths;
             for (const QString& index : {paths.TaskIndex, paths.EventIndex, paths.ContactIndex})
                 QFile::remove(index);
         }},
    };
}

void OrganizerModule::reminderTick()
{
    AnnounceDueReminders(m_state, [this](const QString& entry) { showReminderEvent(entry); });
    m_birthdays->tick();
}

void OrganizerModule::showReminderEvent(const QString& entry)
{
    if (!m_diaryPage)
        return;
    // Looked up at the click: the table may have been packed or the event moved since.
    const std::optional<ReminderEvent> event = EventOfReminder(m_state.TableEvent, entry);
    m_state.services.get<WindowService>().ShowPage(m_diaryPage);
    m_diaryPage->selectEvent(event ? event->record : 0, event ? event->date : DayOfReminder(entry));
}
