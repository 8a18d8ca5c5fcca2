// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/OrganizerTables.h"
#include "organizer/Reminders.h"
#include "platform/clock/Clock.h"
#include "support/RecordingServices.h"
#include "support/TableFixture.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QTest>

using namespace dbf;

namespace {

// Seconds are zero. Text in another form gives an invalid QDateTime, so the literals must match
// the pattern exactly.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

// The subject part of a list entry has a fixed width. leftJustified only pads here; a subject
// longer than kSubjectWidth would stay longer.
QString padded(const QString& subject)
{
    return subject.leftJustified(kSubjectWidth);
}

} // namespace

// Checks the reminder list from its smallest piece upwards: one entry computed from an event, the
// list built from a table, its update when an event is saved, and the tick that announces and
// removes. An entry is a string of twelve digits, yyyyMMddhhmm, followed by the padded subject. Qt
// Test runs a test once for every row of the function with the same name and "_data".
class TestReminders : public QObject {
    Q_OBJECT

private slots:
    void dueEntries_data();
    void dueEntries();
    void listIsBuiltFromEveryRecordInFileOrder();
    void savingUpdatesTheList_data();
    void savingUpdatesTheList();
    void tickAnnouncesAndRemovesWhatIsDue();
};

// The values of a row must follow the order of the columns: event date, start, lead, the present
// moment and the expected key. The reminder falls at start minus lead, so 10:00 with 00:15 gives
// 09:45.
void TestReminders::dueEntries_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("key"); // empty: no reminder
    const QDate today(2026, 12, 15);
    const QString none;
    QTest::newRow("today, saved well before")
        << today << "10:00"
        << "00:15" << at("2026-12-15 09:00") << "202612150945";
    // The bound is inclusive: at 09:45 a reminder for 09:45 is still listed.
    QTest::newRow("today, saved in the reminder's minute")
        << today << "10:00"
        << "00:15" << at("2026-12-15 09:45") << "202612150945";
    QTest::newRow("today, reminder already past") << today << "10:00"
                                                  << "00:15" << at("2026-12-15 09:50") << none;
    // 00:30 less one hour is 23:30 of the day before, so the date part has to step back over the
    // month's end, to 28 February.
    QTest::newRow("first of a month: the last day before")
        << QDate(2027, 3, 1) << "00:30"
        << "01:00" << at("2026-12-15 09:00") << "202702282330";
    // 00:10 less twenty minutes is 23:50 on 29 February, which exists in 2028.
    QTest::newRow("leap year") << QDate(2028, 3, 1) << "00:10"
                               << "00:20" << at("2026-12-15 09:00") << "202802292350";
    QTest::newRow("1 January: the year before")
        << QDate(2027, 1, 1) << "00:30"
        << "01:00" << at("2026-12-15 09:00") << "202612312330";
    // 10:00 less 10:00 is 00:00 of the same day; a difference of zero must not step back to the
    // day before.
    QTest::newRow("lead equal to the start: midnight")
        << QDate(2027, 1, 1) << "10:00"
        << "10:00" << at("2026-12-15 09:00") << "202701010000";
    // The reminder was for 23:30 and it is 23:45, yet the entry is kept. The check for a passed
    // reminder concerns events of today; this one is tomorrow's.
    QTest::newRow("tomorrow, reminder tonight already past, still listed")
        << QDate(2026, 12, 16) << "00:30"
        << "01:00" << at("2026-12-15 23:45") << "202612152330";
    // A zero lead means no reminder, not one at the start itself. A blank lead, in the next row,
    // counts the same.
    QTest::newRow("lead 00:00") << today << "10:00"
                                << "00:00" << at("2026-12-15 09:00") << none;
    QTest::newRow("no lead") << today << "10:00"
                             << "" << at("2026-12-15 09:00") << none;
    QTest::newRow("no start time") << today << ""
                                   << "00:15" << at("2026-12-15 09:00") << none;
    QTest::newRow("yesterday") << QDate(2026, 12, 14) << "10:00"
                               << "00:15" << at("2026-12-15 09:00") << none;
    QTest::newRow("no date") << QDate() << "10:00"
                             << "00:15" << at("2026-12-15 09:00") << none;
    // An hour of 25 gives no entry at all, rather than running over into the next day.
    QTest::newRow("a time that is not one") << today << "25:00"
                                            << "00:15" << at("2026-12-15 09:00") << none;
}

