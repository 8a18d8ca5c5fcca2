// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ContactsPage.h"

#include "organizer/ListFilters.h"
#include "organizer/PickListDialog.h"
#include "organizer/TContact.h"
#include "organizer/TPreViewPRN.h"
#include "platform/dbf/TableListModel.h"
#include "platform/prompts/Prompter.h"
#include "shell/core/AppState.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

const QString ContactsPage::kAlphabet = QStringLiteral(" АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");

namespace {

QAction* addPageAction(QToolBar* bar, const char* name, const QString& caption, const QString& hint,
                       const char* icon)
{
    QAction* action = bar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    // Enabled as the dialogs and list commands behind them arrive.
    action->setEnabled(false);
    return action;
}

} // namespace

ContactsPage::ContactsPage(QWidget* parent)
    : PageFrame(QStringLiteral("ContactsPage"), parent)
{
    QAction* add = addPageAction(toolBar(), "InsCntctAction", QStringLiteral("Добавить"),
                                 QStringLiteral("Добавить контакт"), "list-add");
    QAction* edit = addPageAction(toolBar(), "EditCntcAction", QStringLiteral("Редактировать"),
                                  QStringLiteral("Редактировать контакт"), "document-edit");
    add->setEnabled(true);
    edit->setEnabled(true);
    connect(add, &QAction::triggered, this, &ContactsPage::addContact);
    connect(edit, &QAction::triggered, this, &ContactsPage::editContact);
    addPageAction(toolBar(), "DelCntcAction", QStringLiteral("Удалить"), QStringLiteral("Удалить"),
                  "list-remove");
    addPageAction(toolBar(), "SortCntcAction", QStringLiteral("Сортировать"),
                  QStringLiteral("Сортировать"), "view-sort-ascending");
    addPageAction(toolBar(), "FindCntcAction", QStringLiteral("Искать"), QStringLiteral("Искать"),
                  "edit-find");
    addPageAction(toolBar(), "PrintCntcAction", QStringLiteral("Печать"), QStringLiteral("Печать"),
                  "document-print");
    QAction* filter = addPageAction(toolBar(), "FilterCntcAction", QStringLiteral("Фильтровать"),
                                    QStringLiteral("Фильтровать"), "view-filter");
    filter->setEnabled(true);
    connect(filter, &QAction::triggered, this, &ContactsPage::chooseFilter);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Категория:"), this));
    m_filterView = new QLineEdit(this);
    m_filterView->setObjectName(QStringLiteral("CntcFilterView"));
    m_filterView->setReadOnly(true);
    m_filterView->installEventFilter(this);
    filterRow->addWidget(m_filterView, 1);
    content()->addLayout(filterRow);

    m_letters = new QTabBar(this);
    m_letters->setObjectName(QStringLiteral("TabControlAY"));
    m_letters->setShape(QTabBar::RoundedNorth);
    m_letters->setExpanding(false);
    m_letters->setUsesScrollButtons(true);
    for (const QChar letter : kAlphabet)
        m_letters->addTab(QString(letter));
    content()->addWidget(m_letters);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBCntc"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_grid, &QTableView::doubleClicked, this, &ContactsPage::editContact);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    content()->addWidget(m_grid, 1);

    addStatusBar(QStringLiteral("StatusBarCont"),
                 PageStatusBar::CentredNumbers | PageStatusBar::WithGauge);
}

ContactsPage::~ContactsPage() = default;

