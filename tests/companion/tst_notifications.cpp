// SPDX-License-Identifier: GPL-3.0-or-later
// Reminders announced as "Звуковая система" chooses.
#include "companion/BirthdayAnnouncer.h"
#include "companion/CompanionModule.h"
#include "companion/TTune_Event.h"
#include "companion/engine/SpeechOutput.h"
#include "companion/engine/SpeechSettings.h"
#include "support/NotificationServer.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimeEdit>
#include <QToolButton>
#include <QUrl>

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    // A session bus of the test's own, with a notification server on it.
    void initTestCase();
    void cleanupTestCase();
    void everyReminderIsSeenOnTheDesktop();
    void aNoticeWithButtonsTellsTheButtonClicked();
    void aNoticeLeadsWhereItsClickOrButtonLeads_data();
    void aNoticeLeadsWhereItsClickOrButtonLeads();
    void noticesOfTheDesktopThatNeverClosesThemAreForgottenOldestFirst();
    void aDesktopWithoutButtonsShowsPlainNotices();
    void reminderIsAnnouncedAsTheItemChosen_data();
    void reminderIsAnnouncedAsTheItemChosen();
    void settingsOpenTheDialog();
    void soundFileIsChosenSavedAndPutBackOnCancel();
    void birthdaysAreToldWhenChosen();

private:
    NotificationServer m_server;
};

void TestNotifications::initTestCase()
{
    QVERIFY(m_server.start());
}

void TestNotifications::cleanupTestCase()
{
    m_server.stop();
}

void TestNotifications::everyReminderIsSeenOnTheDesktop()
{
    TestDataFolder folder;
    const SpeechSettings settings(folder.paths().IniFile);
    Services services;
    CompanionNotifications notifications(settings, services);
    m_server.shown.clear();
    notifications.AnnounceReminder(QStringLiteral("обед с Анной   "), QStringLiteral("12:30"), {});
    notifications.AnnounceReminder(QStringLiteral("звонок"), QString(), {});
    QTRY_COMPARE(m_server.shown.size(), 2);
    QCOMPARE(m_server.shown.at(0).application, QStringLiteral("MyDvorlin"));
    QCOMPARE(m_server.shown.at(0).summary, QStringLiteral("обед с Анной"));
    QCOMPARE(m_server.shown.at(0).body, QStringLiteral("Напоминание: начало в 12:30"));
    QCOMPARE(m_server.shown.at(1).summary, QStringLiteral("звонок"));
    QCOMPARE(m_server.shown.at(1).body, QStringLiteral("Напоминание"));
}

// A caller ringing through: the notice has its buttons and the contact's photo; the click comes
// back once, on this thread; a notice withdrawn is closed, also one withdrawn before the
// desktop has said its number, and calls nothing after.
void TestNotifications::aNoticeWithButtonsTellsTheButtonClicked()
{
    TestDataFolder folder;
    const SpeechSettings settings(folder.paths().IniFile);
    Services services;
    CompanionNotifications notifications(settings, services, folder.filePath(QStringLiteral("n/")));
    m_server.shown.clear();
    m_server.closed.clear();
    QStringList chosen;
    const QByteArray photo("\x89PNG photo bytes");
    const quint32 id = notifications.PostActionNotice(
        QStringLiteral("Звонит: Иван Петров (201)"), QString(), photo,
        {{QStringLiteral("answer"), QStringLiteral("Ответить")},
         {QStringLiteral("refuse"), QStringLiteral("Отклонить")}},
        [&](const QString& action) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            chosen << action;
        });
    QVERIFY(id != 0);
    QTRY_COMPARE(m_server.shown.size(), 1);
    const NotificationServer::Shown shown = m_server.shown.first();
    QCOMPARE(shown.summary, QStringLiteral("Звонит: Иван Петров (201)"));
    QCOMPARE(shown.actions, QStringList({QStringLiteral("answer"), QStringLiteral("Ответить"),
                                         QStringLiteral("refuse"), QStringLiteral("Отклонить")}));
    QFile image(QUrl(shown.hints.value(QStringLiteral("image-path")).toString()).toLocalFile());
    QVERIFY(image.open(QIODevice::ReadOnly));
    QCOMPARE(image.readAll(), photo);
    image.close();
    // Another program's notice clicked is none of ours.
    m_server.click(77, QStringLiteral("answer"));
    m_server.click(1, QStringLiteral("answer"));
    m_server.click(1, QStringLiteral("refuse"));
    QTRY_COMPARE(chosen, QStringList{QStringLiteral("answer")});
    QTest::qWait(200);
    QCOMPARE(chosen, QStringList{QStringLiteral("answer")});
    QVERIFY(!image.exists());

    // Withdrawn at once, before the desktop answered: closed once it has.
    const quint32 second =
        notifications.PostActionNotice(QStringLiteral("Звонит: 202"), QString(), QByteArray(),
                                       {{QStringLiteral("answer"), QStringLiteral("Ответить")}},
                                       [&](const QString& action) { chosen << action; });
    notifications.WithdrawNotice(second);
    QTRY_VERIFY(m_server.closed.contains(2u));
    m_server.click(2, QStringLiteral("answer"));
    QTest::qWait(200);
    QCOMPARE(chosen, QStringList{QStringLiteral("answer")});
}

