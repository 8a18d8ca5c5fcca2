// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/TEvent.h"

#include "organizer/Card.h"
#include "organizer/EditBoxes.h"
#include "organizer/OrganizerState.h"
#include "organizer/PickListDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shows one diary event for editing, saves it and lays it out as a printable card. The constructor
// builds the boxes, fill() loads them from the current record or prepares a new event, and
// writeFields() puts them back into the table. A box is found by the name of the table field it
// edits, so the lists below drive building, loading and saving alike. fill() ends by noting the
// event's times in m_before, and stored() later uses that note to update the reminder.
const struct {
    const char* field;
    int width;
    const char* caption;
} kTextFields[] = {{"TEMA", 80, "Краткое описание"},
                   {"PROJECT", 40, "Проект"},
                   {"CONTACT", 80, "Контакт"},
                   {"PLACE", 80, "Место"}};

// Each name is at once a table field, the object name of a box and its key in m_times. A name
// added here is loaded and saved by the loops, but the constructor still has to place its box in a
// group.
const char* const kTimeFields[] = {"TIME", "LONG", "BEEP"};
// The form of the times in the table, used both to parse and to write them. Without an AM/PM part
// it counts 24 hours, so five past nine in the evening is "21:05".
const QString kTimeFormat = QStringLiteral("hh:mm");

} // namespace

TEvent::TEvent(OrganizerState& state, PickListDialog* projectPicker, TPreViewPRN* preview,
               QWidget* parent)
    : RecordDialog(QStringLiteral("TEvent"), QStringLiteral("Событие"), state, state.TableEvent,
                   preview, "PrintButton", parent)
{
    auto* grid = new QGridLayout;
    // Makes a captioned frame that already has a row layout, so the code below can add widgets
    // through layout() without keeping a pointer to it.
    auto group = [this](const QString& caption) {
        auto* box = new QGroupBox(caption, this);
        new QHBoxLayout(box);
        return box;
    };
    // The four text boxes take rows 0 to 3 across three columns, row 4 holds the start, duration
    // and reminder groups side by side, and row 5 the priority group.
    int row = 0;
    for (const auto& text : kTextFields) {
        // The pointer is kept because the local name box hides the box() method inside this loop.
        QLineEdit* edit = addTextBox(text.field, text.width);
        QGroupBox* box = group(QString::fromUtf8(text.caption));
        box->layout()->addWidget(edit);
        grid->addWidget(box, row++, 0, 1, 3);
    }
    // The PROJECT box must exist by now, so this comes after the loop that adds the text boxes.
    setPickedBox(QStringLiteral("PROJECT"), projectPicker);

    // The time boxes are made before any group exists; adding them to a group's layout further
    // down moves them from the dialog to that group.
    for (const char* field : kTimeFields) {
        auto* time = new QTimeEdit(this);
        time->setObjectName(QString::fromLatin1(field));
        time->setDisplayFormat(QStringLiteral("HH:mm"));
        SelectPartOnClick(time);
        m_times.insert(time->objectName(), time);
    }
    addDateBox(QStringLiteral("DATE"), QStringLiteral("Начало: дата"));
    QGroupBox* start = group(QStringLiteral("Начало"));
    start->layout()->addWidget(new QLabel(QStringLiteral("дата"), start));
    start->layout()->addWidget(box(QStringLiteral("DATE")));
    start->layout()->addWidget(new QLabel(QStringLiteral("время"), start));
    start->layout()->addWidget(m_times.value(QStringLiteral("TIME")));
    grid->addWidget(start, row, 0);
    // Column 0 of this row is taken by the start group, so LONG goes to column 1 and BEEP to
    // column 2.
    int column = 1;
    for (const auto& [caption, field] :
         {std::pair{"Продолжительность", "LONG"}, std::pair{"Оповестить за", "BEEP"}}) {
        QGroupBox* box = group(QString::fromUtf8(caption));
        box->layout()->addWidget(m_times.value(QString::fromLatin1(field)));
        box->layout()->addWidget(new QLabel(QStringLiteral("часов : минут"), box));
        grid->addWidget(box, row, column++);
    }
    ++row;

    m_priority = MakePriorityBox(this);
    m_readiness = MakeReadinessBox(this);
    QGroupBox* priority = group(QStringLiteral("Приоритет"));
    priority->layout()->addWidget(new QLabel(QStringLiteral("Важность"), priority));
    priority->layout()->addWidget(m_priority);
    priority->layout()->addWidget(new QLabel(QStringLiteral("Готовность %"), priority));
    priority->layout()->addWidget(m_readiness);
    grid->addWidget(priority, row++, 0, 1, 3);

    m_notes = MakeNotesBox(this);
    QGroupBox* notes = group(QStringLiteral("Комментарии и описание"));
    notes->layout()->addWidget(m_notes);

    auto* layout = new QVBoxLayout(body());
    layout->addLayout(grid);
    // The stretch of 1 gives the notes the spare height when the dialog grows.
    layout->addWidget(notes, 1);
    fitSize(QSize(625, 453));
}

