// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/PickListDialog.h"

#include "core/AppState.h"
#include "organizer/OrganizerState.h"
#include "organizer/OrganizerTables.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Offers the names of a stored list together with an archive choice, and writes both straight into
// filter fields held by reference, so those fields must outlive the dialog. Showing it clears
// FilterChosen and marks the values in force; select and all set the flag, store the choice and
// accept, while closing leaves the fields alone. New and delete change the stored list first and
// the shown one only on success. The two classes at the end bind the dialog to their own table and
// fields.
PickListDialog::PickListDialog(const QString& objectName, OrganizerState& state, PickList list,
                               QString& filterValue, int& archive, QWidget* parent)
    : QDialog(parent)
    , m_state(state)
    , m_list(std::move(list))
    , m_filterValue(filterValue)
    , m_archiveValue(archive)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Фильтр"));
    setModal(true);

    auto* toolbar = new QToolBar(this);
    const QList<QToolButton*> buttons =
        AddToolButtons(toolbar, {{"RzToolButton1", "dialog-ok-apply", "Выбрать"},
                                 {"RzToolButton2", "edit-select-all", "Все"},
                                 {"RzToolButton3", "list-add", "Новая"},
                                 {"RzToolButton4", "list-remove", "Удалить"},
                                 {"RzToolButton5", "window-close", "Закрыть"}});
    // The connections below go by position, so a button put in between would shift them.
    for (QToolButton* button : buttons)
        m_buttons << button;
    connect(m_buttons[0], &QToolButton::clicked, this, &PickListDialog::select);
    connect(m_buttons[1], &QToolButton::clicked, this, &PickListDialog::selectAll);
    connect(m_buttons[2], &QToolButton::clicked, this, &PickListDialog::addName);
    connect(m_buttons[3], &QToolButton::clicked, this, &PickListDialog::removeName);
    connect(m_buttons[4], &QToolButton::clicked, this, &QDialog::reject);

    auto* namesGroup = new QGroupBox(QStringLiteral("Категория"), this);
    m_names = new QListWidget(namesGroup);
    m_names->setObjectName(QStringLiteral("NamesList"));
    (new QVBoxLayout(namesGroup))->addWidget(m_names);
    connect(m_names, &QListWidget::itemDoubleClicked, this, &PickListDialog::select);

    auto* archiveGroup = new QGroupBox(QStringLiteral("Архив"), this);
    auto* archiveRow = new QHBoxLayout(archiveGroup);
    m_archive = new QButtonGroup(this);
    const QStringList choices = {QStringLiteral("Все"), QStringLiteral("Да"),
                                 QStringLiteral("Нет")};
    // The position is both the button id and the stored archive value: 0 all, 1 yes, 2 no.
    for (int i = 0; i < choices.size(); ++i) {
        auto* choice = new QRadioButton(choices.at(i), archiveGroup);
        m_archive->addButton(choice, i);
        archiveRow->addWidget(choice);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(namesGroup, 1);
    layout->addWidget(archiveGroup);
    resize(300, 380);
    reload();
}

// The password is handed over before the load because the main password can change while this
// dialog lives on. After a failed load the list is still cleared and refilled with whatever is in
// `names`.
void PickListDialog::reload()
{
    m_list.setPassword(m_state.app.MainPassword);
    QStringList names;
    QString error;
    if (!m_list.load(&names, &error))
        Prompter::current().inform(error, QStringLiteral("MyDvorlin"), PromptIcon::Error, this);
    m_names->clear();
    m_names->addItems(names);
}

// Runs the dialog on the list's own filter field, then undoes the effect there: with the filter at
// "Friends" and "Work" picked, the caller gets "Work" and the field returns to "Friends".
std::optional<QString> PickListDialog::pickValue()
{
    const QString listValue = m_filterValue;
    Prompter::current().execDialog(*this);
    std::optional<QString> chosen;
    if (m_state.FilterChosen)
        chosen = m_filterValue;
    m_filterValue = listValue;
    return chosen;
}

void PickListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reset at every showing, or a cancelled dialog would pass for the choice made the time
    // before.
    m_state.FilterChosen = false;
    // The entry of the category in force (the first when none is; none when it is not listed).
    m_names->setCurrentRow(-1);
    if (m_filterValue.trimmed().isEmpty()) {
        if (m_names->count() > 0)
            m_names->setCurrentRow(0);
    } else {
        const QList<QListWidgetItem*> found = m_names->findItems(m_filterValue, Qt::MatchExactly);
        if (!found.isEmpty())
            m_names->setCurrentItem(found.first());
    }
    // A stored value that no button has, such as 5, gives null here and checks nothing.
    if (QAbstractButton* choice = m_archive->button(m_archiveValue))
        choice->setChecked(true);
}

void PickListDialog::select()
{
    m_state.FilterChosen = true;
    // With no current entry the filter value stays as it was, yet the dialog still counts as
    // chosen.
    if (QListWidgetItem* item = m_names->currentItem())
        m_filterValue = item->text();
    // checkedId() is -1 when no button is checked; that is stored as 0, all.
    m_archiveValue = std::max(0, m_archive->checkedId());
    accept();
}

void PickListDialog::selectAll()
{
    m_state.FilterChosen = true;
    m_filterValue.clear();
    m_archiveValue = std::max(0, m_archive->checkedId());
    accept();
}

void PickListDialog::addName()
{
    const auto typed = Prompter::current().input(
        {QStringLiteral("Новая"), QStringLiteral("Папка"), {}, false, this});
    if (!typed || typed->trimmed().isEmpty())
        return;
    QStringList shown;
    for (int i = 0; i < m_names->count(); ++i)
        shown << m_names->item(i)->text();
    QString error;
    m_list.setPassword(m_state.app.MainPassword);
    switch (m_list.add(*typed, shown, &error)) {
    case PickList::AddResult::Duplicate:
        Prompter::current().inform(QStringLiteral("Уже есть в списке!"), windowTitle(),
                                   PromptIcon::Warning, this);
        return;
    case PickList::AddResult::Failed:
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return;
    case PickList::AddResult::Added:
        break;
    }
    auto* item = new QListWidgetItem(typed->trimmed());
    m_names->addItem(item);
    // Sorting moves the rows, so the new entry is selected by its pointer afterwards, not by a row
    // number.
    m_names->sortItems();
    m_names->setCurrentItem(item);
}

void PickListDialog::removeName()
{
    QListWidgetItem* item = m_names->currentItem();
    if (!item)
        return;
    QString error;
    m_list.setPassword(m_state.app.MainPassword);
    if (!m_list.remove(item->text(), &error)) {
        Prompter::current().inform(error, windowTitle(), PromptIcon::Error, this);
        return;
    }
    // Deleting a QListWidgetItem also takes it out of its widget, so the row goes only once the
    // stored name is gone.
    delete item;
}

TCntcFilter::TCntcFilter(OrganizerState& state, QWidget* parent)
    : PickListDialog(
          QStringLiteral("TCntcFilter"), state,
          PickList(state.app.paths.CategoryTable, CategoryTableLayout(), state.app.MainPassword),
          state.CntcFilterCategory, state.CntcFilterArchive, parent)
{}

// The filter fields are separate from those of the contacts, but FilterChosen is one flag for both
// pickers: read it before the other one opens.
TTaskFilter::TTaskFilter(OrganizerState& state, QWidget* parent)
    : PickListDialog(
          QStringLiteral("TTaskFilter"), state,
          PickList(state.app.paths.ProjectTable, ProjectTableLayout(), state.app.MainPassword),
          state.TaskFilterProject, state.TaskFilterArchive, parent)
{}
