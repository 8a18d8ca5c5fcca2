// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/CallFilterDialog.h"

#include "telephony/engine/CallScreening.h"
#include "ui/prompts/Prompter.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows the call filter's rules in widgets and writes the user's edits back into them. The
// settings object holds the rules: the handlers alter it through change(), and showValues copies
// its values into the widgets. The category list and the block table are filled with their signals
// blocked, since the same signals bring the user's edits. A row of the block table stands for the
// entry at the same index in the rules, and editing and removing rely on that. The category names
// are fetched anew when the dialog is shown.
constexpr int kPatternColumn = 0;
constexpr int kNoteColumn = 1;

// A group of radio buttons, one a line of the layout, with the ids given.
QButtonGroup* AddChoice(QWidget* box, QBoxLayout* layout,
                        std::initializer_list<std::pair<int, QString>> choices)
{
    // The group is no widget: it keeps one button checked at a time and carries the ids, while the
    // box owns both the group and the buttons.
    auto* group = new QButtonGroup(box);
    for (const auto& [id, text] : choices) {
        auto* button = new QRadioButton(text, box);
        // The callers pass enum values as ids, so a clicked id can be cast straight back to the
        // choice.
        group->addButton(button, id);
        layout->addWidget(button);
    }
    return group;
}

// Case and outer spaces make no difference: " Семья" and "семья" are one category. Spaces inside a
// name still count.
bool SameCategory(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

// The settings are held by reference and must outlive the dialog. The widgets are built, then
// filled, and only then connected: showValues needs them all to exist, and the first filling must
// not come back as edits.
CallFilterDialog::CallFilterDialog(CallFilterSettings& settings, QWidget* parent)
    : SettingsDialog(settings, {}, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("CallFilterDialog"));
    setWindowTitle(QStringLiteral("Фильтр звонков"));

    auto* known =
        new QGroupBox(QStringLiteral("Знакомые абоненты (звонок слышен у компьютера)"), this);
    auto* knownLayout = new QVBoxLayout(known);
    m_known = AddChoice(
        known, knownLayout,
        {{int(KnownCallers::AllContacts), QStringLiteral("Все контакты")},
         {int(KnownCallers::ChosenCategories), QStringLiteral("Контакты выбранных категорий")},
         {int(KnownCallers::Nobody), QStringLiteral("Никто")}});
    m_categories = new QListWidget(known);
    m_categories->setObjectName(QStringLiteral("CategoryList"));
    m_categories->setToolTip(QStringLiteral("Категории контактов, которые звонят как знакомые"));
    // Index 2 puts the list after the first two buttons, right under the choice of categories it
    // belongs to and above "Никто".
    knownLayout->insertWidget(2, m_categories);
    auto* ringsForm = new QFormLayout;
    m_rings = new QSpinBox(known);
    m_rings->setObjectName(QStringLiteral("KnownRings"));
    // The box holds a number from the rules to this range: 120 would be shown as 99.
    m_rings->setRange(1, 99);
    ringsForm->addRow(QStringLiteral("Автоответчик отвечает знакомым после звонков:"), m_rings);
    knownLayout->addLayout(ringsForm);

    auto* withheld = new QGroupBox(QStringLiteral("Скрытые номера"), this);
    auto* withheldLayout = new QVBoxLayout(withheld);
    m_withheld =
        AddChoice(withheld, withheldLayout,
                  {{int(CallerTreatment::Known), QStringLiteral("Как знакомые")},
                   {int(CallerTreatment::Unknown), QStringLiteral("Как незнакомые")},
                   {int(CallerTreatment::Blocked), QStringLiteral("Как заблокированные")}});

    auto* action = new QGroupBox(QStringLiteral("Заблокированные абоненты получают"), this);
    auto* actionLayout = new QVBoxLayout(action);
    m_action =
        AddChoice(action, actionLayout,
                  {{int(BlockAction::Decline), QStringLiteral("Отклонять (603 Decline)")},
                   {int(BlockAction::FixedWave), QStringLiteral("Короткое сообщение и отбой")}});

    auto* blocked = new QGroupBox(QStringLiteral("Заблокированные номера"), this);
    auto* blockedLayout = new QVBoxLayout(blocked);
    m_blocked = new QTableWidget(0, 2, blocked);
    m_blocked->setObjectName(QStringLiteral("BlockList"));
    m_blocked->setHorizontalHeaderLabels(
        {QStringLiteral("Номер или начало номера*"), QStringLiteral("Примечание")});
    // The number's column is as wide as its title or its longest number; the note takes the rest.
    m_blocked->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_blocked->horizontalHeader()->setStretchLastSection(true);
    // removeEntries asks for the selected rows, and a row counts as one only when all its cells
    // are selected.
    m_blocked->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A few entries are seen at once, however many categories the list above has.
    m_blocked->setMinimumHeight(m_blocked->horizontalHeader()->sizeHint().height() +
                                6 * m_blocked->verticalHeader()->defaultSectionSize());
    blockedLayout->addWidget(m_blocked);
    auto* adding = new QHBoxLayout;
    m_newPattern = new QLineEdit(blocked);
    m_newPattern->setObjectName(QStringLiteral("NewPattern"));
    m_newPattern->setPlaceholderText(QStringLiteral("например +7 495 123-45-67 или +7800*"));
    m_newNote = new QLineEdit(blocked);
    m_newNote->setObjectName(QStringLiteral("NewNote"));
    m_newNote->setPlaceholderText(QStringLiteral("примечание"));
    m_add = new QPushButton(QStringLiteral("Добавить"), blocked);
    m_add->setObjectName(QStringLiteral("AddBlocked"));
    m_remove = new QPushButton(QStringLiteral("Удалить"), blocked);
    m_remove->setObjectName(QStringLiteral("RemoveBlocked"));
    // The two boxes share the spare width equally; the buttons, with no stretch, keep their own.
    adding->addWidget(m_newPattern, 2);
    adding->addWidget(m_newNote, 2);
    adding->addWidget(m_add);
    adding->addWidget(m_remove);
    blockedLayout->addLayout(adding);
    blockedLayout->addWidget(new QLabel(
        QStringLiteral("Номер сравнивается в любой записи (+7…, 8…, без кода); «*» в конце "
                       "блокирует все номера, которые так начинаются."),
        blocked));

    auto* layout = new QVBoxLayout(this);
    placeToolBar(layout);
    layout->addWidget(known);
    layout->addWidget(withheld);
    layout->addWidget(action);
    // The block list takes the height left over when the dialog grows.
    layout->addWidget(blocked, 1);
    showValues();

    // Each edit is in force at once.
    connect(m_known, &QButtonGroup::idClicked, this, [this](int id) {
        // idClicked comes of a click and not of setChecked, so a button checked by the program
        // does not end up here.
        m_settings.change([id](ScreeningRules& rules) { rules.known = KnownCallers(id); });
    });
    connect(m_categories, &QListWidget::itemChanged, this, [this] {
        // The signal tells of one item, but the whole choice is gathered again from the check
        // marks. A chosen category without a row would be lost here, which is why fillCategories
        // adds rows for those. The rows' spelling is what gets stored.
        QStringList chosen;
        for (int row = 0; row < m_categories->count(); ++row)
            if (m_categories->item(row)->checkState() == Qt::Checked)
                chosen << m_categories->item(row)->text();
        m_settings.change([&](ScreeningRules& rules) { rules.knownCategories = chosen; });
    });
    connect(m_rings, &QSpinBox::valueChanged, this, [this](int rings) {
        m_settings.change([rings](ScreeningRules& rules) { rules.knownRings = rings; });
    });
    connect(m_withheld, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.change([id](ScreeningRules& rules) { rules.withheld = CallerTreatment(id); });
    });
    connect(m_action, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.change([id](ScreeningRules& rules) { rules.blockAction = BlockAction(id); });
    });
    connect(m_add, &QPushButton::clicked, this, &CallFilterDialog::addEntry);
    connect(m_newPattern, &QLineEdit::returnPressed, this, &CallFilterDialog::addEntry);
    connect(m_remove, &QPushButton::clicked, this, &CallFilterDialog::removeEntries);
    connect(m_blocked, &QTableWidget::cellChanged, this, &CallFilterDialog::cellEdited);
}

