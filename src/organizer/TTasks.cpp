// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/TTasks.h"

#include "organizer/Card.h"
#include "organizer/EditBoxes.h"
#include "organizer/OrganizerState.h"
#include "organizer/PickListDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shows one task for editing, saves it and lays it out as a printable card. The constructor
// creates a box for every entry of the three lists below and then arranges them; fill() and
// writeFields() walk the same lists, with a different conversion for text, dates and amounts.
// Priority, readiness, the archive choice and the notes have their own widgets and are handled one
// by one. cardContent() reads the widgets instead of the table, so unsaved edits appear on the
// card.
const struct {
    const char* field;
    int width;
} kTextFields[] = {{"TEMA", 80}, {"PROJECT", 40}, {"FIRMA", 50}, {"PERSONA", 80}};

// Amounts are kept apart from the plain texts because their decimal sign is converted on the way
// in and out.
const struct {
    const char* field;
    int width;
} kAmountFields[] = {{"PLANTIME", 10}, {"PLANMONEY", 12}, {"FAKTTIME", 10}, {"FAKTMONEY", 12}};

// An entry added here is loaded and saved by the loops, but it shows up properly only once the
// constructor places its box in a layout.
const struct {
    const char* field;
    const char* caption;
} kDateFields[] = {{"DATEBEG", "Начало"}, {"DATEEND", "Окончание"}};

} // namespace

TTasks::TTasks(OrganizerState& state, PickListDialog* projectPicker, TPreViewPRN* preview,
               QWidget* parent)
    : RecordDialog(QStringLiteral("TTasks"), QStringLiteral("Задача"), state, state.TableTask,
                   preview, "ToolButton2", parent)
{
    // All boxes are created before any is laid out, because the layout code below looks them up by
    // field name.
    for (const auto& text : kTextFields)
        addTextBox(text.field, text.width);
    for (const auto& date : kDateFields)
        addDateBox(QString::fromLatin1(date.field), QString::fromUtf8(date.caption));
    for (const auto& amount : kAmountFields)
        addBox(QString::fromLatin1(amount.field),
               MakeAmountBox(QString::fromLatin1(amount.field), amount.width, this));
    setPickedBox(QStringLiteral("PROJECT"), projectPicker);
    // Fetched here because the lambda declared next hides the box() method for the rest of the
    // constructor.
    QLineEdit* project = box(QStringLiteral("PROJECT"));

    m_priority = MakePriorityBox(this);
    m_readiness = MakeReadinessBox(this);

    // Shortens the lookups below by taking a plain literal. The method has to be named with its
    // class, since the lambda bears the same name.
    auto box = [this](const char* field) {
        return RecordDialog::box(QString::fromLatin1(field));
    };
    auto* main = new QFormLayout;
    main->addRow(QStringLiteral("Краткое описание"), box("TEMA"));
    main->addRow(QStringLiteral("Проект"), project);
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("Начало"), this));
    dates->addWidget(box("DATEBEG"));
    dates->addWidget(new QLabel(QStringLiteral("Окончание"), this));
    dates->addWidget(box("DATEEND"));
    dates->addStretch(1);
    main->addRow(dates);

    auto* costs = new QGroupBox(QStringLiteral("Расходы"), this);
    auto* costsRow = new QHBoxLayout(costs);
    // Builds two equal groups, planned and actual, each with its own pair of time and money
    // fields.
    for (const auto& [caption, time, money] : {std::tuple{"План", "PLANTIME", "PLANMONEY"},
                                               std::tuple{"Факт", "FAKTTIME", "FAKTMONEY"}}) {
        auto* group = new QGroupBox(QString::fromUtf8(caption), costs);
        auto* form = new QFormLayout(group);
        form->addRow(QStringLiteral("Время"), box(time));
        form->addRow(QStringLiteral("Деньги"), box(money));
        costsRow->addWidget(group);
    }
    auto* priorityGroup = new QGroupBox(QStringLiteral("Приоритет"), this);
    auto* priorityForm = new QFormLayout(priorityGroup);
    priorityForm->addRow(QStringLiteral("Важность"), m_priority);
    priorityForm->addRow(QStringLiteral("Готовность %"), m_readiness);
    auto* dutyGroup = new QGroupBox(QStringLiteral("Ответственность"), this);
    auto* dutyForm = new QFormLayout(dutyGroup);
    dutyForm->addRow(QStringLiteral("Организация"), box("FIRMA"));
    dutyForm->addRow(QStringLiteral("Персона"), box("PERSONA"));
    auto* archiveGroup = new QGroupBox(QStringLiteral("Архив"), this);
    auto* archiveRow = new QHBoxLayout(archiveGroup);
    // Both buttons have the archive group as parent, which makes them exclude each other.
    m_archiveYes = new QRadioButton(QStringLiteral("Да"), archiveGroup);
    m_archiveNo = new QRadioButton(QStringLiteral("Нет"), archiveGroup);
    archiveRow->addWidget(m_archiveYes);
    archiveRow->addWidget(m_archiveNo);

    m_notes = MakeNotesBox(this);
    auto* notesGroup = new QGroupBox(QStringLiteral("Комментарии и описание"), this);
    (new QVBoxLayout(notesGroup))->addWidget(m_notes);

    // Costs and responsibility span both columns; priority and archive share the row between them.
    auto* middle = new QGridLayout;
    middle->addWidget(costs, 0, 0, 1, 2);
    middle->addWidget(priorityGroup, 1, 0);
    middle->addWidget(archiveGroup, 1, 1);
    middle->addWidget(dutyGroup, 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(body());
    layout->addLayout(main);
    layout->addLayout(middle);
    // Only the notes have a stretch, so they take the extra height when the dialog grows.
    layout->addWidget(notesGroup, 1);
    fitSize(QSize(620, 600));
}