void TestNotifications::aNoticeLeadsWhereItsClickOrButtonLeads_data()
{
    QTest::addColumn<QString>("clicked"); // the action the desktop tells
    QTest::addColumn<QStringList>("done");
    QTest::newRow("the notice") << "default" << QStringList{QStringLiteral("open")};
    QTest::newRow("its button") << "button0" << QStringList{QStringLiteral("play")};
    QTest::newRow("another program's action") << "answer" << QStringList();
}

// A new message: a click on the notice opens it, "Прослушать" plays it; one of them, once. The
// notice looks as a plain one does (a desktop without buttons shows just that), and a notice
// that leads nowhere is a plain one.
void TestNotifications::aNoticeLeadsWhereItsClickOrButtonLeads()
{
    QFETCH(QString, clicked);
    QFETCH(QStringList, done);
    TestDataFolder folder;
    const SpeechSettings settings(folder.paths().IniFile);
    Services services;
    CompanionNotifications notifications(settings, services);
    m_server.shown.clear();
    QStringList did;
    notifications.PostOpenableNotice(
        QStringLiteral("Новое сообщение на автоответчике"), QStringLiteral("Звонивший: 201"),
        [&did] { did << QStringLiteral("open"); }, {{QStringLiteral("Прослушать"), [&did] {
                                                         did << QStringLiteral("play");
                                                     }}});
    notifications.PostOpenableNotice(QStringLiteral("Почта"), QStringLiteral("текст"), {}, {});
    notifications.PostNotice(QStringLiteral("Телефон"), QStringLiteral("событие"));
    QTRY_COMPARE(m_server.shown.size(), 3);
    const NotificationServer::Shown notice = m_server.shown.at(0);
    QCOMPARE(notice.summary, QStringLiteral("Новое сообщение на автоответчике"));
    QCOMPARE(notice.body, QStringLiteral("Звонивший: 201"));
    QCOMPARE(notice.actions,
             QStringList({QStringLiteral("default"), QStringLiteral("Открыть"),
                          QStringLiteral("button0"), QStringLiteral("Прослушать")}));
    // As the plain notice: its icon, the desktop's own time, no urgency of a call.
    const NotificationServer::Shown plain = m_server.shown.at(2);
    for (const NotificationServer::Shown& each : {notice, m_server.shown.at(1)}) {
        QCOMPARE(each.icon, plain.icon);
        QCOMPARE(each.timeout, plain.timeout);
        QCOMPARE(each.hints, plain.hints);
    }
    QVERIFY(m_server.shown.at(1).actions.isEmpty());
    m_server.click(1, clicked);
    QTRY_COMPARE(did, done);
    // Once: the notice is done with.
    m_server.click(1, QStringLiteral("default"));
    m_server.click(1, QStringLiteral("button0"));
    QTest::qWait(200);
    QCOMPARE(did, done);
}

void TestNotifications::noticesOfTheDesktopThatNeverClosesThemAreForgottenOldestFirst()
{
    TestDataFolder folder;
    const SpeechSettings settings(folder.paths().IniFile);
    Services services;
    CompanionNotifications notifications(settings, services);
    m_server.shown.clear();
    QList<int> opened;
    constexpr int kPosted = DesktopNotices::kKeptNotices + 1;
    for (int n = 1; n <= kPosted; ++n)
        notifications.PostOpenableNotice(QStringLiteral("Пропущенный звонок"), QString::number(n),
                                         [&opened, n] { opened << n; }, {});
    QTRY_COMPARE(m_server.shown.size(), kPosted);
    m_server.click(1, QStringLiteral("default"));
    m_server.click(2, QStringLiteral("default"));
    m_server.click(uint(kPosted), QStringLiteral("default"));
    QTRY_COMPARE(opened, (QList<int>{2, kPosted}));
    QTest::qWait(100);
    QCOMPARE(opened, (QList<int>{2, kPosted}));
    // A reminder's notice shows its event.
    bool shown = false;
    notifications.AnnounceReminder(QStringLiteral("обед"), QStringLiteral("12:00"),
                                   [&shown] { shown = true; });
    QTRY_COMPARE(m_server.lastWith(QStringLiteral("обед")), uint(kPosted + 1));
    m_server.click(uint(kPosted + 1), QStringLiteral("default"));
    QTRY_VERIFY(shown);
}

