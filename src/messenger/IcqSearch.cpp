// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/IcqSearch.h"

#include "messenger/IcqDirectory.h"
#include "messenger/IcqPage.h"
#include "messenger/IcqStatus.h"
#include "messenger/engine/IcqCodes.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kSearch = QStringLiteral("Search");

QComboBox* CodeList(std::span<const IcqCode> table, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->addItem(QString());
    for (const IcqCode& entry : table)
        list->addItem(QString::fromUtf8(entry.name));
    return list;
}

} // namespace

TUserSearchForm::TUserSearchForm(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("TUserSearchForm"));
    setWindowTitle(QStringLiteral("Поиск пользователей ICQ"));
    m_radioGroup = new QButtonGroup(this);

    const char* titles[4] = {"Search by ICQ number", "Search by email", "Search by name",
                             "Random search"};
    QGroupBox* groups[4];
    for (int kind = 0; kind < 4; ++kind) {
        groups[kind] = new QGroupBox(this);
        m_radios[kind] = new QRadioButton(QString::fromLatin1(titles[kind]), groups[kind]);
        m_radioGroup->addButton(m_radios[kind], kind);
    }
    const auto groupLayout = [&](Kind kind) {
        auto* form = new QFormLayout(groups[kind]);
        form->addRow(m_radios[kind]);
        return form;
    };
    m_number = new QLineEdit(groups[ByNumber]);
    groupLayout(ByNumber)->addRow(m_number);
    m_email = new QLineEdit(groups[ByEmail]);
    groupLayout(ByEmail)->addRow(m_email);
    m_nick = new QLineEdit(groups[ByName]);
    m_first = new QLineEdit(groups[ByName]);
    m_last = new QLineEdit(groups[ByName]);
    QFormLayout* names = groupLayout(ByName);
    names->addRow(QStringLiteral("Nick:"), m_nick);
    names->addRow(QStringLiteral("First:"), m_first);
    names->addRow(QStringLiteral("Last:"), m_last);
    m_groups = new QComboBox(groups[Random]);
    for (const IcqRandomGroup& group : IcqRandomGroups())
        m_groups->addItem(QString::fromLatin1(group.caption), group.code);
    m_groups->setCurrentIndex(0);
    groupLayout(Random)->addRow(m_groups);

    // Typing into a group's box or choosing a group checks that group alone.
    connect(m_number, &QLineEdit::textEdited, this, [this] { check(ByNumber); });
    connect(m_email, &QLineEdit::textEdited, this, [this] { check(ByEmail); });
    for (QLineEdit* box : {m_nick, m_first, m_last})
        connect(box, &QLineEdit::textEdited, this, [this] { check(ByName); });
    connect(m_groups, &QComboBox::activated, this, [this] { check(Random); });

    m_advanced = new QPushButton(QStringLiteral("Advanced"), this);
    m_search = new QPushButton(kSearch, this);
    m_search->setDefault(true);

    m_results = new QTreeWidget(this);
    m_results->setObjectName(QStringLiteral("ListView1"));
    m_results->setHeaderLabels({QStringLiteral("Nick"), QStringLiteral("First"),
                                QStringLiteral("Last"), QStringLiteral("Email"),
                                QStringLiteral("ICQ"), QStringLiteral("Gender/Age")});
    m_results->setRootIsDecorated(false);
    m_results->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(m_results);
    m_addToList = menu->addAction(QStringLiteral("&Add to list"));
    m_info = menu->addAction(QStringLiteral("Us&er's info"));
    connect(m_results, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) {
        updateMenu();
        menu->popup(m_results->viewport()->mapToGlobal(at));
    });
    connect(m_results, &QTreeWidget::itemSelectionChanged, this, &TUserSearchForm::updateMenu);
    updateMenu();

    auto* statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(statusBar);
    statusBar->addWidget(m_status, 1);

    auto* grid = new QGridLayout;
    for (int kind = 0; kind < 4; ++kind)
        grid->addWidget(groups[kind], kind / 2, kind % 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_advanced);
    buttons->addWidget(m_search);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(m_results, 1);
    layout->addWidget(statusBar);
    resize(560, 520);
}

void TUserSearchForm::check(Kind kind)
{
    m_radios[kind]->setChecked(true);
}

TUserSearchForm::Kind TUserSearchForm::checkedKind() const
{
    const int id = m_radioGroup->checkedId();
    return id < 0 ? None : Kind(id);
}

QString TUserSearchForm::statusText() const
{
    return m_status->text();
}

void TUserSearchForm::searching()
{
    const QString text = QStringLiteral("Searching...");
    m_search->setText(text);
    m_status->setText(text);
    m_results->clear();
}

void TUserSearchForm::addResult(const IcqFoundUser& user)
{
    auto* row = new QTreeWidgetItem(m_results, {user.nick, user.first, user.last, user.email,
                                                user.number, IcqGenderAge(user.gender, user.age)});
    IcqPage::SetRowIcon(row, user.status == 1 ? kIcqOnlineIcon : kIcqOfflineIcon);
    if (user.complete) {
        m_search->setText(kSearch);
        m_status->setText(QStringLiteral("Search complete"));
    }
}

void TUserSearchForm::notFound()
{
    m_search->setText(kSearch);
    m_status->setText(QStringLiteral("User not found"));
}

QString TUserSearchForm::selectedNumber() const
{
    const QTreeWidgetItem* row = m_results->currentItem();
    return row && row->isSelected() ? row->text(4) : QString();
}

int TUserSearchForm::selectedIcon() const
{
    const QTreeWidgetItem* row = m_results->currentItem();
    return row ? ResultIcon(row) : kIcqOfflineIcon;
}