// Resets everything first, so that nothing of the previously shown task remains. Then a new task
// gets just its project, an existing one gets all its fields, and with no open table or no current
// record the dialog stays empty.
void TTasks::fill()
{
    clearBoxes();
    m_notes->clear();
    m_priority->setCurrentIndex(-1);
    m_readiness->setValue(0);
    // Checking one button clears the other, so this also undoes a "yes" left from the last task.
    // For a stored task only the value 1 in ARCHIVE turns it back to "yes".
    m_archiveNo->setChecked(true);

    dbf::DbfTable& table = m_state.TableTask;
    if (m_state.AddingRecord) {
        // A new task starts in the project the list is filtered by.
        RecordDialog::box(QStringLiteral("PROJECT"))->setText(m_state.TaskFilterProject);
    } else if (table.isOpen() && table.recNo() != 0) {
        for (const auto& text : kTextFields) {
            const QString field = QString::fromLatin1(text.field);
            RecordDialog::box(field)->setText(table.asString(field));
        }
        for (const auto& date : kDateFields) {
            const QString field = QString::fromLatin1(date.field);
            ShowDate(RecordDialog::box(field), table.asDate(field));
        }
        for (const auto& amount : kAmountFields) {
            // With the decimal sign the list shows too.
            const QString field = QString::fromLatin1(amount.field);
            // The table text has a point, the box the sign of the user's locale: "12.5" is shown
            // as "12,5" where the locale uses a comma. An amount without a point passes unchanged.
            RecordDialog::box(field)->setText(
                table.asString(field).replace(u'.', QLocale().decimalPoint()));
        }
        ShowPriority(m_priority, table.asString(QStringLiteral("IMPORTANT")));
        // Blank or non-numeric text gives 0.
        m_readiness->setValue(table.asString(QStringLiteral("PREPARE")).trimmed().toInt());
        (table.asInteger(QStringLiteral("ARCHIVE")) == 1 ? m_archiveYes : m_archiveNo)
            ->setChecked(true);
        m_notes->setPlainText(table.asString(QStringLiteral("NOTE")));
    }
    RecordDialog::box(QStringLiteral("TEMA"))->setFocus();
}

