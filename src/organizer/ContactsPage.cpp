// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ContactsPage.h"

#include "core/AppState.h"
#include "organizer/ListFilters.h"
#include "organizer/OrganizerState.h"
#include "organizer/PickListDialog.h"
#include "organizer/TContact.h"
#include "ui/prompts/Prompter.h"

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
            &QAction::triggered, this, &ListPage::addRecord);
    connect(addListAction("EditCntcAction", QStringLiteral("Редактировать"),
                          QStringLiteral("Редактировать контакт"), "document-edit"),
            &QAction::triggered, this, &ListPage::editRecord);
    addListCommands({"DelCntcAction", QStringLiteral("Удалить контакт")},
                    {"SortCntcAction", QStringLiteral("Сортировать по текущей колонке")},
                    {"FindCntcAction", QStringLiteral("Поиск по текущей колонке")},
                    {"PrintCntcAction", QStringLiteral("Печать списка контактов")});
    addExchangeCommands({"ImportCntcAction",
                         QStringLiteral("Импорт контактов из файла vCard (.vcf) телефона, "
                                        "адресной книги или почтовой программы"),
                         "ExportCntcAction",
                         QStringLiteral("Экспорт всех контактов в файл vCard (.vcf)"),
                         "ExportSelectedCntcAction"},
                        true);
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

void ContactsPage::attach(OrganizerState& state)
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
              QString(), state.app.paths.ContactIndex, QStringLiteral("Контакты"));
    attachExchange(state, ExchangeKind::Contacts);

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
        m_editor = new TContact(*m_state, m_picker, cardPreview(), this);
        adopt(m_editor);
    }
    return m_editor;
}

bool ContactsPage::offerNewContact(const QString& number, const QString& name)
{
    TContact* dialog = editor();
    if (!dialog || !m_state->TableCntc.isOpen())
        return false;
    const auto [first, surname] = SplitCallerName(name);
    dialog->addRecord({{QStringLiteral("PHONEHOME"), number.trimmed()},
                       {QStringLiteral("NAME"), first},
                       {QStringLiteral("SURNAME"), surname}});
    return true;
}

std::pair<QString, QString> ContactsPage::SplitCallerName(const QString& name)
{
    const QString simple = name.simplified();
    const qsizetype space = simple.indexOf(u' ');
    if (space < 0)
        return {simple, QString()};
    return {simple.left(space), simple.mid(space + 1)};
}

RecordDialog* ContactsPage::recordDialog()
{
    return editor();
}

QString ContactsPage::statusTitle() const
{
    return m_state->TableCntc.asString(QStringLiteral("NAME")) + u' ' +
           m_state->TableCntc.asString(QStringLiteral("SURNAME"));
}

void ContactsPage::chooseLetter(int tab)
{
    if (!m_state)
        return;
    const QString text = m_letters->tabText(tab);
    m_state->CntcFilterLetter = text.trimmed().isEmpty() ? QString() : text;
    applyFilter();
}

void ContactsPage::recordsImported(const ImportPlan&, const ImportOutcome&)
{
    // The category list may have grown.
    if (m_picker)
        m_picker->reload();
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