void TestReminders::dueEntries()
{
    QFETCH(QDate, date);
    QFETCH(QString, time);
    QFETCH(QString, lead);
    QFETCH(QDateTime, now);
    QFETCH(QString, key);
    // The braces fill the event in the order date, start, lead, subject.
    const QString entry = DueReminderEntry({date, time, lead, QStringLiteral("Врач")}, now);
    if (key.isEmpty()) {
        QCOMPARE(entry, QString());
    } else {
        QCOMPARE(entry, key + padded(QStringLiteral("Врач")));
        // Reading the subject back drops the padding, so the pair is checked in both directions.
        QCOMPARE(SubjectOf(entry), QStringLiteral("Врач"));
    }
}

// Six records, of which three earn an entry at 10:00 on the 15th. "вчера" is a day old, "прошло"
// was due at 07:30, and "удалённое" is deleted.
void TestReminders::listIsBuiltFromEveryRecordInFileOrder()
{
    TestDataFolder folder;
    DbfTable events;
    QVERIFY(OpenTable(events, folder.filePath(QStringLiteral("event.dbf")), QString(),
                      &EventTableLayout(), nullptr));
    const struct {
        int date;
        const char* time;
        const char* lead;
        const char16_t* subject;
    } rows[] = {
        {20261215, "12:00", "00:30", u"обед"},      {20261214, "12:00", "00:30", u"вчера"},
        {20261220, "09:00", "01:00", u"поезд"},     {20261215, "08:00", "00:30", u"прошло"},
        {20261216, "10:00", "00:10", u"удалённое"}, {20261215, "12:00", "00:30", u"звонок"}};
    for (const auto& row : rows)
        QVERIFY(events.append() && events.setInteger(QStringLiteral("DATE"), row.date) &&
                events.setString(QStringLiteral("TIME"), QString::fromLatin1(row.time)) &&
                events.setString(QStringLiteral("BEEP"), QString::fromLatin1(row.lead)) &&
                events.setString(QStringLiteral("TEMA"), QString::fromUtf16(row.subject)) &&
                events.post());
    // Records count from 1, so 5 is "удалённое", which would otherwise have a reminder.
    QVERIFY(events.setRecNo(5) && events.deleteRecord());
    // Neither a filter nor a sort order hides or reorders anything.
    QVERIFY(events.setFilterExpression(QStringLiteral("DATE=20261214")) &&
            events.setFiltered(true));
    // An index by subject would put "звонок" before "обед".
    QVERIFY(events.createIndex(folder.filePath(QStringLiteral("event.ntx")), QStringLiteral("TEMA"),
                               true));
    // The result follows the file, not the time: the entry for the 20th stands between two for the
    // 15th.
    const QStringList list = BuildReminderList(events, at("2026-12-15 10:00"));
    QCOMPARE(list,
             QStringList({QStringLiteral("202612151130") + padded(QStringLiteral("обед")),
                          QStringLiteral("202612200800") + padded(QStringLiteral("поезд")),
                          QStringLiteral("202612151130") + padded(QStringLiteral("звонок"))}));

    // Two events in the same minute go in one tick; the rest stays.
    QStringList pending = list;
    // One minute early nothing is taken. At 11:30 both entries of that minute leave the list, and
    // the train on the 20th remains.
    QCOMPARE(TakeDueReminders(pending, at("2026-12-15 11:29")), QStringList());
    QCOMPARE(TakeDueReminders(pending, at("2026-12-15 11:30")).size(), 2);
    QCOMPARE(pending, QStringList{list.at(1)});
}

