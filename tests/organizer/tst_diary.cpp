// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/Card.h"
#include "organizer/DiaryPage.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickListDialog.h"
#include "organizer/Reminders.h"
#include "organizer/TEvent.h"
#include "organizer/engine/TableListModel.h"
#include "platform/clock/Clock.h"
#include "support/DialogAnswers.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <functional>

using namespace dbf;

namespace {

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

QStringList keysOf(const QStringList& entries)
{
    QStringList keys;
    for (const QString& entry : entries)
        keys << entry.left(kReminderKeyLength) + u' ' + SubjectOf(entry);
    return keys;
}

} // namespace

class TestDiary : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listShowsTheChosenDay();
    void newEventGetsItsReminderAndEditsMoveIt();
    void reminderOfANewEventUsesTheRealDate();
    void everyBoxIsStoredAndShownAgain();
    void cancelAddsNothing();
    void eventOnADayThatDoesNotExistIsRefused();
    void editInPlaceIsCheckedAndMovesTheReminder();
    void clickedPartOfATimeOrDateTakesTheDigitsTyped();
    void reopeningTheTablesDoesNotDuplicateReminders();
    void cardShowsCaptionsAndValues();
    void deletedEventIsNotAnnounced();

private:
    QStringList subjectsListed() const;
    void addEvent(int date, const char* time, const char* lead, const QString& subject);

    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<TestOrganizer> m_state;
    std::unique_ptr<DiaryPage> m_page;
};

void TestDiary::init()
{
    m_clock = std::make_unique<TestClock>(at("2026-12-15 09:00"));
    m_folder = std::make_unique<TestDataFolder>();
    m_state = std::make_unique<TestOrganizer>(m_folder->paths(),
                                              m_folder->filePath(QStringLiteral("key")));
    m_state->app.paths.createStartupFolders();
    m_state->DiaryDay = QDate(2026, 12, 15);
    QVERIFY(OpenTable(m_state->TableEvent, m_state->app.paths.EventTable, QString(),
                      &EventTableLayout(), nullptr));
    addEvent(20261215, "12:00", "00:30", QStringLiteral("обед"));
    addEvent(20261216, "08:00", "00:00", QStringLiteral("завтра"));
    QVERIFY(OpenOrganizerTables(*m_state, nullptr));
    m_page = std::make_unique<DiaryPage>();
    m_page->attach(*m_state, nullptr);
}

void TestDiary::cleanup()
{
    m_page.reset();
    m_state.reset();
    m_clock.reset();
}

void TestDiary::addEvent(int date, const char* time, const char* lead, const QString& subject)
{
    DbfTable& table = m_state->TableEvent;
    QVERIFY(table.append() && table.setInteger(QStringLiteral("DATE"), date) &&
            table.setString(QStringLiteral("TIME"), QString::fromLatin1(time)) &&
            table.setString(QStringLiteral("BEEP"), QString::fromLatin1(lead)) &&
            table.setString(QStringLiteral("TEMA"), subject) && table.post());
}

QStringList TestDiary::subjectsListed() const
{
    QStringList subjects;
    for (int row = 0; row < m_page->model()->rowCount(); ++row)
        subjects << m_page->model()->data(m_page->model()->index(row, 1)).toString();
    return subjects;
}

void TestDiary::listShowsTheChosenDay()
{
    QCOMPARE(subjectsListed(), QStringList{QStringLiteral("обед")});
    m_page->calendar()->setDate(QDate(2026, 12, 16));
    QCOMPARE(subjectsListed(), QStringList{QStringLiteral("завтра")});
    QCOMPARE(m_state->DiaryDay, QDate(2026, 12, 16));
    m_page->calendar()->setDate(QDate(2026, 12, 17));
    QCOMPARE(subjectsListed(), QStringList());
    m_page->editRecord(); // nothing to edit: no dialog comes up
}