// The desktop says it shows no buttons: the notices come as plain ones, text and look, also
// those posted before it had said so; a caller ringing through too.
void TestNotifications::aDesktopWithoutButtonsShowsPlainNotices()
{
    TestDataFolder folder;
    const SpeechSettings settings(folder.paths().IniFile);
    Services services;
    m_server.shown.clear();
    m_server.buttons = false;
    const auto withButtons = qScopeGuard([this] { m_server.buttons = true; });
    CompanionNotifications notifications(settings, services);
    notifications.PostOpenableNotice(QStringLiteral("Принят факс"),
                                     QStringLiteral("От: PEER, страниц: 2"), [] {},
                                     {{QStringLiteral("Открыть"), [] {
                                       }}});
    notifications.PostActionNotice(QStringLiteral("Звонит: 201"), QString(), QByteArray(),
                                   {{QStringLiteral("answer"), QStringLiteral("Ответить")}},
                                   [](const QString&) {});
    notifications.PostNotice(QStringLiteral("Телефон"), QStringLiteral("событие"));
    QTRY_COMPARE(m_server.shown.size(), 3);
    QCOMPARE(m_server.shown.at(0).summary, QStringLiteral("Принят факс"));
    QCOMPARE(m_server.shown.at(0).body, QStringLiteral("От: PEER, страниц: 2"));
    QCOMPARE(m_server.shown.at(0).icon, m_server.shown.at(2).icon);
    QCOMPARE(m_server.shown.at(0).timeout, m_server.shown.at(2).timeout);
    for (const NotificationServer::Shown& shown : std::as_const(m_server.shown))
        QVERIFY2(shown.actions.isEmpty(), qPrintable(shown.actions.join(u' ')));
}

void TestNotifications::reminderIsAnnouncedAsTheItemChosen_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("speech");
    QTest::addColumn<QString>("file"); // the sound file set for item 3
    QTest::addColumn<bool>("filePlays");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<int>("messageSounds");
    QTest::addColumn<int>("filesPlayed");
    QTest::addColumn<QStringList>("spoken");
    const QStringList both{QStringLiteral("обед"), QStringLiteral("звонок")};
    QTest::newRow("warning sound") << 0 << true << "" << true << 2 << 0 << 0 << QStringList();
    QTest::newRow("standard sound") << 1 << true << "" << true << 0 << 2 << 0 << QStringList();
    QTest::newRow("voice") << 2 << true << "" << true << 0 << 0 << 0 << both;
    QTest::newRow("voice chosen, none installed: silent")
        << 2 << false << "" << true << 0 << 0 << 0 << QStringList();
    QTest::newRow("sound file") << 3 << true << "/snd/gong.wav" << true << 0 << 0 << 2
                                << QStringList();
    QTest::newRow("sound file that does not play: the warning sound")
        << 3 << true << "/snd/gone.wav" << false << 2 << 0 << 2 << QStringList();
    QTest::newRow("no sound file chosen: the warning sound")
        << 3 << true << "" << true << 2 << 0 << 0 << QStringList();
}

void TestNotifications::reminderIsAnnouncedAsTheItemChosen()
{
    QFETCH(int, system);
    QFETCH(bool, speech);
    QFETCH(QString, file);
    QFETCH(bool, filePlays);
    QFETCH(int, beeps);
    QFETCH(int, messageSounds);
    QFETCH(int, filesPlayed);
    QFETCH(QStringList, spoken);
    TestDataFolder folder;
    if (!file.isEmpty())
        folder.write(QStringLiteral("dvorlin.ini"), "[SOUND]\nFILE=" + file.toUtf8() + "\n");
    SpeechOutput output(SpeechOutput::Sink::Capture);
    SpeechSettings settings(folder.paths().IniFile);
    VoiceInForce inForce(settings, output);
    TTune_Event dialog(settings, inForce, output);
    dialog.soundSystem()->button(system)->click();
    Services services;
    RecordingWarningSound bell;
    bell.filesPlay = filePlays;
    RecordingSpeech voice;
    voice.available = speech;
    services.offer<WarningSoundService>(bell);
    services.offer<SpeechService>(voice);
    CompanionNotifications notifications(settings, services);
    notifications.AnnounceReminder(QStringLiteral("обед"), QStringLiteral("12:00"), {});
    notifications.AnnounceReminder(QStringLiteral("звонок"), QString(), {});
    QCOMPARE(bell.played, beeps);
    QCOMPARE(bell.messageSounds, messageSounds);
    QCOMPARE(bell.files.size(), filesPlayed);
    if (filesPlayed)
        QCOMPARE(bell.files.first(), file);
    QCOMPARE(voice.spoken, spoken);
}

