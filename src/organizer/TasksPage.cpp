// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/TasksPage.h"

#include "core/AppState.h"
#include "organizer/ListFilters.h"
#include "organizer/OrganizerState.h"
#include "organizer/PickListDialog.h"
#include "organizer/TTasks.h"
#include "ui/prompts/Prompter.h"

#include <QAction>

TasksPage::TasksPage(QWidget* parent)
    : ListPage(QStringLiteral("TasksPage"), QStringLiteral("DBTask"),
               QStringLiteral("StatusBarTask"), parent)
{
    connect(addListAction("InsTaskAction", QStringLiteral("Добавить"),
                          QStringLiteral("Добавить новую задачу"), "list-add"),
            &QAction::triggered, this, &ListPage::addRecord);
    connect(addListAction("EditTaskAction", QStringLiteral("Редактировать"),
                          QStringLiteral("Редактировать задачу"), "document-edit"),
            &QAction::triggered, this, &ListPage::editRecord);
    addListCommands({"DelTaskAction", QStringLiteral("Удалить задачу")},
                    {"SortTaskAction", QStringLiteral("Сортировать по текущей колонке")},
                    {"FindTaskAction", QStringLiteral("Найти по текущей колонке")},
                    {"PrintTaskAction", QStringLiteral("Печать списка задач")});
    addExchangeCommands(
        {"ImportTaskAction", QStringLiteral("Импорт задач из файла iCalendar (.ics)"),
         "ExportTaskAction", QStringLiteral("Экспорт всех задач в файл iCalendar (.ics)"),
         "ExportSelectedTaskAction"});
    connect(addListAction("FilterTaskAction", QStringLiteral("Фильтровать"),
                          QStringLiteral("Фильтровать"), "view-filter"),
            &QAction::triggered, this, &TasksPage::chooseFilter);
    addFilterView(QStringLiteral("TaskFilterView"), QStringLiteral("Проект:"));
    addGrid();
}

void TasksPage::attach(OrganizerState& state)
{
    m_state = &state;
    // The picker is made once and kept; a new main password needs its names read anew.
    if (!m_picker) {
        m_picker = new TTaskFilter(state, this);
    } else {
        m_picker->reload();
    }
    // The first title begins with a Latin T, as the column has always been titled.
    showTable(state.TableTask,
              {
                  {QStringLiteral("TEMA"), QStringLiteral("Tема")},
                  {QStringLiteral("PROJECT"), QStringLiteral("Проект")},
                  {QStringLiteral("DATEBEG"), QStringLiteral("Дата начала")},
                  {QStringLiteral("DATEEND"), QStringLiteral("Дата окончания")},
                  {QStringLiteral("IMPORTANT"), QStringLiteral("Важность")},
                  {QStringLiteral("PREPARE"), QStringLiteral("Готовность, %")},
                  {QStringLiteral("PLANTIME"), QStringLiteral("Планируемое время")},
                  {QStringLiteral("PLANMONEY"), QStringLiteral("Планируемые деньги")},
                  {QStringLiteral("FAKTTIME"), QStringLiteral("Фактическое время")},
                  {QStringLiteral("FAKTMONEY"), QStringLiteral("Фактические деньги")},
                  {QStringLiteral("FIRMA"), QStringLiteral("Организация")},
                  {QStringLiteral("PERSONA"), QStringLiteral("Персона")},
                  {QStringLiteral("ARCHIVE"), QStringLiteral("Архив")},
              },
              QStringLiteral("PREPARE"), state.app.paths.TaskIndex, QStringLiteral("Задачи"));
    attachExchange(state, ExchangeKind::Tasks);
    applyFilter();
}

TTasks* TasksPage::editor()
{
    // The dialog is made when first needed, so that the window comes up sooner.
    if (!m_editor && m_state) {
        m_editor = new TTasks(*m_state, m_picker, cardPreview(), this);
        adopt(m_editor);
    }
    return m_editor;
}

RecordDialog* TasksPage::recordDialog()
{
    return editor();
}

void TasksPage::recordsImported(const ImportPlan&, const ImportOutcome&)
{
    // The project list may have grown.
    if (m_picker)
        m_picker->reload();
    applyFilter();
}

void TasksPage::applyFilter()
{
    if (!m_state)
        return;
    putFilter(TaskListFilter(m_state->TaskFilterProject, m_state->TaskFilterArchive),
              m_state->TaskFilterProject);
}

void TasksPage::chooseFilter()
{
    if (!m_state || !m_picker)
        return;
    Prompter::current().execDialog(*m_picker);
    if (m_state->FilterChosen)
        applyFilter();
}