// Empties every box first, because the dialog is reused and would otherwise show values of the
// previous event. With no open table or no current record the boxes simply stay empty.
void TEvent::fill()
{
    // A time box cannot be blank, so midnight stands for "nothing entered".
    for (QTimeEdit* time : std::as_const(m_times))
        time->setTime(QTime(0, 0));
    clearBoxes();
    m_priority->setCurrentIndex(-1);
    m_readiness->setValue(0);
    m_notes->clear();

    dbf::DbfTable& table = m_state.TableEvent;
    if (m_state.AddingRecord) {
        // A new event starts on the day the diary shows.
        ShowDate(box(QStringLiteral("DATE")), m_state.DiaryDay);
    } else if (table.isOpen() && table.recNo() != 0) {
        const EventTimes stored = EventTimesOf(table);
        ShowDate(box(QStringLiteral("DATE")), stored.date);
        for (const char* name : kTimeFields) {
            const QString field = QString::fromLatin1(name);
            const QString text = table.asString(field).trimmed();
            // Blank or malformed text gives an invalid time, and the box then keeps the 00:00 set
            // above.
            const QTime time = QTime::fromString(text, kTimeFormat);
            if (time.isValid())
                m_times.value(field)->setTime(time);
        }
        for (const auto& text : kTextFields) {
            const QString field = QString::fromLatin1(text.field);
            box(field)->setText(table.asString(field));
        }
        ShowPriority(m_priority, table.asString(QStringLiteral("IMPORTANT")));
        // Text that is not a whole number reads as 0.
        m_readiness->setValue(table.asString(QStringLiteral("PREPARE")).trimmed().toInt());
        m_notes->setPlainText(table.asString(QStringLiteral("NOTE")));
    }
    // Must come after the last box is filled, since it reads the boxes and not the table. For a
    // new event it holds the diary day, 00:00 for both times and an empty description.
    m_before = shownTimes();
    box(QStringLiteral("TEMA"))->setFocus();
}

// The values are listed in the member order of EventTimes. LONG is left out, so the note taken for
// the reminder does not include the duration.
EventTimes TEvent::shownTimes() const
{
    return {DateShown(box(QStringLiteral("DATE"))),
            m_times.value(QStringLiteral("TIME"))->time().toString(kTimeFormat),
            m_times.value(QStringLiteral("BEEP"))->time().toString(kTimeFormat),
            box(QStringLiteral("TEMA"))->text()};
}

bool TEvent::writeFields(dbf::DbfTable& table)
{
    bool ok = true;
    // A blank date box leaves the stored date as it was.
    const QDate date = DateShown(box(QStringLiteral("DATE")));
    // The date is stored as an integer day number, not through setDate() as in the task dialog.
    if (date.isValid())
        ok = table.setInteger(QStringLiteral("DATE"), DayNumber(date));
    for (const char* name : kTimeFields) {
        const QString field = QString::fromLatin1(name);
        // Once a write fails, ok stays false and the remaining fields are not attempted.
        ok = ok && table.setString(field, m_times.value(field)->time().toString(kTimeFormat));
    }
    for (const auto& text : kTextFields) {
        const QString field = QString::fromLatin1(text.field);
        ok = ok && table.setString(field, box(field)->text());
    }
    // text() of a spin box includes any prefix or suffix, and fill() reads the field back with
    // toInt(), so the readiness box must show the bare number.
    return ok && table.setString(QStringLiteral("IMPORTANT"), m_priority->currentText()) &&
           table.setString(QStringLiteral("PREPARE"), m_readiness->text()) &&
           table.setString(QStringLiteral("NOTE"), m_notes->toPlainText());
}

// Relies on fill() having run for this opening, because m_before is set nowhere else.
void TEvent::stored(bool added)
{
    // The reminder follows what was stored; the one of the values before editing goes.
    ReminderFollowsStoredEvent(m_state.ReminderList, m_state.TableEvent, m_before, added);
}

CardContent TEvent::cardContent() const
{
    auto text = [this](const char* field) {
        return box(QString::fromLatin1(field))->text().trimmed();
    };
    // Gives the time as displayed, in the HH:mm form set by the constructor.
    auto time = [this](const char* field) {
        return m_times.value(QString::fromLatin1(field))->text();
    };
    CardContent card;
    const char* const captions[] = {
        "Краткое описание", "Проект",       "Контакт",           "Место",
        "Начало дата",      "Начало время", "Продолжительность", "Оповестить за",
        "Важность",         "Готовность %"};
    // One position per caption, so both arrays and the loop bound of 10 must change together. The
    // first four captions are 40 apart to leave room for a long value beneath: caption at 10,
    // value at 30, next caption at 50. From 170 on, each value stands beside its caption at x 110,
    // and apart from the step from 170 to 190 being the first, the lines are 20 apart.
    const int captionY[] = {10, 50, 90, 130, 170, 190, 210, 230, 250, 270};
    for (int i = 0; i < 10; ++i)
        card.captions.append({QPoint(10, captionY[i]), QString::fromUtf8(captions[i])});
    card.values = {
        {QPoint(10, 30), text("TEMA")},
        {QPoint(10, 70), text("PROJECT")},
        {QPoint(10, 110), text("CONTACT")},
        {QPoint(10, 150), text("PLACE")},
        {QPoint(110, 170), DateText(box(QStringLiteral("DATE")))},
        {QPoint(110, 190), time("TIME")},
        {QPoint(110, 210), time("LONG")},
        {QPoint(110, 230), time("BEEP")},
        {QPoint(110, 250), m_priority->currentText().trimmed()},
        {QPoint(110, 270), m_readiness->text()},
    };
    return card;
}