void TestDiary::newEventGetsItsReminderAndEditsMoveIt()
{
    QCOMPARE(keysOf(m_state->ReminderList), QStringList{QStringLiteral("202612151130 обед")});
    ScriptedPrompter prompter;
    QString shownDate;
    prompter.answerDialog(InDialog<TEvent>([&](TEvent& event) {
        shownDate = event.box(QStringLiteral("DATE"))->text();
        event.box(QStringLiteral("TEMA"))->setText(QStringLiteral("врач"));
        event.timeBox(QStringLiteral("TIME"))->setTime(QTime(10, 0));
        event.timeBox(QStringLiteral("BEEP"))->setTime(QTime(0, 15));
        event.save();
    }));
    m_page->addRecord();
    QCOMPARE(shownDate, QStringLiteral("15.12.2026"));
    QCOMPARE(subjectsListed(), QStringList({QStringLiteral("обед"), QStringLiteral("врач")}));
    QCOMPARE(keysOf(m_state->ReminderList), QStringList({QStringLiteral("202612151130 обед"),
                                                         QStringLiteral("202612150945 врач")}));

    // The time edited: the reminder moves, it is not added twice.
    QVERIFY(m_state->TableEvent.setRecNo(3));
    prompter.answerDialog(InDialog<TEvent>([](TEvent& event) {
        QCOMPARE(event.timeBox(QStringLiteral("TIME"))->time(), QTime(10, 0));
        event.timeBox(QStringLiteral("TIME"))->setTime(QTime(11, 0));
        event.save();
    }));
    m_page->editRecord();
    QCOMPARE(keysOf(m_state->ReminderList), QStringList({QStringLiteral("202612151130 обед"),
                                                         QStringLiteral("202612151045 врач")}));

    // Lead 00:00: the reminder goes.
    QVERIFY(m_state->TableEvent.setRecNo(3));
    prompter.answerDialog(InDialog<TEvent>([](TEvent& event) {
        event.timeBox(QStringLiteral("BEEP"))->setTime(QTime(0, 0));
        event.save();
    }));
    m_page->editRecord();
    QCOMPARE(keysOf(m_state->ReminderList), QStringList{QStringLiteral("202612151130 обед")});

    // Saved once the reminder's minute has passed: none.
    m_clock->set(at("2026-12-15 11:40"));
    QVERIFY(m_state->TableEvent.setRecNo(1));
    prompter.answerDialog(InDialog<TEvent>([](TEvent& event) { event.save(); }));
    m_page->editRecord();
    QCOMPARE(m_state->ReminderList, QStringList());
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
}

void TestDiary::reminderOfANewEventUsesTheRealDate()
{
    // At 09:50 today, with tomorrow shown: an event tomorrow at 10:00 is reminded tomorrow at
    // 09:45, although that time of day has passed today.
    m_clock->set(at("2026-12-15 09:50"));
    m_page->calendar()->setDate(QDate(2026, 12, 16));
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TEvent>([](TEvent& event) {
        QCOMPARE(event.box(QStringLiteral("DATE"))->text(), QStringLiteral("16.12.2026"));
        event.box(QStringLiteral("TEMA"))->setText(QStringLiteral("врач"));
        event.timeBox(QStringLiteral("TIME"))->setTime(QTime(10, 0));
        event.timeBox(QStringLiteral("BEEP"))->setTime(QTime(0, 15));
        event.save();
    }));
    m_page->addRecord();
    QCOMPARE(keysOf(m_state->ReminderList), QStringList({QStringLiteral("202612151130 обед"),
                                                         QStringLiteral("202612160945 врач")}));
    QVERIFY(!m_state->AddingRecord);
}

