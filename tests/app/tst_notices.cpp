// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's notices and the tray's lists lead to what they tell of, from the running main
// window over a notification server on a bus of the test's own: a new message (opened, or
// played with "Прослушать"), a missed call, a received fax, a due reminder. The tray hears of
// the new messages and faxes as they come and go; a fax stays new until it is opened, across
// restarts.
#include "app/TMyDvorlin.h"
#include "fax/FaxMachine.h"
#include "fax/FaxModule.h"
#include "fax/FaxPage.h"
#include "organizer/DiaryPage.h"
#include "organizer/OrganizerModule.h"
#include "organizer/Reminders.h"
#include "platform/audio/SoundCard.h"
#include "support/FaxPages.h"
#include "support/NotificationServer.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/CallListModel.h"
#include "telephony/MessageInfo.h"
#include "telephony/PhonePage.h"
#include "telephony/SipLineService.h"
#include "telephony/TelephonyModule.h"
#include "telephony/engine/CallLog.h"
#include "telephony/engine/WaveFile.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

class TestNotices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }
    void init();
    void cleanup();

    void withoutALineAnsweringIsUnavailable();
    void aNewMessageLeadsToItself_data();
    void aNewMessageLeadsToItself();
    void aMissedCallLeadsToItInTheListOfCalls();
    void aFaxIsNewUntilItIsOpenedAcrossRestarts();
    void aReminderLeadsToItsEvent();

private:
    void startWindow();
    void closeWindow();
    TelephonyModule& telephony() { return *m_window->module<TelephonyModule>(); }
    PhonePage& phonePage() { return *m_window->findChild<PhonePage*>(); }
    FaxPage& faxPage() { return *m_window->findChild<FaxPage*>(); }
    // The page in front of the window.
    QWidget* pageInFront() const
    {
        return m_window->subPages(m_window->topPages()->currentIndex())->currentWidget();
    }
    // A message in the messages folder that plays (a tenth of a second), with its info file.
    QString writeMessage(const QString& entry, const QString& number, const QString& name,
                         const QDateTime& received, bool played);
    // The entry of the message selected in the list of messages.
    QString selectedMessage() const;
    // The number of the notice the desktop was shown last with the summary, once it is there
    // (0 when none comes).
    uint noticeShown(const QString& summary);

    NotificationServer m_server;
    RecordingTray m_tray;
    RecordingWarningSound m_sound;
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TMyDvorlin> m_window;
};

void TestNotices::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_server.shown.clear();
    SoundDevices devices;
    devices.sink = u"fakesink sync=false"_s;
    SoundDevices::install(devices);
}