// Returns true only if every field was set. After the first failure ok stays false, so the later
// fields are skipped, the notes being the last in line.
bool TTasks::writeFields(dbf::DbfTable& table)
{
    bool ok = true;
    for (const auto& text : kTextFields) {
        const QString field = QString::fromLatin1(text.field);
        ok = ok && table.setString(field, RecordDialog::box(field)->text());
    }
    for (const auto& date : kDateFields) {
        const QString field = QString::fromLatin1(date.field);
        // The date is passed on without a validity check, so an emptied box reaches setDate() too;
        // the event dialog, by contrast, skips a blank date.
        ok = ok && table.setDate(field, DateShown(RecordDialog::box(field)));
    }
    for (const auto& amount : kAmountFields) {
        const QString field = QString::fromLatin1(amount.field);
        // Goes through AmountText() and not the raw text, because fill() put the locale's decimal
        // sign into the box.
        ok = ok && table.setString(field, AmountText(RecordDialog::box(field)));
    }
    // The readiness text must be a bare number, since fill() reads it back with toInt(). The
    // archive choice is stored as 1 or 0, matching the test there.
    return ok && table.setString(QStringLiteral("IMPORTANT"), m_priority->currentText()) &&
           table.setString(QStringLiteral("PREPARE"), m_readiness->text()) &&
           table.setInteger(QStringLiteral("ARCHIVE"), m_archiveYes->isChecked() ? 1 : 0) &&
           table.setString(QStringLiteral("NOTE"), m_notes->toPlainText());
}

CardContent TTasks::cardContent() const
{
    auto text = [this](const char* field) {
        return RecordDialog::box(QString::fromLatin1(field))->text().trimmed();
    };
    CardContent card;
    // The card has two columns, with captions at x 10 and x 250. Of the 14 captions, the two cost
    // headings have no value of their own, which leaves 12 values below.
    const struct {
        int x, y;
        const char* caption;
    } captions[] = {
        {10, 10, "Краткое описание"}, {10, 50, "Проект"},        {10, 70, "Начало"},
        {250, 70, "Окончание"},       {10, 90, "Расходы План"},  {10, 110, "Время"},
        {10, 130, "Деньги"},          {250, 90, "Расходы Факт"}, {250, 110, "Время"},
        {250, 130, "Деньги"},         {10, 150, "Важность"},     {250, 150, "Готовность %"},
        {10, 170, "Организация"},     {10, 210, "Персона"}};
    for (const auto& caption : captions)
        card.captions.append({QPoint(caption.x, caption.y), QString::fromUtf8(caption.caption)});
    // A value shares the y of its caption and stands to its right: the start date at x 70 belongs
    // to the caption at x 10, the end date at 320 to the one at 250. The description, organisation
    // and person may be long, so they go 20 below their captions instead, as with 170 and 190.
    // Moving a caption therefore means moving its value here as well.
    card.values = {
        {QPoint(10, 30), text("TEMA")},
        {QPoint(90, 50), text("PROJECT")},
        {QPoint(70, 70), DateText(RecordDialog::box(QStringLiteral("DATEBEG")))},
        {QPoint(320, 70), DateText(RecordDialog::box(QStringLiteral("DATEEND")))},
        {QPoint(70, 110), RecordDialog::box(QStringLiteral("PLANTIME"))->text()},
        {QPoint(70, 130), RecordDialog::box(QStringLiteral("PLANMONEY"))->text()},
        {QPoint(320, 110), RecordDialog::box(QStringLiteral("FAKTTIME"))->text()},
        {QPoint(320, 130), RecordDialog::box(QStringLiteral("FAKTMONEY"))->text()},
        {QPoint(90, 150), m_priority->currentText().trimmed()},
        {QPoint(340, 150), m_readiness->text()},
        {QPoint(10, 190), text("FIRMA")},
        {QPoint(10, 230), text("PERSONA")},
    };
    return card;
}
