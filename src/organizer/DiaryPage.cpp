// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/DiaryPage.h"

#include "organizer/EditBoxes.h"

#include "core/AppState.h"
#include "organizer/BirthdayStrip.h"
#include "organizer/ListFilters.h"
#include "organizer/OrganizerState.h"
#include "organizer/PickListDialog.h"
#include "organizer/Reminders.h"
#include "organizer/TEvent.h"
#include "platform/clock/Clock.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

DiaryPage::DiaryPage(QWidget* parent)
    : ListPage(QStringLiteral("DiaryPage"), QStringLiteral("DBEvent"),
               QStringLiteral("StatusBarEvent"), parent)
{
    connect(addListAction("InsEventAction", QStringLiteral("Добавить"),
                          QStringLiteral("Создать новое событие"), "list-add"),
            &QAction::triggered, this, &ListPage::addRecord);
    connect(addListAction("EditEventAction", QStringLiteral("Редактировать"),
                          QStringLiteral("Редактировать событие"), "document-edit"),
            &QAction::triggered, this, &ListPage::editRecord);
    addListCommands(
        {"DelEventAction", QStringLiteral("Удалить событие")},
        {"SortEventAction", QStringLiteral("Сортировать список событий по текущей колонке")},
        {"FindEventAction", QStringLiteral("Найти в текущей колонке")},
        {"PrintEventAction", QStringLiteral("Печать списка событий")});
    addExchangeCommands(
        {"ImportEventAction", QStringLiteral("Импорт событий из файла iCalendar (.ics) календаря"),
         "ExportEventAction", QStringLiteral("Экспорт всех событий в файл iCalendar (.ics)"),
         "ExportSelectedEventAction"});
    m_calendar = new QDateEdit(this);
    m_calendar->setObjectName(QStringLiteral("Calendar1"));
    m_calendar->setCalendarPopup(true);
    m_calendar->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    SelectPartOnClick(m_calendar);
    toolBar()->addWidget(m_calendar);
    m_settings = addSettingsButton(QStringLiteral("ToolButtonTuneEvent"),
                                   QStringLiteral("Настройка оповещения"));
    m_birthdays = new BirthdayStrip(this);
    content()->addWidget(m_birthdays);
    addGrid();
}

void DiaryPage::attach(OrganizerState& state, PickListDialog* projectPicker)
{
    m_state = &state;
    m_picker = projectPicker;
    showTable(state.TableEvent,
              {
                  {QStringLiteral("TIME"), QStringLiteral("Время")},
                  {QStringLiteral("TEMA"), QStringLiteral("Тема")},
                  {QStringLiteral("PROJECT"), QStringLiteral("Проект")},
                  {QStringLiteral("CONTACT"), QStringLiteral("Контакт")},
                  {QStringLiteral("PLACE"), QStringLiteral("Место")},
                  {QStringLiteral("LONG"), QStringLiteral("Продолжительность")},
                  {QStringLiteral("BEEP"), QStringLiteral("Оповещение")},
                  {QStringLiteral("IMPORTANT"), QStringLiteral("Важность")},
                  {QStringLiteral("PREPARE"), QStringLiteral("Готовность")},
              },
              QStringLiteral("PREPARE"), state.app.paths.EventIndex, QStringLiteral("Ежедневник"));
    attachExchange(state, ExchangeKind::Events);
    // The drop-down calendar marks the days with birthdays of the month it shows.
    connect(m_calendar->calendarWidget(), &QCalendarWidget::currentPageChanged, this,
            &DiaryPage::markBirthdays, Qt::UniqueConnection);
    m_calendar->blockSignals(true);
    m_calendar->setDate(state.DiaryDay);
    m_calendar->blockSignals(false);
    connect(m_calendar, &QDateEdit::dateChanged, this, &DiaryPage::filterEventsByDay,
            Qt::UniqueConnection);
    filterEventsByDay();
}

TEvent* DiaryPage::editor()
{
    // The dialog is made when first needed, so that the window comes up sooner.
    if (!m_editor && m_state) {
        m_editor = new TEvent(*m_state, m_picker, cardPreview(), this);
        adopt(m_editor);
    }
    return m_editor;
}

RecordDialog* DiaryPage::recordDialog()
{
    return editor();
}

void DiaryPage::recordSaved()
{
    putFilter(EventDayFilter(m_state->DiaryDay), {});
}

void DiaryPage::filterEventsByDay()
{
    if (!m_state)
        return;
    m_state->DiaryDay = m_calendar->date();
    // Unlike the other lists, the diary always has a filter, so "Выборка.." always shows.
    putFilter(EventDayFilter(m_state->DiaryDay), {});
    showBirthdays();
}

void DiaryPage::showBirthdays()
{
    if (!m_state)
        return;
    m_birthdays->showDay(m_state->TableCntc, m_state->DiaryDay);
    markBirthdays();
}

void DiaryPage::markBirthdays()
{
    if (m_state)
        m_birthdays->markMonth(m_state->TableCntc, *m_calendar->calendarWidget());
}

void DiaryPage::showEvent(QShowEvent* event)
{
    ListPage::showEvent(event);
    // The contacts may have changed while another page was in front.
    showBirthdays();
}

void DiaryPage::recordsImported(const ImportPlan& plan, const ImportOutcome& outcome)
{
    if (!m_state)
        return;
    const QDateTime now = Clock::current().now();
    for (const int index : outcome.addedItems) {
        const RecordValues& values = plan.items.at(index).values;
        EventTimes event;
        event.date = DayOfNumber(values.value(QStringLiteral("DATE")).toLongLong());
        event.time = values.value(QStringLiteral("TIME")).toString();
        event.lead = values.value(QStringLiteral("BEEP")).toString();
        event.subject = values.value(QStringLiteral("TEMA")).toString();
        const QString entry = DueReminderEntry(event, now);
        if (!entry.isEmpty())
            m_state->ReminderList << entry;
    }
    if (m_picker)
        m_picker->reload();
    putFilter(EventDayFilter(m_state->DiaryDay), {});
}

void DiaryPage::selectEvent(std::uint32_t record, const QDate& day)
{
    if (!m_state)
        return;
    // A day chosen in the calendar filters the list as the user's choice does.
    if (day.isValid() && m_calendar->date() != day)
        m_calendar->setDate(day);
    dbf::DbfTable& events = m_state->TableEvent;
    if (record == 0 || !events.isOpen())
        return;
    QByteArray stored;
    if (!events.readRecord(record, &stored) || !events.isVisibleRecord(stored))
        return;
    if (events.setRecNo(record))
        refreshList();
}

void DiaryPage::recordDeleting()
{
    // A deleted event is not announced: its pending reminder goes with it.
    const QString entry = ReminderEntryOf(EventTimesOf(m_state->TableEvent));
    m_state->ReminderList.removeOne(entry);
}

void DiaryPage::aboutToStore(dbf::DbfTable& table)
{
    m_before = EventTimesOf(table);
}

void DiaryPage::stored(dbf::DbfTable& table)
{
    if (m_state)
        ReminderFollowsStoredEvent(m_state->ReminderList, table, m_before, false);
}