void TestNotifications::soundFileIsChosenSavedAndPutBackOnCancel()
{
    TestDataFolder folder;
    SpeechOutput output(SpeechOutput::Sink::Capture);
    ScriptedPrompter prompter;
    const QString gong = folder.write(QStringLiteral("gong.wav"), "RIFF");
    {
        SpeechSettings settings(folder.paths().IniFile);
        VoiceInForce voice(settings, output);
        TTune_Event dialog(settings, voice, output);
        dialog.show();
        prompter.chooseFile(gong);
        dialog.findChild<QToolButton*>(QStringLiteral("SoundFileButton"))->click();
        QCOMPARE(dialog.soundFileBox()->text(), gong);
        QCOMPARE(settings.values().soundSystem, 3);
        QCOMPARE(settings.values().soundFile, gong);
        dialog.save();
    }
    SpeechSettings settings(folder.paths().IniFile);
    VoiceInForce voice(settings, output);
    TTune_Event dialog(settings, voice, output);
    QCOMPARE(settings.values().soundSystem, 3);
    QCOMPARE(settings.values().soundFile, gong);
    // Another file chosen, then cancel: the saved one is back.
    dialog.show();
    prompter.chooseFile(folder.filePath(QStringLiteral("other.wav")));
    dialog.findChild<QToolButton*>(QStringLiteral("SoundFileButton"))->click();
    QCOMPARE(settings.values().soundFile, folder.filePath(QStringLiteral("other.wav")));
    dialog.cancelChanges();
    QCOMPARE(settings.values().soundFile, gong);
    QCOMPARE(dialog.soundFileBox()->text(), gong);
    QVERIFY(prompter.problems().isEmpty());
}

void TestNotifications::settingsOpenTheDialog()
{
    TestDataFolder folder;
    SpeechOutput output(SpeechOutput::Sink::Capture);
    SpeechSettings settings(folder.paths().IniFile);
    VoiceInForce voice(settings, output);
    TTune_Event tuneEvent(settings, voice, output);
    Services services;
    CompanionNotifications notifications(settings, services);
    QVERIFY(!notifications.ShowNotificationSettings()); // no dialog yet
    notifications.setDialog(&tuneEvent);
    ScriptedPrompter prompter;
    bool shown = false;
    prompter.answerDialog([&shown, &tuneEvent](QDialog& dialog) {
        shown = &dialog == &tuneEvent;
        return int(QDialog::Rejected);
    });
    QVERIFY(notifications.ShowNotificationSettings());
    QVERIFY(shown);
    QVERIFY(prompter.problems().isEmpty());
}

// The owner chooses in the reminder settings whether and from when the contacts' birthdays are
// told; they are then seen on the desktop and spoken by the voice.
void TestNotifications::birthdaysAreToldWhenChosen()
{
    TestDataFolder folder;
    SpeechOutput output(SpeechOutput::Sink::Capture);
    Services services;
    RecordingSpeech voice;
    RecordingWarningSound bell;
    services.offer<SpeechService>(voice);
    services.offer<WarningSoundService>(bell);
    {
        SpeechSettings settings(folder.paths().IniFile);
        VoiceInForce inForce(settings, output);
        TTune_Event dialog(settings, inForce, output);
        CompanionBirthdays birthdays(settings, services);
        QVERIFY(!birthdays.BirthdayTime());
        QVERIFY(!dialog.birthdayTimeBox()->isEnabled());
        dialog.birthdaysBox()->click();
        dialog.birthdayTimeBox()->setTime(QTime(8, 30));
        QCOMPARE(birthdays.BirthdayTime(), std::optional<QTime>(QTime(8, 30)));
        dialog.save();
    }
    SpeechSettings settings(folder.paths().IniFile);
    CompanionBirthdays birthdays(settings, services);
    // The desktop's notices, as the companion offers them.
    CompanionNotifications notices(settings, services);
    services.offer<NotificationService>(notices);
    QCOMPARE(birthdays.BirthdayTime(), std::optional<QTime>(QTime(8, 30)));
    m_server.shown.clear();
    const QString text = QStringLiteral("Сегодня день рождения: Иван Петров, 40 лет");
    birthdays.AnnounceBirthdays(text);
    QCOMPARE(voice.spoken, QStringList{text});
    QCOMPARE(bell.played, 0);
    // Notices of the tests before may still be on their way: this one is looked for.
    QTRY_VERIFY(std::any_of(m_server.shown.cbegin(), m_server.shown.cend(), [&](const auto& shown) {
        return shown.summary == QStringLiteral("Дни рождения") && shown.body == text;
    }));
    // Without a voice the warning sound calls the owner to the notice.
    voice.available = false;
    birthdays.AnnounceBirthdays(text);
    QCOMPARE(voice.spoken.size(), 1);
    QCOMPARE(bell.played, 1);
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