void TestDiary::everyBoxIsStoredAndShownAgain()
{
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TEvent>([](TEvent& event) {
        event.box(QStringLiteral("TEMA"))->setText(QStringLiteral("Совещание"));
        event.box(QStringLiteral("PROJECT"))->setText(QStringLiteral("Работа"));
        event.box(QStringLiteral("CONTACT"))->setText(QStringLiteral("Иванов"));
        event.box(QStringLiteral("PLACE"))->setText(QString(90, u'М'));
        event.box(QStringLiteral("DATE"))->setText(QStringLiteral("01.01.2027"));
        event.timeBox(QStringLiteral("TIME"))->setTime(QTime(9, 5));
        event.timeBox(QStringLiteral("LONG"))->setTime(QTime(1, 30));
        event.priority()->setCurrentIndex(4);
        event.readiness()->setValue(100);
        event.notes()->setPlainText(QStringLiteral("повестка"));
        event.save();
    }));
    m_page->addRecord();
    DbfTable& table = m_state->TableEvent;
    QVERIFY(table.setRecNo(3));
    QCOMPARE(table.asInteger(QStringLiteral("DATE")), 20270101);
    QCOMPARE(table.asString(QStringLiteral("TIME")), QStringLiteral("09:05"));
    QCOMPARE(table.asString(QStringLiteral("LONG")), QStringLiteral("01:30"));
    QCOMPARE(table.asString(QStringLiteral("BEEP")), QStringLiteral("00:00"));
    QCOMPARE(table.asString(QStringLiteral("PLACE")), QString(80, u'М'));
    QCOMPARE(table.asString(QStringLiteral("IMPORTANT")), QStringLiteral("5"));
    QCOMPARE(table.asString(QStringLiteral("PREPARE")), QStringLiteral("100"));
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QStringLiteral("повестка"));
    // Another day's event is not listed on the day shown.
    QCOMPARE(subjectsListed(), QStringList{QStringLiteral("обед")});

    m_page->calendar()->setDate(QDate(2027, 1, 1));
    QCOMPARE(subjectsListed(), QStringList{QStringLiteral("Совещание")});
    prompter.answerDialog(InDialog<TEvent>([](TEvent& event) {
        QCOMPARE(event.box(QStringLiteral("DATE"))->text(), QStringLiteral("01.01.2027"));
        QCOMPARE(event.timeBox(QStringLiteral("LONG"))->time(), QTime(1, 30));
        QCOMPARE(event.priority()->currentText(), QStringLiteral("5"));
        QCOMPARE(event.readiness()->value(), 100);
        QCOMPARE(event.box(QStringLiteral("CONTACT"))->text(), QStringLiteral("Иванов"));
    }));
    m_page->editRecord();
}

void TestDiary::cancelAddsNothing()
{
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TEvent>([](TEvent& event) {
        event.box(QStringLiteral("TEMA"))->setText(QStringLiteral("врач"));
        event.timeBox(QStringLiteral("BEEP"))->setTime(QTime(0, 15));
        event.findChild<QToolButton*>(QStringLiteral("CancelButton"))->click();
    }));
    m_page->addRecord();
    QCOMPARE(m_state->TableEvent.recordCount(), 2u);
    QCOMPARE(m_state->ReminderList.size(), 1);
}

void TestDiary::eventOnADayThatDoesNotExistIsRefused()
{
    ScriptedPrompter prompter;
    bool stillOpen = false;
    prompter.answerDialog(InDialog<TEvent>([&](TEvent& event) {
        event.box(QStringLiteral("TEMA"))->setText(QStringLiteral("врач"));
        event.box(QStringLiteral("DATE"))->setText(QStringLiteral("31.02.2020"));
        event.save();
        stillOpen = event.isVisible();
    }));
    prompter.pressButton(PromptButton::Ok);
    m_page->addRecord();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QVERIFY(stillOpen);
    QVERIFY(prompter.lastAsked().text.contains(QStringLiteral("31.02.2020")));
    QCOMPARE(m_state->TableEvent.recordCount(), 2u);
}