void ContactsPage::attach(AppState& state)
{
    m_state = &state;
    // The picker is made once and kept; a new main password needs its names read anew.
    if (!m_picker) {
        m_picker = new TCntcFilter(state, this);
        m_preview = new TPreViewPRN(this);
        m_editor = new TContact(state, m_picker, m_preview, this);
        connect(m_editor, &TContact::saved, this, &ContactsPage::applyFilter);
    } else {
        m_picker->reload();
    }
    const QList<TableListModel::Column> columns = {
        {QStringLiteral("SURNAME"), QStringLiteral("Фамилия")},
        {QStringLiteral("NAME"), QStringLiteral("Имя")},
        {QStringLiteral("PATRONYMIC"), QStringLiteral("Отчество")},
        {QStringLiteral("DATEBEG"), QStringLiteral("Дата рождения")},
        {QStringLiteral("PHONEHOME"), QStringLiteral("Телефон")},
        {QStringLiteral("FAXHOME"), QStringLiteral("Факс")},
        {QStringLiteral("MOBILEHOME"), QStringLiteral("Мобильный")},
        {QStringLiteral("EMAILHOME"), QStringLiteral("E-Mail")},
        {QStringLiteral("URLHOME"), QStringLiteral("URL")},
        {QStringLiteral("ADRESSHOME"), QStringLiteral("Адрес домашний")},
        {QStringLiteral("FIRMA"), QStringLiteral("Предприятие")},
        {QStringLiteral("FAXWORK"), QStringLiteral("Факс")},
        {QStringLiteral("MOBILEWORK"), QStringLiteral("Сотовый")},
        {QStringLiteral("EMAILWORK"), QStringLiteral("E-Mail")},
        {QStringLiteral("URLWORK"), QStringLiteral("URL")},
        {QStringLiteral("PHONEWORK"), QStringLiteral("Телефон")},
        {QStringLiteral("ADRESSWORK"), QStringLiteral("Адрес рабочий")},
        {QStringLiteral("POSITION"), QStringLiteral("Должность")},
        {QStringLiteral("CATEGORY"), QStringLiteral("Категория")},
        {QStringLiteral("ARCHIVE"), QStringLiteral("Архив")},
    };
    delete m_model;
    m_model = new TableListModel(state.TableCntc, columns, this);
    m_grid->setModel(m_model);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ContactsPage::followGrid);

    // The tab whose text is the saved letter (the blank tab for all surnames).
    const QString letter =
        state.CntcFilterLetter.isEmpty() ? QStringLiteral(" ") : state.CntcFilterLetter;
    const qsizetype tab = kAlphabet.indexOf(letter);
    m_letters->blockSignals(true);
    m_letters->setCurrentIndex(tab >= 0 ? int(tab) : 0);
    m_letters->blockSignals(false);
    connect(m_letters, &QTabBar::currentChanged, this, &ContactsPage::chooseLetter,
            Qt::UniqueConnection);
    applyFilter();
}

void ContactsPage::chooseLetter(int tab)
{
    if (!m_state)
        return;
    const QString text = m_letters->tabText(tab);
    m_state->CntcFilterLetter = text.trimmed().isEmpty() ? QString() : text;
    applyFilter();
}

void ContactsPage::applyFilter()
{
    if (!m_state)
        return;
    const dbf::Filter filter = ContactListFilter(
        m_state->CntcFilterCategory, m_state->CntcFilterLetter, m_state->CntcFilterArchive);
    if (!filter.isEmpty()) {
        statusBar()->setPanel(2, QStringLiteral("Выборка.."));
        statusBar()->repaint();
    }
    if (m_state->TableCntc.isOpen())
        ApplyListFilter(m_state->TableCntc, filter);
    statusBar()->setPanel(2, QString());
    m_filterView->setText(m_state->CntcFilterCategory);
    if (m_model)
        m_model->refresh();
    showCurrentRecord();
}

void ContactsPage::showCurrentRecord()
{
    if (!m_model || !m_state)
        return;
    const int row = m_model->rowOf(m_state->TableCntc.recNo());
    if (row >= 0)
        m_grid->selectRow(row);
}

void ContactsPage::followGrid()
{
    if (!m_model || !m_state)
        return;
    const std::uint32_t recno = m_model->recnoAt(m_grid->currentIndex().row());
    if (recno != 0 && recno != m_state->TableCntc.recNo())
        m_state->TableCntc.setRecNo(recno);
}

void ContactsPage::chooseFilter()
{
    if (!m_state || !m_picker)
        return;
    Prompter::current().execDialog(*m_picker);
    // The filter is put in force however the picker was closed.
    applyFilter();
}

bool ContactsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filterView && event->type() == QEvent::MouseButtonRelease) {
        chooseFilter();
        return true;
    }
    return PageFrame::eventFilter(watched, event);
}

void ContactsPage::addContact()
{
    if (!m_state || !m_editor)
        return;
    m_state->AddingRecord = true;
    Prompter::current().execDialog(*m_editor);
    m_state->AddingRecord = false;
}

void ContactsPage::editContact()
{
    // Nothing to edit on an empty list.
    if (!m_state || !m_editor || !m_state->TableCntc.isOpen() || m_state->TableCntc.recNo() == 0)
        return;
    m_state->AddingRecord = false;
    Prompter::current().execDialog(*m_editor);
}