void TestNotices::cleanup()
{
    closeWindow();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_folder.reset();
    SoundDevices::install(SoundDevices());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestNotices::startWindow()
{
    m_window =
        std::make_unique<TMyDvorlin>(m_folder->paths(), m_folder->filePath(u"key/secret.key"_s));
    m_tray = RecordingTray();
    m_window->services().offer<TrayService>(m_tray);
    m_window->services().offer<WarningSoundService>(m_sound);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The first idle moment of the window (the test's waits never let the event loop block).
    m_window->idle();
    // Told once the window is up: how answering stands and what waits.
    QTRY_VERIFY(!m_tray.lights.isEmpty() && !m_tray.faxCounts.isEmpty());
    QTRY_VERIFY(!phonePage().messageFolder().reading());
}

void TestNotices::closeWindow()
{
    if (!m_window)
        return;
    m_window->services().withdraw<TrayService>(m_tray);
    m_window->services().withdraw<WarningSoundService>(m_sound);
    m_window.reset();
}

QString TestNotices::writeMessage(const QString& entry, const QString& number, const QString& name,
                                  const QDateTime& received, bool played)
{
    const QString wave = m_folder->paths().TelFolder + entry + u".wav"_s;
    QDir().mkpath(m_folder->paths().TelFolder);
    QString error;
    if (!WriteLineWave(wave, std::vector<int16_t>(800, 1000), true, &error))
        qWarning("%s", qPrintable(error));
    MessageInfo info;
    info.number = number;
    info.name = name;
    info.received = received;
    info.seconds = 0.1;
    info.played = played;
    if (!WriteMessageInfo(wave, info, &error))
        qWarning("%s", qPrintable(error));
    return wave;
}

QString TestNotices::selectedMessage() const
{
    const QTableWidget* list = m_window->findChild<PhonePage*>()->messageList();
    const QList<QTableWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : list->item(selected.first()->row(), 0)->text();
}

uint TestNotices::noticeShown(const QString& summary)
{
    if (!QTest::qWaitFor([&] { return m_server.lastWith(summary) != 0; }, 5000))
        return 0;
    return m_server.lastWith(summary);
}

// No line device is set up: the tray shows answering out of reach, and its "on" does nothing.
void TestNotices::withoutALineAnsweringIsUnavailable()
{
    startWindow();
    QCOMPARE(m_tray.lights, QList<AnsweringLight>{AnsweringLight::Unavailable});
    telephony().StartAnswering();
    QVERIFY(!telephony().AnsweringOn());
    QCOMPARE(m_tray.lights, QList<AnsweringLight>{AnsweringLight::Unavailable});
}

void TestNotices::aNewMessageLeadsToItself_data()
{
    QTest::addColumn<QString>("way"); // "default", "button0" (Прослушать), "tray"
    QTest::addColumn<bool>("plays");
    QTest::newRow("a click on the notice") << u"default"_s << false;
    QTest::newRow("Прослушать") << u"button0"_s << true;
    QTest::newRow("its line in the tray's menu") << u"tray"_s << false;
}

// The tray lists the unheard messages, newest first; a new one comes in at the top. Its notice
// (or its line in the tray) brings the telephone page up with it selected in "Сообщения";
// "Прослушать" also plays it, as a double click does, and then it is heard.
void TestNotices::aNewMessageLeadsToItself()
{
    QFETCH(QString, way);
    QFETCH(bool, plays);
    writeMessage(u"Call20250101080000"_s, u"205"_s, u"Старый"_s,
                 QDateTime(QDate(2025, 1, 1), QTime(8, 0)), true);
    writeMessage(u"Call20250102090000"_s, u"+74951112233"_s, QString(),
                 QDateTime(QDate(2025, 1, 2), QTime(9, 0)), false);
    startWindow();
    QCOMPARE(m_tray.messageCounts.last(), 1);
    QCOMPARE(m_tray.titles(WaitingKind::Messages), QStringList{u"+74951112233, 02.01 09:00"_s});

    // A caller leaves a message.
    const QString wave = writeMessage(u"Call20250103101500"_s, u"201"_s, u"Иван Петров"_s,
                                      QDateTime(QDate(2025, 1, 3), QTime(10, 15)), false);
    emit telephony().machine()->messageSaved(wave, u"201"_s, u"Иван Петров"_s);
    QTRY_COMPARE(m_tray.messageCounts.last(), 2);
    QCOMPARE(m_tray.titles(WaitingKind::Messages),
             (QStringList{u"Иван Петров, 03.01 10:15"_s, u"+74951112233, 02.01 09:00"_s}));
    const uint notice = noticeShown(u"Новое сообщение на автоответчике"_s);
    QVERIFY(notice != 0);
    QCOMPARE(m_server.shown.at(notice - 1).body, u"Звонивший: 201 Иван Петров"_s);
    QVERIFY(m_server.shown.at(notice - 1).actions.contains(u"Прослушать"_s));

    // The user is elsewhere: another page, the list of calls, another message selected.
    phonePage().messageList()->selectRow(0);
    phonePage().tabs()->setCurrentIndex(1);
    m_window->topPages()->setCurrentIndex(0);
    const int toldBefore = int(m_tray.messageCounts.size());
    if (way == u"tray"_s)
        m_tray.messages.front().open();
    else
        m_server.click(notice, way);
    QTRY_COMPARE(pageInFront(), &phonePage());
    QCOMPARE(phonePage().tabs()->currentIndex(), 0);
    QCOMPARE(selectedMessage(), u"Call20250103101500"_s);
    if (plays) {
        // Played on the computer, then it counts as heard: the tray lists the other one alone.
        QTRY_COMPARE(m_tray.messageCounts.last(), 1);
        QCOMPARE(m_tray.titles(WaitingKind::Messages), QStringList{u"+74951112233, 02.01 09:00"_s});
        QTRY_VERIFY(telephony().State().answerState != AnswerState::LocalPlayback);
        QCOMPARE(phonePage().unplayedLabel()->text(), u"Новых сообщений: 1"_s);
    } else {
        QTest::qWait(300);
        QCOMPARE(int(m_tray.messageCounts.size()), toldBefore);
        QCOMPARE(telephony().State().answerState, AnswerState::Idle);
    }
}

// A call that rang with nobody answering and no message left has its notice; a click on it
// shows the call in "Журнал звонков" (other calls have come since).
void TestNotices::aMissedCallLeadsToItInTheListOfCalls()
{
    CallRecord before;
    before.time = QDateTime(QDate(2025, 1, 1), QTime(8, 0));
    before.number = u"301"_s;
    before.outcome = CallOutcome::ByYou;
    m_folder->write(u"TEL/calls.csv"_s, CallLog::HeaderLine() + CallLog::RecordLine(before));
    startWindow();
    LineService& line = telephony().line();
    emit line.callArrivedOnLine(u"202"_s, u"Соседка"_s);
    emit line.callEndedOnLine();
    const uint notice = noticeShown(u"Пропущенный звонок"_s);
    QVERIFY(notice != 0);
    QCOMPARE(m_server.shown.at(notice - 1).body, u"Соседка (202)"_s);
    QCOMPARE(telephony().callLog()->records().last().outcome, CallOutcome::Missed);
    // A call the user makes comes in above it: no notice for that one.
    CallRecord later = before;
    later.time = QDateTime::currentDateTime();
    later.number = u"303"_s;
    later.outcome = CallOutcome::Dialled;
    QVERIFY(telephony().callLog()->append(later));

    m_window->topPages()->setCurrentIndex(0);
    m_server.click(notice, u"default"_s);
    QTRY_COMPARE(pageInFront(), &phonePage());
    QCOMPARE(phonePage().tabs()->currentIndex(), 1);
    const QModelIndex current = phonePage().callList()->currentIndex();
    QCOMPARE(current.row(), 1);
    QCOMPARE(current.siblingAtColumn(CallListModel::Number).data().toString(), u"202"_s);
    QVERIFY(phonePage().callList()->selectionModel()->isRowSelected(1));
    QCOMPARE(m_server.lastWith(u"Пропущенный звонок"_s), notice);
}

// Two faxes come: both new, newest first. The notice of the second shows it; the first stays
// new after a restart until its line in the tray shows it; after another restart nothing is new.
void TestNotices::aFaxIsNewUntilItIsOpenedAcrossRestarts()
{
    const QString in = m_folder->paths().FaxInFolder;
    QDir().mkpath(in);
    const QString first = in + u"01030001.tif"_s;
    const QString second = in + u"01030002.tif"_s;
    for (const QString& file : {first, second})
        QVERIFY(WriteFaxTiff(file, PatternPages(1, 60)));
    startWindow();
    QCOMPARE(m_tray.faxCounts.last(), 0);
    {
        TestClock clock(QDateTime(QDate(2025, 1, 3), QTime(10, 15)));
        for (const auto& [file, from] : {std::pair{first, u"PEER-A"_s}, std::pair{second, u""_s}}) {
            FaxResult result;
            result.ok = true;
            result.pages = 1;
            result.remoteId = from;
            emit m_window->module<FaxModule>()->machine()->transferEnded(false, result, file);
        }
    }
    QCOMPARE(m_tray.faxCounts.last(), 2);
    QCOMPARE(m_tray.titles(WaitingKind::Faxes),
             (QStringList{u"Номер не определён, 03.01 10:15"_s, u"PEER-A, 03.01 10:15"_s}));
    QTRY_COMPARE(std::count_if(m_server.shown.cbegin(), m_server.shown.cend(),
                               [](const NotificationServer::Shown& shown) {
                                   return shown.summary == u"Принят факс"_s;
                               }),
                 2);
    const uint notice = m_server.lastWith(u"Принят факс"_s);
    QCOMPARE(m_server.shown.at(notice - 1).body, u"От: номер не определён, страниц: 1"_s);

    m_window->topPages()->setCurrentIndex(0);
    m_server.click(notice, u"default"_s);
    QTRY_COMPARE(pageInFront(), &faxPage());
    QCOMPARE(faxPage().inList()->currentIndex().data().toString(), u"01030002.tif"_s);
    QCOMPARE(faxPage().CurrentFaxFile(), second);
    QCOMPARE(m_tray.titles(WaitingKind::Faxes), QStringList{u"PEER-A, 03.01 10:15"_s});

    closeWindow();
    startWindow();
    QCOMPARE(m_tray.titles(WaitingKind::Faxes), QStringList{u"PEER-A, 03.01 10:15"_s});
    m_window->topPages()->setCurrentIndex(0);
    m_tray.faxes.front().open();
    QCOMPARE(pageInFront(), &faxPage());
    QCOMPARE(faxPage().inList()->currentIndex().data().toString(), u"01030001.tif"_s);
    QCOMPARE(faxPage().CurrentFaxFile(), first);
    QCOMPARE(m_tray.faxCounts.last(), 0);

    closeWindow();
    startWindow();
    QCOMPARE(m_tray.faxCounts, QList<int>{0});
    const QJsonDocument store = QJsonDocument::fromJson(m_folder->read(u"FAX/newfaxes.json"_s));
    QVERIFY(store.isObject());
    QVERIFY(store.object().value(u"faxes"_s).toArray().isEmpty());
}

// The diary shows another day; the reminder's notice brings it to the event's day with the
// event selected.
void TestNotices::aReminderLeadsToItsEvent()
{
    startWindow();
    OrganizerState& organizer = m_window->module<OrganizerModule>()->state();
    const QList<EventTimes> events = {{QDate(2026, 12, 14), u"09:00"_s, u"00:15"_s, u"вчера"_s},
                                      {QDate(2026, 12, 15), u"10:00"_s, u"00:10"_s, u"завтрак"_s},
                                      {QDate(2026, 12, 15), u"12:00"_s, u"00:30"_s, u"обед"_s}};
    for (const EventTimes& event : events)
        QVERIFY(organizer.TableEvent.append() &&
                organizer.TableEvent.setInteger(u"DATE"_s, DayNumber(event.date)) &&
                organizer.TableEvent.setString(u"TIME"_s, event.time) &&
                organizer.TableEvent.setString(u"BEEP"_s, event.lead) &&
                organizer.TableEvent.setString(u"TEMA"_s, event.subject) &&
                organizer.TableEvent.post());
    organizer.ReminderList = {ReminderEntryOf(events.at(1)), ReminderEntryOf(events.at(2))};
    TestClock clock(QDateTime(QDate(2026, 12, 15), QTime(11, 30, 5)));
    m_window->module<OrganizerModule>()->reminderTick();
    const uint notice = noticeShown(u"обед"_s);
    QVERIFY(notice != 0);
    QCOMPARE(m_server.shown.at(notice - 1).body, u"Напоминание: начало в 12:00"_s);

    DiaryPage* diary = m_window->findChild<DiaryPage*>();
    QVERIFY(diary->calendar()->date() != QDate(2026, 12, 15));
    m_window->topPages()->setCurrentIndex(2);
    m_server.click(notice, u"default"_s);
    QTRY_COMPARE(pageInFront(), diary);
    QCOMPARE(diary->calendar()->date(), QDate(2026, 12, 15));
    QCOMPARE(diary->model()->rowCount(), 2);
    const QModelIndex current = diary->grid()->currentIndex();
    QVERIFY(current.isValid());
    QCOMPARE(diary->model()->recnoAt(current.row()), 3u);
    QVERIFY(diary->grid()->selectionModel()->isRowSelected(current.row()));
    QCOMPARE(organizer.TableEvent.recNo(), 3u);
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
