// SPDX-License-Identifier: GPL-3.0-or-later
// Reminders announced as "Звуковая система" chooses.
#include "companion/BirthdayAnnouncer.h"
#include "companion/CompanionModule.h"
#include "companion/TTune_Event.h"
#include "companion/engine/SpeechOutput.h"
#include "companion/engine/SpeechSettings.h"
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
#include <QTest>
#include <QThread>
#include <QTimeEdit>
#include <QToolButton>
#include <QUrl>

// The desktop's notification server, as far as a test needs it: it notes what it is shown.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString application;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;
    QList<uint> closed;

    // What the desktop says when the user clicks a button of a notice, or closes it.
    void click(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << action;
        QDBusConnection(QStringLiteral("server")).send(signal);
    }

public slots:
    uint Notify(const QString& application, uint replaces, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        shown.append({application, summary, body, actions, hints});
        return uint(shown.size());
    }
    void CloseNotification(uint id) { closed << id; }
};

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    // A session bus of the test's own, with a notification server on it.
    void initTestCase();
    void cleanupTestCase();
    void everyReminderIsSeenOnTheDesktop();
    void aNoticeWithButtonsTellsTheButtonClicked();
    void reminderIsAnnouncedAsTheItemChosen_data();
    void reminderIsAnnouncedAsTheItemChosen();
    void settingsOpenTheDialog();
    void soundFileIsChosenSavedAndPutBackOnCancel();
    void birthdaysAreToldWhenChosen();

private:
    QProcess m_bus;
    NotificationServer m_server;
};

void TestNotifications::initTestCase()
{
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address")});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon cannot be started");
    QTRY_VERIFY(m_bus.canReadLine());
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything asks for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection server =
        QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("server"));
    QVERIFY(server.isConnected());
    QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_server,
                                  QDBusConnection::ExportAllSlots));
    QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

void TestNotifications::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestNotifications::everyReminderIsSeenOnTheDesktop()
{
    TestDataFolder folder;
    const SpeechSettings settings(folder.paths().IniFile);
    Services services;
    CompanionNotifications notifications(settings, services);
    m_server.shown.clear();
    notifications.AnnounceReminder(QStringLiteral("обед с Анной   "), QStringLiteral("12:30"));
    notifications.AnnounceReminder(QStringLiteral("звонок"), QString());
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
    notifications.AnnounceReminder(QStringLiteral("обед"), QStringLiteral("12:00"));
    notifications.AnnounceReminder(QStringLiteral("звонок"), QString());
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
