// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ContactsPage.h"

#include "organizer/ListFilters.h"
#include "organizer/PickListDialog.h"
#include "organizer/TContact.h"
#include "organizer/TPreViewPRN.h"
#include "platform/prompts/Prompter.h"
#include "shell/core/AppState.h"

#include <QAction>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

const QString ContactsPage::kAlphabet = QStringLiteral(" АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");

ContactsPage::ContactsPage(QWidget* parent)
    : ListPage(QStringLiteral("ContactsPage"), QStringLiteral("DBCntc"),
               QStringLiteral("StatusBarCont"), parent)
{
    connect(addListAction("InsCntctAction", QStringLiteral("Добавить"),
                          QStringLiteral("Добавить контакт"), "list-add"),
            &QAction::triggered, this, &ContactsPage::addContact);
    connect(addListAction("EditCntcAction", QStringLiteral("Редактировать"),
                          QStringLiteral("Редактировать контакт"), "document-edit"),
            &QAction::triggered, this, &ContactsPage::editContact);
    addListCommands({"DelCntcAction", QStringLiteral("Удалить контакт")},
                    {"SortCntcAction", QStringLiteral("Сортировать по текущей колонке")},
                    {"FindCntcAction", QStringLiteral("Поиск по текущей колонке")},
                    {"PrintCntcAction", QStringLiteral("Печать списка контактов")});
    connect(addListAction("FilterCntcAction", QStringLiteral("Фильтровать"),
                          QStringLiteral("Фильтровать"), "view-filter"),
            &QAction::triggered, this, &ContactsPage::chooseFilter);

    addFilterView(QStringLiteral("CntcFilterView"), QStringLiteral("Категория:"));
    m_letters = new QTabBar(this);
    m_letters->setObjectName(QStringLiteral("TabControlAY"));
    m_letters->setShape(QTabBar::RoundedNorth);
    m_letters->setExpanding(false);
    m_letters->setUsesScrollButtons(true);
    for (const QChar letter : kAlphabet)
        m_letters->addTab(QString(letter));
    content()->addWidget(m_letters);
    addGrid();
}

void ContactsPage::attach(AppState& state)
{
    m_state = &state;
    // The picker is made once and kept; a new main password needs its names read anew.
    if (!m_picker) {
        m_picker = new TCntcFilter(state, this);
    } else {
        m_picker->reload();
    }
    showTable(state.TableCntc,
              {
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
              },
              QString(), state.paths.ContactIndex, QStringLiteral("Контакты"));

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

TContact* ContactsPage::editor()
{
    // The dialog is made when first needed, so that the window comes up sooner.
    if (!m_editor && m_state) {
        m_preview = new TPreViewPRN(this);
        m_editor = new TContact(*m_state, m_picker, m_preview, this);
        connect(m_editor, &TContact::saved, this, &ContactsPage::applyFilter);
    }
    return m_editor;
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
    putFilter(ContactListFilter(m_state->CntcFilterCategory, m_state->CntcFilterLetter,
                                m_state->CntcFilterArchive),
              m_state->CntcFilterCategory);
}

void ContactsPage::chooseFilter()
{
    if (!m_state || !m_picker)
        return;
    Prompter::current().execDialog(*m_picker);
    // The filter is put in force however the picker was closed.
    applyFilter();
}

void ContactsPage::addContact()
{
    if (!m_state || !editor())
        return;
    m_state->AddingRecord = true;
    Prompter::current().execDialog(*editor());
    m_state->AddingRecord = false;
}

void ContactsPage::editContact()
{
    // Nothing to edit on an empty list.
    if (!m_state || !editor() || !m_state->TableCntc.isOpen() || m_state->TableCntc.recNo() == 0)
        return;
    m_state->AddingRecord = false;
    Prompter::current().execDialog(*editor());
}