// Entries are shortened to a key and one letter. The moved one keeps the letter of the first but
// has a later time, as after an edit.
void TestReminders::savingUpdatesTheList_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("old");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QStringList>("after");
    const QString a = QStringLiteral("202612151130A");
    const QString b = QStringLiteral("202612151200B");
    const QString moved = QStringLiteral("202612151300A");
    // Appended at the end, though 11:30 comes before 12:00: the list is not kept sorted.
    QTest::newRow("new event") << QStringList{b} << a << QString() << true << QStringList{b, a};
    // An empty fresh entry means that the event has no reminder, so nothing is appended.
    QTest::newRow("new event, no reminder")
        << QStringList{b} << QString() << a << true << QStringList{b};
    // The new entry takes the place of the old one, at the same position.
    QTest::newRow("time edited: moved, not duplicated")
        << QStringList{a, b} << moved << a << false << QStringList{moved, b};
    QTest::newRow("lead set to 00:00: removed")
        << QStringList{a, b} << QString() << a << false << QStringList{b};
    // The old entry is not in the list, so there is nothing to replace and the new one is
    // appended.
    QTest::newRow("edited event that had none")
        << QStringList{b} << moved << a << false << QStringList{b, moved};
    QTest::newRow("unchanged event: the same one entry")
        << QStringList{a, b} << a << a << false << QStringList{a, b};
}

void TestReminders::savingUpdatesTheList()
{
    QFETCH(QStringList, before);
    QFETCH(QString, fresh);
    QFETCH(QString, old);
    QFETCH(bool, added);
    QFETCH(QStringList, after);
    // Changes the list it is given, so the variable holds the result afterwards.
    UpdateReminderList(before, fresh, old, added);
    QCOMPARE(before, after);
}

void TestReminders::tickAnnouncesAndRemovesWhatIsDue()
{
    TestDataFolder folder;
    TestOrganizer state(folder.paths(), folder.filePath(QStringLiteral("key")));
    RecordingNotifications notifications;
    // Offered before the first tick, so that announcements are recorded here.
    state.services.offer<NotificationService>(notifications);
    state.app.paths.createStartupFolders();
    QVERIFY(OpenTable(state.TableEvent, state.app.paths.EventTable, QString(), &EventTableLayout(),
                      nullptr));
    // The event behind the first reminder; the others have none any more.
    QVERIFY(AppendRecords(state.TableEvent, {{{QStringLiteral("DATE"), 20261215},
                                              {QStringLiteral("TIME"), QStringLiteral("12:00")},
                                              {QStringLiteral("BEEP"), QStringLiteral("00:30")},
                                              {QStringLiteral("TEMA"), QStringLiteral("обед")}}}));
    // Filled by hand instead of built from the table, so that two entries have no event behind
    // them. The one for 11:31 stands between the two that are due, which shows that removal skips
    // over it.
    state.ReminderList = {QStringLiteral("202612151130") + padded(QStringLiteral("обед")),
                          QStringLiteral("202612151131") + padded(QStringLiteral("позже")),
                          QStringLiteral("202612151130") + padded(QStringLiteral("звонок"))};
    TestClock clock(at("2026-12-15 11:30"));
    // Nine seconds into the minute: a tick need not fall on the full minute for 11:30 to be due.
    clock.advanceSeconds(9);
    AnnounceDueReminders(state);
    AnnounceDueReminders(state); // a second tick in the same minute finds nothing more
    // Each is announced once, with the subject as the diary shows it.
    QCOMPARE(notifications.announced,
             QStringList({QStringLiteral("обед"), QStringLiteral("звонок")}));
    // With the event's start time where the event is still there.
    QCOMPARE(notifications.starts, QStringList({QStringLiteral("12:00"), QString()}));
    QCOMPARE(state.ReminderList.size(), 1);
    QCOMPARE(SubjectOf(state.ReminderList.first()), QStringLiteral("позже"));
}

QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