void TestDiary::editInPlaceIsCheckedAndMovesTheReminder()
{
    TableListModel* model = m_page->model();
    auto cell = [model](const char* field) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->headerData(column, Qt::Horizontal, TableListModel::FieldRole) ==
                QLatin1String(field))
                return model->index(0, column);
        }
        return QModelIndex();
    };
    ScriptedPrompter prompter;
    const struct {
        const char* field;
        const char* typed;
        const char* reminder; // empty: refused, the reminder as it was
    } edits[] = {
        {"TIME", "ab:cd", ""},
        {"BEEP", "99:99", ""},
        {"TIME", "10:00", "202612150930 обед"},
        {"BEEP", "0:45", "202612150915 обед"},
        {"TEMA", "обед с Анной", "202612150915 обед с Анной"},
        {"BEEP", "00:00", "-"}, // no lead time: no reminder
    };
    QString expected = QStringLiteral("202612151130 обед");
    for (const auto& edit : edits) {
        const bool refused = !*edit.reminder;
        if (refused)
            prompter.pressButton(PromptButton::Ok);
        QCOMPARE(model->setData(cell(edit.field), QString::fromUtf8(edit.typed)), !refused);
        QCOMPARE(prompter.pending(), 0);
        if (!refused)
            expected = QString::fromUtf8(edit.reminder);
        QCOMPARE(keysOf(m_state->ReminderList),
                 expected == u"-" ? QStringList() : QStringList{expected});
    }
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QCOMPARE(model->data(cell("TIME")).toString(), QStringLiteral("10:00"));
    QCOMPARE(model->data(cell("BEEP")).toString(), QStringLiteral("00:00"));
}

void TestDiary::clickedPartOfATimeOrDateTakesTheDigitsTyped()
{
    m_page->show();
    auto typeAfterClick = [](QWidget* box, const QString& digits) {
        auto* text = box->findChild<QLineEdit*>();
        QVERIFY(text);
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
        // Keys go where the focus is: the box, not the text inside it.
        QTest::keyClicks(box, digits);
    };
    typeAfterClick(m_page->calendar(), QStringLiteral("12031985"));
    QCOMPARE(m_page->calendar()->date(), QDate(1985, 3, 12));

    ScriptedPrompter prompter;
    QTime typed;
    prompter.answerDialog(InDialog<TEvent>([&](TEvent& event) {
        typeAfterClick(event.timeBox(QStringLiteral("TIME")), QStringLiteral("1230"));
        typed = event.timeBox(QStringLiteral("TIME"))->time();
    }));
    m_page->addRecord();
    QCOMPARE(typed, QTime(12, 30));
}

void TestDiary::reopeningTheTablesDoesNotDuplicateReminders()
{
    // As after a change of the main password: the tables are opened again.
    QVERIFY(OpenOrganizerTables(*m_state, nullptr));
    QVERIFY(OpenOrganizerTables(*m_state, nullptr));
    QCOMPARE(keysOf(m_state->ReminderList), QStringList{QStringLiteral("202612151130 обед")});
}

void TestDiary::cardShowsCaptionsAndValues()
{
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TEvent>([](TEvent& event) {
        event.box(QStringLiteral("PLACE"))->setText(QStringLiteral("  Дом  "));
        event.timeBox(QStringLiteral("BEEP"))->setTime(QTime(0, 15));
        const CardContent card = event.cardContent();
        QCOMPARE(card.captions.size(), 10);
        QCOMPARE(card.captions.at(4).text, QStringLiteral("Начало дата"));
        auto valueAt = [&](QPoint point) {
            for (const CardText& value : card.values)
                if (value.at == point)
                    return value.text;
            return QStringLiteral("(none)");
        };
        QCOMPARE(valueAt({10, 150}), QStringLiteral("Дом"));
        QCOMPARE(valueAt({110, 170}), QStringLiteral("15.12.2026"));
        QCOMPARE(valueAt({110, 230}), QStringLiteral("00:15"));
    }));
    m_page->addRecord();
}

void TestDiary::deletedEventIsNotAnnounced()
{
    QVERIFY(m_state->TableEvent.setRecNo(1));
    ScriptedPrompter prompter;
    prompter.pressButton(PromptButton::Ok);
    m_page->deleteRecord();
    QCOMPARE(subjectsListed(), QStringList());
    RecordingNotifications notifications;
    m_state->services.offer<NotificationService>(notifications);
    m_clock->set(at("2026-12-15 11:30"));
    AnnounceDueReminders(*m_state);
    QCOMPARE(notifications.announced, QStringList());
    QCOMPARE(m_state->ReminderList, QStringList());
}

QTEST_MAIN(TestDiary)
#include "tst_diary.moc"