// Brings the widgets in line with the rules. It can run again at any time, as the parts that would
// disturb the user or report an edit check for a difference or block signals.
void CallFilterDialog::showValues()
{
    const ScreeningRules& rules = m_settings.values();
    ShowChoice(m_known, int(rules.known));
    // The marks stay while the list is disabled, so the chosen categories are there again when the
    // user comes back to that choice.
    m_categories->setEnabled(rules.known == KnownCallers::ChosenCategories);
    fillCategories();
    if (m_rings->value() != rules.knownRings)
        m_rings->setValue(rules.knownRings);
    ShowChoice(m_withheld, int(rules.withheld));
    ShowChoice(m_action, int(rules.blockAction));
    showBlockList();
}

// Adds rows for chosen categories the list lacks, then sets the check mark of each row from the
// rules. Rows already there are kept; only showEvent clears them.
void CallFilterDialog::fillCategories()
{
    // Filling the list is no choice of the user's.
    const QSignalBlocker quiet(m_categories);
    const QStringList& chosen = m_settings.values().knownCategories;
    // The names grow along with the rows added below, so two spellings of one missing category in
    // the rules give a single row.
    QStringList names;
    for (int row = 0; row < m_categories->count(); ++row)
        names << m_categories->item(row)->text();
    // A category chosen before and gone from the list since stays shown, so that nothing
    // changes unseen.
    for (const QString& category : chosen)
        if (!category.trimmed().isEmpty() &&
            std::none_of(names.cbegin(), names.cend(),
                         [&](const QString& name) { return SameCategory(name, category); })) {
            auto* item = new QListWidgetItem(category.trimmed(), m_categories);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            names << item->text();
        }
    for (int row = 0; row < m_categories->count(); ++row) {
        QListWidgetItem* item = m_categories->item(row);
        const bool on = std::any_of(chosen.cbegin(), chosen.cend(), [&](const QString& category) {
            return SameCategory(item->text(), category);
        });
        // Set for unchosen rows too: an item has no check box until it is given a state.
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Fills the table only if it differs from the rules. Replacing the items needlessly would take
// away the selection and any cell being edited.
void CallFilterDialog::showBlockList()
{
    const QList<BlockedEntry>& entries = m_settings.values().blocked;
    const auto shows = [&] {
        if (m_blocked->rowCount() != entries.size())
            return false;
        for (int row = 0; row < entries.size(); ++row) {
            // A cell that was never given an item yields null, which counts as a difference.
            const QTableWidgetItem* pattern = m_blocked->item(row, kPatternColumn);
            const QTableWidgetItem* note = m_blocked->item(row, kNoteColumn);
            if (!pattern || !note || pattern->text() != entries.at(row).pattern ||
                note->text() != entries.at(row).note)
                return false;
        }
        return true;
    };
    if (shows())
        return;
    // setItem makes the table report a changed cell, and cellEdited would take the filling for
    // edits and write to the rules in the middle of it.
    const QSignalBlocker quiet(m_blocked);
    // This drops surplus rows or adds rows without items; the loop then gives both cells of each
    // row a new item, and the table deletes the old one.
    m_blocked->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        m_blocked->setItem(row, kPatternColumn, new QTableWidgetItem(entries.at(row).pattern));
        m_blocked->setItem(row, kNoteColumn, new QTableWidgetItem(entries.at(row).note));
    }
}

bool CallFilterDialog::patternUsable(const QString& pattern)
{
    QString why;
    if (IsBlockPattern(pattern, &why))
        return true;
    // Both texts go in with one arg call. With two calls in a row, a "%2" typed in the pattern
    // would be taken for the place of the reason.
    Prompter::current().inform(
        QStringLiteral("«%1» нельзя заблокировать: %2. Нужен номер или его начало со «*» в "
                       "конце, например +7800*.")
            .arg(pattern.trimmed(), why),
        windowTitle(), PromptIcon::Warning, this);
    return false;
}

void CallFilterDialog::addEntry()
{
    // Trimmed before the checks, so the text compared with the list is the text that is stored. On
    // either refusal the boxes keep what was typed, for the user to correct.
    const QString pattern = m_newPattern->text().trimmed();
    if (!patternUsable(pattern)) {
        m_newPattern->setFocus();
        return;
    }
    const QList<BlockedEntry>& entries = m_settings.values().blocked;
    if (std::any_of(entries.cbegin(), entries.cend(),
                    [&](const BlockedEntry& entry) { return entry.pattern == pattern; })) {
        Prompter::current().inform(QStringLiteral("«%1» уже есть в списке.").arg(pattern),
                                   windowTitle(), PromptIcon::Information, this);
        return;
    }
    const QString note = m_newNote->text().trimmed();
    // The new entry goes to the end, so the entries before it keep their rows.
    m_settings.change([&](ScreeningRules& rules) { rules.blocked << BlockedEntry{pattern, note}; });
    m_newPattern->clear();
    m_newNote->clear();
}

void CallFilterDialog::removeEntries()
{
    QList<int> rows;
    for (const QModelIndex& index : m_blocked->selectionModel()->selectedRows())
        rows << index.row();
    // Without a selected row the current cell's row is meant; currentRow is -1 when there is none.
    if (rows.isEmpty() && m_blocked->currentRow() >= 0)
        rows << m_blocked->currentRow();
    // From the bottom up, as each removal shifts the rows below it. With rows 1 and 3 chosen,
    // removing 1 first would move entry 3 to 2, and the second removal would hit the entry that
    // was 4.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    m_settings.change([&](ScreeningRules& rules) {
        for (const int row : std::as_const(rows))
            if (row < rules.blocked.size())
                rules.blocked.removeAt(row);
    });
}