int TUserSearchForm::ResultIcon(const QTreeWidgetItem* row)
{
    return IcqPage::RowIcon(row);
}

void TUserSearchForm::updateMenu()
{
    const bool selected = !selectedNumber().isEmpty();
    m_addToList->setEnabled(selected);
    m_info->setEnabled(selected);
}

TUserSearchWPForm::TUserSearchWPForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TUserSearchWPForm"));
    setWindowTitle(QStringLiteral("Белые страницы ICQ"));
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    const auto addBox = [this](QFormLayout* form, const QString& caption, const QString& key) {
        auto* box = new QLineEdit(this);
        m_boxes.insert(key, box);
        form->addRow(caption, box);
    };
    const auto addList = [this](QFormLayout* form, const QString& caption, const QString& key,
                                QComboBox* list) {
        m_lists.insert(key, list);
        form->addRow(caption, list);
    };
    for (const char* caption : {"First Name:", "Last Name:", "Nick Name:", "Email:", "City/State:"})
        addBox(left, QString::fromLatin1(caption), QString::fromLatin1(caption));
    auto* ages = new QComboBox(this);
    ages->addItems({QString(), QStringLiteral("18-22"), QStringLiteral("23-29"),
                    QStringLiteral("30-39"), QStringLiteral("40-49"), QStringLiteral("50-59"),
                    QStringLiteral("60 and above")});
    addList(left, QStringLiteral("Age:"), QStringLiteral("Age:"), ages);
    auto* genders = new QComboBox(this);
    genders->addItems({QString(), QStringLiteral("Female"), QStringLiteral("Male")});
    addList(left, QStringLiteral("Gender:"), QStringLiteral("Gender:"), genders);
    addList(left, QStringLiteral("Country:"), QStringLiteral("Country:"),
            CodeList(IcqCountries(), this));
    addList(left, QStringLiteral("Language:"), QStringLiteral("Language:"),
            CodeList(IcqLanguages(), this));
    for (const char* caption : {"Company:", "Department:"})
        addBox(right, QString::fromLatin1(caption), QString::fromLatin1(caption));
    addList(right, QStringLiteral("Occupation:"), QStringLiteral("Occupation:"),
            CodeList(IcqOccupations(), this));
    addBox(right, QStringLiteral("Position:"), QStringLiteral("Position:"));

    auto* past = new QGroupBox(QStringLiteral("Прошлое"), this);
    auto* pastForm = new QFormLayout(past);
    m_lists.insert(QStringLiteral("Past"), CodeList(IcqPastKinds(), past));
    pastForm->addRow(m_lists.value(QStringLiteral("Past")));
    m_boxes.insert(QStringLiteral("Past/Keywords:"), new QLineEdit(past));
    pastForm->addRow(QStringLiteral("Keywords:"), m_boxes.value(QStringLiteral("Past/Keywords:")));
    right->addRow(past);
    auto* organization = new QGroupBox(QStringLiteral("Организация"), this);
    auto* organizationForm = new QFormLayout(organization);
    m_lists.insert(QStringLiteral("Type:"), CodeList(IcqOrganizations(), organization));
    organizationForm->addRow(QStringLiteral("Type:"), m_lists.value(QStringLiteral("Type:")));
    m_boxes.insert(QStringLiteral("Organization/Keywords:"), new QLineEdit(organization));
    organizationForm->addRow(QStringLiteral("Keywords:"),
                             m_boxes.value(QStringLiteral("Organization/Keywords:")));
    right->addRow(organization);

    auto* bottom = new QFormLayout;
    addBox(bottom, QStringLiteral("Search By Keyword:"), QStringLiteral("Search By Keyword:"));
    m_onlineOnly = new QCheckBox(QStringLiteral("Search Only Online Users"), this);
    bottom->addRow(m_onlineOnly);
    m_search = new QPushButton(QStringLiteral("Search!"), this);
    m_search->setDefault(true);
    connect(m_search, &QPushButton::clicked, this, [this] {
        emit searchRequested();
        accept();
    });

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(bottom);
    layout->addWidget(m_search, 0, Qt::AlignRight);
}

QLineEdit* TUserSearchWPForm::box(const QString& caption) const
{
    return m_boxes.value(caption);
}

QComboBox* TUserSearchWPForm::list(const QString& caption) const
{
    return m_lists.value(caption);
}

IcqWhitePagesQuery TUserSearchWPForm::query() const
{
    const auto text = [this](const char* key) {
        return box(QString::fromLatin1(key))->text();
    };
    const auto chosen = [this](const char* key) {
        return list(QString::fromLatin1(key))->currentText();
    };
    IcqWhitePagesQuery query;
    query.first = text("First Name:");
    query.last = text("Last Name:");
    query.nick = text("Nick Name:");
    query.email = text("Email:");
    query.city = text("City/State:");
    std::tie(query.minAge, query.maxAge) =
        IcqAgeRange(list(QStringLiteral("Age:"))->currentIndex());
    query.gender = list(QStringLiteral("Gender:"))->currentIndex(); // 1 female, 2 male
    query.country = chosen("Country:");
    query.language = chosen("Language:");
    query.company = text("Company:");
    query.department = text("Department:");
    query.occupation = chosen("Occupation:");
    query.position = text("Position:");
    query.pastKind = chosen("Past");
    query.pastKeywords = text("Past/Keywords:");
    query.organization = chosen("Type:");
    query.organizationKeywords = text("Organization/Keywords:");
    query.keywords = text("Search By Keyword:");
    query.onlineOnly = m_onlineOnly->isChecked();
    return query;
}