// Takes over a cell the user edited. A pattern has to pass patternUsable; a note may be any text,
// even none.
void CallFilterDialog::cellEdited(int row, int column)
{
    const QList<BlockedEntry>& entries = m_settings.values().blocked;
    const QTableWidgetItem* item = m_blocked->item(row, column);
    if (!item || row >= entries.size())
        return;
    // A copy of the text, so nothing below depends on the item, which a refill of the table
    // deletes.
    const QString text = item->text().trimmed();
    if (column == kPatternColumn && !patternUsable(text)) {
        // The entry before stays in force, and shown.
        const QSignalBlocker quiet(m_blocked);
        m_blocked->item(row, column)->setText(entries.at(row).pattern);
        return;
    }
    m_settings.change([&](ScreeningRules& rules) {
        BlockedEntry& entry = rules.blocked[row];
        (column == kPatternColumn ? entry.pattern : entry.note) = text;
    });
    // Shows the text as stored: after " +7800* " is typed the rules hold "+7800*", the table
    // differs and is filled again.
    showBlockList();
}

void CallFilterDialog::showEvent(QShowEvent* event)
{
    // The categories as the contact list has them now.
    {
        // The new rows have no check marks yet. A change reported now would make the handler store
        // an empty choice over the user's.
        const QSignalBlocker quiet(m_categories);
        m_categories->clear();
        for (const QString& name : m_categoryNames ? m_categoryNames() : QStringList()) {
            auto* item = new QListWidgetItem(name, m_categories);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
    }
    // Puts the marks back from the rules and adds the chosen categories the fresh names lack,
    // before the base class handles the event.
    fillCategories();
    SettingsDialog::showEvent(event);
}
