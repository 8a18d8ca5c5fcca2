// SPDX-License-Identifier: GPL-3.0-or-later
// The telephone from the program itself: a caller (baresip on 127.0.0.1) reaches the answering
// machine of a running main window, leaves a message that is listed and played, works the pad
// with the telephone password; the telephone page's number is dialled and hung up.
#include "app/TMyDvorlin.h"
#include "homecontrol/PadPage.h"
#include "organizer/TContact.h"
#include "platform/audio/SoundCard.h"
#include "platform/ini/IniFile.h"
#include "support/DialogAnswers.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "support/TestDataFolder.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/MessageInfo.h"
#include "telephony/PhonePage.h"
#include "telephony/SipLineService.h"
#include "telephony/TPhoneForm.h"
#include "telephony/TelephonyModule.h"
#include "telephony/engine/CallLog.h"
#include "telephony/engine/CallScreening.h"
#include "telephony/engine/WaveFile.h"
#include "ui/PageStatusBar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

// Waits for a status of the telephone page; on failure says which statuses came instead.
#define QTRY_VERIFY_STATUS(status, timeoutMs)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT(m_statuses.contains(status),                                         \
                              qPrintable(m_statuses.join(QStringLiteral(" | "))), timeoutMs)

// Where a tone of `hz` is first heard in what a peer heard (8000 Hz), -1 when it is not.
static int FirstHeardAt(const std::vector<int16_t>& heard, double hz)
{
    const std::vector<int16_t> tone = ToneSamples(hz, 100);
    for (size_t at = 0; at + 800 < heard.size(); at += 400) {
        const std::vector<int16_t> piece(heard.begin() + at, heard.begin() + at + 800);
        if (BestCorrelation(piece, tone, 20) > 0.9)
            return int(at);
    }
    return -1;
}

// Empty when the tone of `first` and then that of `second` were heard; else what was heard.
static QString HeardInOrder(const std::vector<int16_t>& heard, double first, double second)
{
    const int firstAt = FirstHeardAt(heard, first);
    const int secondAt = FirstHeardAt(heard, second);
    if (firstAt >= 0 && secondAt > firstAt)
        return QString();
    return QStringLiteral("%1 Hz at %2, %3 Hz at %4 of %5 samples")
        .arg(first)
        .arg(firstAt)
        .arg(second)
        .arg(secondAt)
        .arg(heard.size());
}

class TestTelephone : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TMyDvorlin> m_window;
    QStringList m_statuses;
    int m_port = 0;
    RecordingNotifications m_notifications;
    RecordingTray m_tray;

    TelephonyModule& telephony() { return *m_window->module<TelephonyModule>(); }
    PhonePage& phonePage() { return *m_window->findChild<PhonePage*>(); }
    QString registerPath() const { return m_folder->filePath(u"outputs.reg"_s); }

    // A window whose line is the device named, with short test tones for greetings and beep.
    void startWindow(const QString& device)
    {
        QVERIFY(PrepareTelephoneFolder(m_folder->paths().IniFile, m_folder->paths().WavFolder,
                                       device, m_port));
        IniFile(m_folder->paths().IniFile).writeString(u"PULT"_s, u"PORTDEVICE"_s, registerPath());
        m_window = std::make_unique<TMyDvorlin>(m_folder->paths(),
                                                m_folder->filePath(u"key/secret.key"_s));
        QVERIFY(telephony().machine());
        m_notifications = RecordingNotifications();
        m_window->services().offer<NotificationService>(m_notifications);
        m_tray = RecordingTray();
        m_window->services().offer<TrayService>(m_tray);
        connect(telephony().machine(), &AnsweringMachine::statusChanged, this,
                [this](const QString& status) { m_statuses << status; });
    }

    // A caller that is silent for two seconds and then speaks (440 Hz) for a long while.
    void startCaller(BaresipPeer& caller, const QString& user = u"201"_s)
    {
        BaresipPeer::Options options;
        options.user = user;
        options.source = m_folder->filePath(u"caller.wav"_s);
        QVERIFY(WriteCallerWave(options.source, 60));
        QVERIFY(caller.start(options));
        QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(m_port)));
    }

    // The caller reaches the answering machine, speaks for a while after the beep and hangs up.
    void leaveAMessage(BaresipPeer& caller)
    {
        m_statuses.clear();
        startCaller(caller);
        QTRY_VERIFY_STATUS(u"Recording Incoming Message"_s, 15000);
        QTest::qWait(1500);
        QVERIFY(caller.command(u"hangup"_s));
    }

    // A window answering in menu mode; the caller hears the menu and presses 1.
    void pressOneInTheMenu(BaresipPeer& caller)
    {
        startWindow(u"Direct IP"_s);
        m_window->findChild<PadPage*>()->phoneMenuAction()->trigger();
        startCaller(caller);
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses.count(u"Menu Auto Answer"_s) == 2, 15000);
        caller.typeKeys(u"1"_s);
    }

    // The owner, with the telephone password 1234, phones home with menu answering on and gives
    // the password.
    void phoneHome(BaresipPeer& caller)
    {
        m_window->findChild<QLineEdit*>(u"PhonePWD1"_s)->setText(u"1234"_s);
        m_window->findChild<PadPage*>()->phoneMenuAction()->trigger();
        startCaller(caller);
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses.count(u"Menu Auto Answer"_s) == 2, 15000);
        caller.typeKeys(u"#1234#"_s);
    }

    // The owner adds a contact with the number, on the contact page.
    void addContact(const QString& number)
    {
        m_prompter->answerDialog(InDialog<TContact>([number](TContact& contact) {
            contact.box(u"SURNAME"_s)->setText(u"Петров"_s);
            contact.box(u"NAME"_s)->setText(u"Иван"_s);
            contact.box(u"MOBILEWORK"_s)->setText(number);
            contact.findChild<QToolButton*>(u"SaveButton"_s)->click();
        }));
        m_window->findChild<QAction*>(u"InsCntctAction"_s)->trigger();
        QCOMPARE(m_prompter->pending(), 0);
    }

    // The call filter's rules: the contacts ring through for two rings, the rest as given.
    void screen(const std::function<void(ScreeningRules&)>& edit)
    {
        telephony().callFilter()->change([&](ScreeningRules& rules) {
            rules = ScreeningRules();
            rules.knownRings = 2;
            edit(rules);
        });
    }

    QStringList callList() const
    {
        QStringList calls;
        for (const CallRecord& call : m_window->module<TelephonyModule>()->callLog()->records())
            calls << u"%1 %2 %3 %4"_s.arg(call.number, call.name, CallOutcomeText(call.outcome),
                                          call.message.isEmpty() ? u"-"_s : u"message"_s);
        return calls;
    }

    QByteArray registerBytes() const
    {
        QFile file(registerPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TestDataFolder>();
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_port = FreeLocalPort();
        m_statuses.clear();
        SoundDevices devices;
        devices.sink = u"fakesink sync=false"_s;
        SoundDevices::install(devices);
    }
    void cleanup()
    {
        if (m_window) {
            m_window->services().withdraw<NotificationService>(m_notifications);
            m_window->services().withdraw<TrayService>(m_tray);
        }
        m_window.reset();
        const QStringList problems = m_prompter->problems();
        m_prompter.reset();
        m_folder.reset();
        SoundDevices::install(SoundDevices());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The tray's "on": the mode answering was last switched on in; menu mode when it never was.
    void answeringFromTheTrayTakesTheModeItWasLastIn_data()
    {
        QTest::addColumn<int>("last"); // PHONE ANSWERLAST; 0: none stored
        QTest::addColumn<bool>("menu");
        QTest::newRow("never on") << 0 << true;
        QTest::newRow("message mode last") << 1 << false;
        QTest::newRow("menu mode last") << 2 << true;
    }
    void answeringFromTheTrayTakesTheModeItWasLastIn()
    {
        QFETCH(int, last);
        QFETCH(bool, menu);
        if (last != 0)
            IniFile(m_folder->paths().IniFile).writeInteger(u"PHONE"_s, u"ANSWERLAST"_s, last);
        startWindow(u"Direct IP"_s);
        QVERIFY(!telephony().AnsweringOn());
        telephony().StartAnswering();
        QVERIFY(telephony().AnsweringOn());
        QCOMPARE(telephony().State().MenuMode, menu);
        QCOMPARE(m_tray.lights.last(), AnsweringLight::On);
        // Off, and the tray says so; on again as it was.
        telephony().StopAnswering();
        QCOMPARE(m_tray.lights.last(), AnsweringLight::Off);
        telephony().StartAnswering();
        QCOMPARE(telephony().State().MenuMode, menu);
        QCOMPARE(IniFile(m_folder->paths().IniFile).readInteger(u"PHONE"_s, u"ANSWERMODE"_s, 0),
                 menu ? 2 : 1);
    }

    void theGreetingRecorderOpensFromBothPages()
    {
        startWindow(u"Direct IP"_s);
        QStringList opened;
        for (int i = 0; i < 2; ++i)
            m_prompter->answerDialog([&](QDialog& dialog) {
                opened << dialog.windowTitle();
                return int(QDialog::Accepted);
            });
        m_window->findChild<QToolButton*>(u"ToolButtonTuneAnswer"_s)->click();
        m_window->findChild<PadPage*>()->greetingButton()->click();
        QCOMPARE(opened, (QStringList{u"Answer"_s, u"Answer"_s}));
    }

    void aMessageIsTakenListedAndPlayed()
    {
        startWindow(u"Direct IP"_s);
        phonePage().recordAction()->trigger();
        QCOMPARE(phonePage().statusBar()->panel(2), u"Record Auto Answer"_s);
        // The tray shows the machine answering.
        QTRY_VERIFY(!m_tray.lights.isEmpty());
        QCOMPARE(m_tray.lights.last(), AnsweringLight::On);

        BaresipPeer caller;
        startCaller(caller);
        QTRY_VERIFY_STATUS(u"Recording Incoming Message"_s, 15000);
        QCOMPARE(phonePage().callerIdBox()->text(), u"201"_s);
        QTest::qWait(3000);
        QVERIFY(caller.command(u"hangup"_s));
        QTRY_COMPARE_WITH_TIMEOUT(phonePage().statusBar()->panel(2), u"Waiting for Call"_s, 10000);

        // Listed at once, with the caller and the length, as not yet heard.
        QTableWidget* list = phonePage().messageList();
        QTRY_COMPARE(list->rowCount(), 1);
        QCOMPARE(list->item(0, 1)->text(), u"201"_s);
        QVERIFY(list->item(0, 5)->text() != u"0:00"_s);
        QCOMPARE(phonePage().unplayedLabel()->text(), u"Новых сообщений: 1"_s);
        // The tray lists it, by the caller and the time it came.
        QTRY_COMPARE(m_tray.titles(WaitingKind::Messages).size(), 1);
        QVERIFY2(m_tray.titles(WaitingKind::Messages).first().startsWith(u"201, "_s),
                 qPrintable(m_tray.titles(WaitingKind::Messages).first()));
        // Kept whole, the message is the WAV it always was, and its journal is gone.
        const QDir tel(m_folder->paths().TelFolder);
        QVERIFY(tel.entryList({u"*.part"_s, u"*.part.txt"_s}, QDir::Files).isEmpty());
        const QString saved = tel.filePath(tel.entryList({u"Call*.wav"_s}, QDir::Files).first());
        const QString again = m_folder->filePath(u"again.wav"_s);
        QString error;
        QVERIFY(WriteLineWave(again, ReadTestWave(saved), true, &error));
        QFile savedFile(saved);
        QFile againFile(again);
        QVERIFY(savedFile.open(QIODevice::ReadOnly) && againFile.open(QIODevice::ReadOnly));
        QCOMPARE(savedFile.readAll(), againFile.readAll());
        QCOMPARE(m_notifications.notices,
                 QStringList(
                     {u"Звонит: 201: "_s, u"Новое сообщение на автоответчике: Звонивший: 201"_s}));
        // Armed again by the re-arm timer of the window, a second later.
        QTRY_VERIFY_WITH_TIMEOUT(telephony().line().line().armed(), 3000);

        // A double click plays it on the computer; then it counts as heard.
        list->selectRow(0);
        emit list->cellDoubleClicked(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses.last(), u"Waiting For Call"_s, 10000);
        QTRY_COMPARE(phonePage().unplayedLabel()->text(), u"Новых сообщений: 0"_s);
        QVERIFY(m_statuses.contains(u"Playing Message"_s));
        QTRY_COMPARE(m_tray.messageCounts.last(), 0);
        // Its notice offered to play it.
        QCOMPARE(m_notifications.openable.size(), 1);
        QCOMPARE(m_notifications.openable.first().buttons.size(), size_t(1));
        QCOMPARE(m_notifications.openable.first().buttons.front().label, u"Прослушать"_s);

        // Switched off and on again from the tray: in the mode it was last in, message mode.
        phonePage().cancelAction()->trigger();
        QCOMPARE(m_tray.lights.last(), AnsweringLight::Off);
        QVERIFY(!telephony().AnsweringOn());
        telephony().StartAnswering();
        QVERIFY(telephony().AnsweringOn());
        QVERIFY(!telephony().State().MenuMode);
        QCOMPARE(m_tray.lights.last(), AnsweringLight::On);
    }

    void aCallerIsNamedFromTheContacts()
    {
        startWindow(u"Direct IP"_s);
        // The owner adds the caller to the contacts, on the contact page.
        addContact(u"sip:201@дом"_s);
        // Named, not rung through: the machine answers the contact after the line's own rings.
        telephony().callFilter()->change(
            [](ScreeningRules& rules) { rules.known = KnownCallers::Nobody; });

        // The companion speaks: the call is announced aloud too.
        RecordingSpeech speech;
        m_window->services().offer<SpeechService>(speech);
        phonePage().recordAction()->trigger();
        BaresipPeer caller;
        leaveAMessage(caller);
        m_window->services().withdraw<SpeechService>(speech);
        QCOMPARE(speech.spoken, QStringList{u"Звонит: Иван Петров (201)"_s});
        // The line gives the number alone: the name comes from the contacts.
        QCOMPARE(phonePage().callerIdBox()->text(), u"201"_s);
        QCOMPARE(phonePage().callerNameBox()->text(), u"Иван Петров"_s);
        QTRY_COMPARE_WITH_TIMEOUT(phonePage().statusBar()->panel(2), u"Waiting for Call"_s, 10000);
        QTableWidget* list = phonePage().messageList();
        QTRY_COMPARE(list->rowCount(), 1);
        QCOMPARE(list->item(0, 2)->text(), u"Иван Петров"_s);
        QCOMPARE(m_notifications.notices,
                 QStringList({u"Звонит: Иван Петров (201): "_s,
                              u"Новое сообщение на автоответчике: Звонивший: 201 Иван Петров"_s}));
        // The message's side file, read as a file.
        const QStringList sides =
            QDir(m_folder->paths().TelFolder).entryList({u"Call*.txt"_s}, QDir::Files);
        QCOMPARE(sides.size(), 1);
        QFile side(m_folder->paths().TelFolder + sides.first());
        QVERIFY(side.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(side.readAll()).contains(u"Иван Петров"_s));
    }

    void aMessageTheFolderCannotTakeLeavesTheLineAnswering()
    {
        // The messages folder lies below a plain file: nothing can be written there, not even
        // by root.
        m_folder->write(u"blocked"_s, "a file, not a folder");
        QVERIFY(PrepareTelephoneFolder(m_folder->paths().IniFile, m_folder->paths().WavFolder,
                                       u"Direct IP"_s, m_port));
        IniFile(m_folder->paths().IniFile)
            .writeString(u"PHONE"_s, u"DIRTELIN"_s, m_folder->filePath(u"blocked/TEL/"_s));
        m_window = std::make_unique<TMyDvorlin>(m_folder->paths(),
                                                m_folder->filePath(u"key/secret.key"_s));
        m_window->services().offer<NotificationService>(m_notifications);
        connect(telephony().machine(), &AnsweringMachine::statusChanged, this,
                [this](const QString& status) { m_statuses << status; });
        phonePage().recordAction()->trigger();
        // Should a box open after all, it would stay open a while, as one the user has not seen.
        m_prompter->holdOpen(20000);

        for (int call = 1; call <= 2; ++call) {
            BaresipPeer caller;
            leaveAMessage(caller);
            QTRY_VERIFY_STATUS(u"Waiting for Call"_s, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(telephony().line().line().armed(), 3000);
        }
        // No box was opened; both messages are in the user's own folder, and it was said.
        QVERIFY(m_prompter->asked().isEmpty());
        const QDir fallback(m_folder->filePath(u"key/TEL-unsaved"_s));
        QCOMPARE(fallback.entryList({u"Call*.wav"_s}, QDir::Files).size(), 2);
        QFile events(m_folder->paths().TelFolder + u"events.log"_s);
        QVERIFY(events.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(events.readAll());
        QCOMPARE(logged.count(u"Сообщение записано в «"_s), 2);
        // The list of calls, in the same folder, cannot be written either: said once.
        QCOMPARE(logged.count(u"Звонок не записан в список «"_s), 1);
        QCOMPARE(logged.count(u'\n'), 3);
    }

    // A box stays open on the screen for eight seconds, asked by something that heard the call
    // come in: behind it the call is answered, the message is taken and saved, and the line
    // answers the next caller.
    void aBoxLeftOpenDuringACallHoldsTheLineUpInNothing()
    {
        startWindow(u"Direct IP"_s);
        phonePage().recordAction()->trigger();
        m_prompter->holdOpen(8000);
        m_prompter->pressButton(PromptButton::Ok);
        BaresipPeer first;
        bool asked = false;
        // The caller's announcement, as the call comes in.
        connect(telephony().machine(), &AnsweringMachine::callerIdChanged, this, [&] {
            if (asked)
                return;
            asked = true;
            QTimer::singleShot(4000, this, [&] { first.command(u"hangup"_s); });
            Prompter::current().message({u"Звонок"_s, u"Проверка"_s});
        });
        startCaller(first);
        QTRY_VERIFY_WITH_TIMEOUT(asked, 15000);
        // The box was open all through the call; the message was taken meanwhile.
        QVERIFY(m_statuses.contains(u"Recording Incoming Message"_s));
        QTRY_COMPARE_WITH_TIMEOUT(phonePage().messageList()->rowCount(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(telephony().line().line().armed(), 5000);

        BaresipPeer second;
        leaveAMessage(second);
        QTRY_COMPARE_WITH_TIMEOUT(phonePage().messageList()->rowCount(), 2, 10000);
        QCOMPARE(m_prompter->asked().size(), 1);
    }

    // A week alone in thirty calls: one caller after another leaves a two-second message, now
    // and then the program's thread stands still for five seconds in the middle of one, and once
    // the messages folder cannot be written. Every call is answered and every message is kept
    // whole.
    void thirtyCallsInARowLeaveThirtyWholeMessages()
    {
        startWindow(u"Direct IP"_s);
        m_window->findChild<QLineEdit*>(u"MaxLengthEdit"_s)->setText(u"2"_s);
        phonePage().recordAction()->trigger();
        BaresipPeer::Options options;
        options.user = u"201"_s;
        options.source = m_folder->filePath(u"speech.wav"_s);
        QVERIFY(WriteTestWave(options.source, ToneSamples(440, 60000)));
        BaresipPeer caller;
        QVERIFY(caller.start(options));
        SipLine& line = telephony().line().line();
        const quint64 droppedBefore = line.droppedSamples();
        const QString tel = m_folder->paths().TelFolder;
        const QString away = QDir::cleanPath(tel) + u".away"_s;
        constexpr int kCalls = 30;
        constexpr int kUnwritable = 10;
        for (int call = 1; call <= kCalls; ++call) {
            QTRY_VERIFY_WITH_TIMEOUT(line.armed(), 5000);
            if (call == kUnwritable) {
                // The folder's place is taken by a plain file: nothing can go there, even for
                // root.
                QVERIFY(QDir().rename(tel, away));
                QFile blocker(QDir::cleanPath(tel));
                QVERIFY(blocker.open(QIODevice::WriteOnly));
            }
            m_statuses.clear();
            QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(m_port)));
            QTRY_VERIFY2_WITH_TIMEOUT(m_statuses.contains(u"Recording Incoming Message"_s),
                                      qPrintable(u"call %1"_s.arg(call)), 15000);
            if (call % 7 == 3)
                QThread::msleep(5000); // the program's thread does nothing at all
            QTRY_VERIFY2_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == call,
                                      qPrintable(u"call %1"_s.arg(call)), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(line.LineIdle(), 5000);
            if (call == kUnwritable) {
                QVERIFY(QFile::remove(QDir::cleanPath(tel)));
                QVERIFY(QDir().rename(away, tel));
            }
        }
        QCOMPARE(caller.eventCount(u"CALL_ESTABLISHED"_s), kCalls);
        QCOMPARE(line.droppedSamples(), droppedBefore);
        QStringList messages;
        for (const QFileInfo& file :
             QDir(tel).entryInfoList({u"Call*.wav"_s}, QDir::Files, QDir::Name))
            messages << file.filePath();
        QCOMPARE(messages.size(), kCalls - 1);
        const QStringList unsaved =
            QDir(m_folder->filePath(u"key/TEL-unsaved"_s)).entryList({u"Call*.wav"_s}, QDir::Files);
        QCOMPARE(unsaved.size(), 1);
        messages << m_folder->filePath(u"key/TEL-unsaved/"_s) + unsaved.value(0);
        for (const QString& message : messages) {
            const double seconds = double(ReadTestWave(message).size()) / 8000;
            QVERIFY2(std::abs(seconds - 2) <= 0.2,
                     qPrintable(u"%1: %2 s"_s.arg(message).arg(seconds)));
        }
    }

    void thePadIsWorkedWithTheTelephonePassword()
    {
        startWindow(u"Direct IP"_s);
        m_window->findChild<QLineEdit*>(u"PhonePWD1"_s)->setText(u"1234"_s);
        auto* pad = m_window->findChild<PadPage*>();
        QVERIFY(pad->phoneMenuAction()->isEnabled());
        pad->phoneMenuAction()->trigger();
        QCOMPARE(m_statuses, QStringList{u"Menu Auto Answer"_s});
        // The pad page shows that the menu is on, and how its line stands.
        pad->refreshStatus();
        QVERIFY2(pad->lineStateLabel()->text().startsWith(
                     u"Автоответчик: Menu Auto Answer; линия: Direct IP"_s),
                 qPrintable(pad->lineStateLabel()->text()));

        BaresipPeer caller;
        startCaller(caller);
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses.count(u"Menu Auto Answer"_s) == 2, 15000);
        caller.typeKeys(u"#9999#"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.notices.size(), 2, 10000);
        QCOMPARE(m_notifications.notices,
                 QStringList({u"Звонит: 201: "_s,
                              u"Неверный пароль пульта по телефону: Звонивший: 201"_s}));
        caller.typeKeys(u"#1234#"_s);
        const QString beep = u"Playing Wave File: "_s + m_folder->paths().WavFolder + u"beep.wav"_s;
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses.contains(beep), 10000);
        caller.typeKeys(u"3"_s);
        QTRY_COMPARE_WITH_TIMEOUT(registerBytes(), QByteArray(1, '\x04'), 5000);
        QVERIFY(m_window->findChild<QToolButton*>(u"Pad3"_s)->isChecked());
        caller.typeKeys(u"3"_s);
        QTRY_COMPARE_WITH_TIMEOUT(registerBytes(), QByteArray(1, '\x00'), 5000);
        QVERIFY(!m_window->findChild<QToolButton*>(u"Pad3"_s)->isChecked());
        QVERIFY(caller.command(u"hangup"_s));

        QFile log(m_folder->paths().TelFolder + u"remote.log"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains(u"неверный пароль\t201"_s), qPrintable(logged));
        QVERIFY2(logged.contains(u"доступ разрешён\t201"_s), qPrintable(logged));
    }

    void theOwnerPhoningHomeIsSpokenTo()
    {
        startWindow(u"Direct IP"_s);
        // A message not yet heard waits in the messages folder.
        const QString message = m_folder->paths().TelFolder + u"Call20261216070600.wav"_s;
        QDir().mkpath(m_folder->paths().TelFolder);
        QVERIFY(WriteTestWave(message, ToneSamples(500, 1500)));
        MessageInfo info;
        info.number = u"84951234567"_s;
        info.name = u"Иван Петров"_s;
        info.received = QDateTime(QDate(2026, 12, 16), QTime(7, 6));
        info.seconds = 1.5;
        QString error;
        QVERIFY2(WriteMessageInfo(message, info, &error), qPrintable(error));
        BaresipPeer caller;
        phoneHome(caller);
        // After the beep, how many new messages there are.
        QTRY_VERIFY_STATUS(u"Говорю: «У вас 1 новое сообщение»"_s, 10000);
        QTest::qWait(2500);
        // A switch, confirmed with the key's label and its new state.
        caller.typeKeys(u"3"_s);
        QTRY_VERIFY_STATUS(u"Говорю: «Включить телевизор: включено»"_s, 5000);
        QCOMPARE(registerBytes(), QByteArray(1, '\x04'));
        QTest::qWait(2500);
        // The new messages, each announced by its caller and time; then heard.
        caller.typeKeys(u"*1"_s);
        QTRY_VERIFY_STATUS(u"Говорю: «Сообщение 1 из 1, от Иван Петров, 16 декабря, 7:06»"_s, 5000);
        QTRY_VERIFY_STATUS(u"Playing Message"_s, 10000);
        QTRY_VERIFY_STATUS(u"Говорю: «Больше новых сообщений нет»"_s, 10000);
        QTRY_VERIFY(ReadMessageInfo(message)->played);
        QTest::qWait(2000);
        QVERIFY(caller.command(u"hangup"_s));
        QTRY_VERIFY_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == 1, 10000);
        // What the caller heard: besides the greeting (0.5 s) and the beep (0.25 s), seconds of
        // speech and the message.
        QTRY_VERIFY_WITH_TIMEOUT(!caller.heard().empty(), 5000);
        const std::vector<int16_t> heard = caller.heard();
        const double loudSeconds = LoudSeconds(heard);
        QVERIFY2(loudSeconds > 0.75 + 1.5 + 4, qPrintable(QString::number(loudSeconds)));
    }

    void theMenusOneTakesAMessageAndReturnsToTheMenu()
    {
        BaresipPeer caller;
        pressOneInTheMenu(caller);
        QTRY_VERIFY_WITH_TIMEOUT(telephony().machine()->state().LineInUse, 5000);
        QTest::qWait(4000);
        QVERIFY(caller.command(u"hangup"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses.count(u"Menu Auto Answer"_s), 3, 10000);
        QTRY_COMPARE(phonePage().messageList()->rowCount(), 1);
        const TelephonyState state = telephony().machine()->state();
        QVERIFY(state.MenuMode);
        QVERIFY(!state.LineInUse);
        QCOMPARE(state.menuChoice, MenuChoice::None);
        QTRY_VERIFY_WITH_TIMEOUT(telephony().line().line().armed(), 3000);
    }

    // The owner listens to a message on the computer (a double click in "Сообщения") and a call
    // comes meanwhile: the caller hears the greeting and the beep on the line, leaves a message,
    // and the playback on the computer goes on to its end; the cursor is the usual one after.
    void aCallDuringALocalPlaybackHearsTheGreeting()
    {
        // The computer plays in real time, so that the message still plays when the call comes.
        SoundDevices devices;
        devices.sink = u"fakesink sync=true"_s;
        SoundDevices::install(devices);
        QDir().mkpath(m_folder->paths().TelFolder);
        QVERIFY(WriteTestWave(m_folder->paths().TelFolder + u"Call20261216070600.wav"_s,
                              ToneSamples(300, 12000)));
        startWindow(u"Direct IP"_s);
        phonePage().recordAction()->trigger();
        QTableWidget* list = phonePage().messageList();
        QTRY_COMPARE(list->rowCount(), 1);
        list->selectRow(0);
        emit list->cellDoubleClicked(0, 0);
        QVERIFY(m_statuses.contains(u"Playing Message"_s));

        BaresipPeer caller;
        startCaller(caller);
        QTRY_VERIFY_STATUS(u"Recording Incoming Message"_s, 15000);
        QTest::qWait(1500);
        QVERIFY(caller.command(u"hangup"_s));
        QTRY_VERIFY_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 2, 10000);
        caller.stop();
        const QString heard = HeardInOrder(caller.heard(), 600, 1000);
        QVERIFY2(heard.isEmpty(), qPrintable(heard));
        // The message on the computer played on meanwhile, to its end.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::overrideCursor() == nullptr, 15000);
        QVERIFY(m_statuses.contains(u"Waiting For Call"_s));
        // The next caller hears the greeting too.
        BaresipPeer next;
        QTRY_VERIFY_WITH_TIMEOUT(telephony().line().line().armed(), 5000);
        leaveAMessage(next);
        QTRY_VERIFY_WITH_TIMEOUT(next.eventCount(u"CALL_CLOSED"_s) == 1, 10000);
        next.stop();
        QVERIFY(FirstHeardAt(next.heard(), 600) >= 0);
    }

    // In menu mode the caller presses 1, speaks, presses 1 again: the second 1 is part of the
    // message, which is kept and listed when the caller hangs up.
    void theMenusOnePressedTwiceKeepsTheMessage()
    {
        BaresipPeer caller;
        pressOneInTheMenu(caller);
        QTest::qWait(3000);
        caller.typeKeys(u"1"_s);
        QTest::qWait(2000);
        // The machine did not hang up on the caller.
        QCOMPARE(caller.eventCount(u"CALL_CLOSED"_s), 0);
        QVERIFY(caller.command(u"hangup"_s));
        QTRY_COMPARE_WITH_TIMEOUT(phonePage().messageList()->rowCount(), 1, 10000);
        const QDir tel(m_folder->paths().TelFolder);
        QCOMPARE(tel.entryList({u"Call*.wav"_s}, QDir::Files).size(), 1);
        QVERIFY(tel.entryList({u"*.part"_s}, QDir::Files).isEmpty());
        QCOMPARE(phonePage().messageList()->item(0, 1)->text(), u"201"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_statuses.last(), u"Menu Auto Answer"_s, 5000);
    }

    // In menu mode 1 is followed by the beep, as in message mode, before the message.
    void theMenusOneIsFollowedByTheBeep()
    {
        startWindow(u"Direct IP"_s);
        m_window->findChild<PadPage*>()->phoneMenuAction()->trigger();
        BaresipPeer caller;
        startCaller(caller);
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses.count(u"Menu Auto Answer"_s) == 2, 15000);
        caller.typeKeys(u"1"_s);
        QTest::qWait(2500);
        QVERIFY(caller.command(u"hangup"_s));
        QTRY_VERIFY_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == 1, 10000);
        caller.stop();
        const QString heard = HeardInOrder(caller.heard(), 700, 1000);
        QVERIFY2(heard.isEmpty(), qPrintable(heard));
    }

    // "Отключить" while a caller leaves a message: the message is kept with the caller's number,
    // and the machine stays off: the next call is not answered.
    void aStopDuringAMessageKeepsItAndStaysOff()
    {
        startWindow(u"Direct IP"_s);
        phonePage().recordAction()->trigger();
        BaresipPeer caller;
        startCaller(caller);
        QTRY_VERIFY_STATUS(u"Recording Incoming Message"_s, 15000);
        QTest::qWait(2500);
        phonePage().cancelAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == 1, 10000);
        QTableWidget* list = phonePage().messageList();
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 1, 10000);
        QCOMPARE(list->item(0, 1)->text(), u"201"_s);
        // Off is off: no re-arm, and a call now is not answered.
        QTest::qWait(3000);
        QVERIFY(!telephony().line().line().armed());
        QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(m_port)));
        QTest::qWait(6000);
        QCOMPARE(caller.eventCount(u"CALL_ESTABLISHED"_s), 1);
        QCOMPARE(m_statuses.last(), u"Wave Device Idle..."_s);
    }

    // A blocked caller never rings: refused with 603 (or answered with the refusal tones and
    // hung up); nothing of it is told but its line in the list of calls.
    void aBlockedCallerNeverRings_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("fixedWave");
        QTest::newRow("the number") << u"201"_s << u"201"_s << false;
        QTest::newRow("a prefix") << u"20*"_s << u"2057"_s << false;
        QTest::newRow("the refusal tones") << u"201"_s << u"201"_s << true;
        QTest::newRow("withheld") << u"-"_s << u"anonymous"_s << false;
    }
    void aBlockedCallerNeverRings()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, user);
        QFETCH(bool, fixedWave);
        startWindow(u"Direct IP"_s);
        screen([&](ScreeningRules& rules) {
            if (pattern == u"-"_s)
                rules.withheld = CallerTreatment::Blocked;
            else
                rules.blocked = {{pattern, u"реклама"_s}};
            rules.blockAction = fixedWave ? BlockAction::FixedWave : BlockAction::Decline;
        });
        phonePage().recordAction()->trigger();
        m_statuses.clear();
        BaresipPeer caller;
        startCaller(caller, user);
        QTRY_VERIFY_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == 1, 15000);
        if (fixedWave) {
            QCOMPARE(caller.eventCount(u"CALL_ESTABLISHED"_s), 1);
            caller.stop();
            QVERIFY(FirstHeardAt(caller.heard(), 950) >= 0);
            QVERIFY(FirstHeardAt(caller.heard(), 1800) >= 0);
        } else {
            QVERIFY2(caller.log().contains(u"603"_s), qPrintable(caller.log()));
            QCOMPARE(caller.eventCount(u"CALL_ESTABLISHED"_s), 0);
        }
        QTRY_COMPARE(callList().size(), 1);
        QCOMPARE(callList().first(), (user == u"anonymous"_s ? u"anonymous  "_s : user + u"  "_s) +
                                         CallOutcomeText(CallOutcome::Blocked) + u" -"_s);
        QVERIFY2(m_notifications.notices.isEmpty(), qPrintable(m_notifications.notices.join(u'|')));
        QVERIFY(m_notifications.actionNotices.isEmpty());
        QVERIFY(phonePage().callerIdBox()->text().isEmpty());
        QVERIFY2(m_statuses.isEmpty(), qPrintable(m_statuses.join(u'|')));
        QVERIFY(QDir(m_folder->paths().TelFolder).entryList({u"Call*.wav"_s}).isEmpty());
        // The line still answers the next caller.
        QVERIFY(telephony().line().line().armed());
    }

    // A contact rings through: the computer rings, a notice with the name and the page's
    // buttons offer the call; the machine answers only after the contact's two rings, or at
    // once when sent to it, or the call is refused as busy.
    void aKnownCallerRingsThrough_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("user");
        QTest::newRow("left to the machine") << QString() << u"201"_s;
        QTest::newRow("На автоответчик") << u"machine"_s << u"201"_s;
        QTest::newRow("Отклонить") << u"refuse"_s << u"201"_s;
        QTest::newRow("withheld, ringing through") << QString() << u"anonymous"_s;
    }
    void aKnownCallerRingsThrough()
    {
        QFETCH(QString, choice);
        QFETCH(QString, user);
        startWindow(u"Direct IP"_s);
        addContact(u"201"_s);
        screen([](ScreeningRules& rules) { rules.withheld = CallerTreatment::Known; });
        RecordingWarningSound rings;
        m_window->services().offer<WarningSoundService>(rings);
        phonePage().recordAction()->trigger();
        BaresipPeer caller;
        startCaller(caller, user);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.actionNotices.size(), 1, 10000);
        const bool known = user == u"201"_s;
        QCOMPARE(m_notifications.actionNotices.first().summary,
                 known ? u"Звонит: Иван Петров (201)"_s : u"Звонит: anonymous"_s);
        QCOMPARE(m_notifications.actionNotices.first().actions,
                 QStringList({u"answer"_s, u"refuse"_s, u"machine"_s}));
        QVERIFY(phonePage().ringingShown());
        QVERIFY(phonePage().machineButton()->isVisibleTo(&phonePage()));
        QVERIFY(rings.played >= 1);
        // The line's own one ring has passed: a known caller still rings.
        QTest::qWait(3500);
        QCOMPARE(caller.eventCount(u"CALL_ESTABLISHED"_s), 0);
        if (choice.isEmpty()) {
            QVERIFY(caller.waitForEvent(u"CALL_ESTABLISHED"_s, 10000));
            QVERIFY(rings.played >= 2);
            QTRY_VERIFY_STATUS(u"Recording Incoming Message"_s, 10000);
        } else {
            QVERIFY(m_notifications.choose(choice));
            if (choice == u"refuse"_s) {
                QTRY_VERIFY_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == 1, 5000);
                QVERIFY2(caller.log().contains(u"486"_s), qPrintable(caller.log()));
            } else {
                QVERIFY(caller.waitForEvent(u"CALL_ESTABLISHED"_s, 1500));
                QTRY_VERIFY_STATUS(u"Recording Incoming Message"_s, 10000);
            }
        }
        QVERIFY(m_notifications.withdrawn.contains(1u));
        QVERIFY(!phonePage().ringingShown());
        if (choice != u"refuse"_s) {
            QTest::qWait(1500);
            QVERIFY(caller.command(u"hangup"_s));
        }
        QTRY_COMPARE_WITH_TIMEOUT(callList().size(), 1, 10000);
        const QString name = known ? u"Иван Петров"_s : QString();
        QCOMPARE(callList().first(),
                 u"%1 %2"_s.arg(known ? u"201"_s : u"anonymous"_s, name) +
                     (choice == u"refuse"_s
                          ? u" "_s + CallOutcomeText(CallOutcome::Refused) + u" -"_s
                          : u" "_s + CallOutcomeText(CallOutcome::ByMachine) + u" message"_s));
        // The machine answers the next caller as always.
        QTRY_VERIFY_WITH_TIMEOUT(telephony().line().line().armed(), 5000);
        m_window->services().withdraw<WarningSoundService>(rings);
    }

    // A withheld number left to the machine (the rules' third choice; blocked and ringing
    // through are rows above): answered at the line's own first ring, announced as always.
    void aWithheldCallerLeftToTheMachineIsAnsweredAsBefore()
    {
        startWindow(u"Direct IP"_s);
        addContact(u"201"_s);
        screen([](ScreeningRules& rules) { rules.withheld = CallerTreatment::Unknown; });
        phonePage().recordAction()->trigger();
        BaresipPeer caller;
        startCaller(caller, u"anonymous"_s);
        QVERIFY(caller.waitForEvent(u"CALL_ESTABLISHED"_s, 4000));
        QTRY_VERIFY_STATUS(u"Recording Incoming Message"_s, 10000);
        QVERIFY(m_notifications.actionNotices.isEmpty());
        QVERIFY(!phonePage().ringingShown());
        QCOMPARE(m_notifications.notices.first(), u"Звонит: anonymous: "_s);
        QVERIFY(caller.command(u"hangup"_s));
        QTRY_COMPARE_WITH_TIMEOUT(
            callList(),
            QStringList{u"anonymous  "_s + CallOutcomeText(CallOutcome::ByMachine) + u" message"_s},
            10000);
    }

    // "Ответить": the caller and the computer hear each other through the sound card (the
    // test's card: a 600 Hz tone as the microphone, a file as the speakers); the page's call
    // button hangs up. With the machine on the call is handed over from it; with it off the
    // call is taken from the line.
    void aCallAnsweredAtTheComputerTalksThroughTheSoundCard_data()
    {
        QTest::addColumn<bool>("machineOn");
        QTest::addColumn<bool>("onThePage");
        QTest::newRow("the machine on, the notice") << true << false;
        QTest::newRow("the machine off, the page's button") << false << true;
    }
    void aCallAnsweredAtTheComputerTalksThroughTheSoundCard()
    {
        QFETCH(bool, machineOn);
        QFETCH(bool, onThePage);
        const QString speakers = m_folder->filePath(u"speakers.wav"_s);
        SoundDevices devices;
        devices.source = u"audiotestsrc is-live=true wave=sine freq=600 volume=0.3"_s;
        devices.sink = u"audioconvert ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc ! "
                       u"filesink location="_s +
                       speakers;
        SoundDevices::install(devices);
        startWindow(u"Direct IP"_s);
        addContact(u"201"_s);
        screen([](ScreeningRules&) {});
        if (machineOn)
            phonePage().recordAction()->trigger();
        else
            telephony().line().openIfPending(); // as once the window is up
        BaresipPeer caller;
        startCaller(caller);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications.actionNotices.size(), 1, 10000);
        QCOMPARE(phonePage().machineButton()->isVisibleTo(&phonePage()), machineOn);
        QCOMPARE(m_notifications.actionNotices.first().actions.contains(u"machine"_s), machineOn);
        if (onThePage)
            phonePage().answerButton()->click();
        else
            QVERIFY(m_notifications.choose(u"answer"_s));
        QVERIFY(caller.waitForEvent(u"CALL_ESTABLISHED"_s, 2000));
        QCOMPARE(telephony().line().holder(), LineHolder::Computer);
        QVERIFY(!phonePage().ringingShown());
        // The caller speaks from its third second on.
        QTest::qWait(5000);
        QVERIFY(!m_statuses.contains(u"Recording Incoming Message"_s));
        phonePage().callAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(caller.eventCount(u"CALL_CLOSED"_s) == 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(telephony().line().holder(), LineHolder::None, 5000);
        caller.stop();
        QVERIFY2(FirstHeardAt(caller.heard(), 600) >= 0, "the caller did not hear the microphone");
        QVERIFY2(FirstHeardAt(ReadTestWave(speakers), 440) >= 0,
                 "the speakers did not play the caller");
        QCOMPARE(callList(), QStringList{u"201 Иван Петров "_s +
                                         CallOutcomeText(CallOutcome::ByYou) + u" -"_s});
        QVERIFY(telephony().callLog()->records().first().seconds >= 4);
        // The machine answers again after the call.
        if (machineOn)
            QTRY_VERIFY_WITH_TIMEOUT(telephony().line().line().armed(), 5000);
    }

    // The owner on the telephone, after the password, presses 0: the last caller before this
    // call whose number is known is blocked, and the owner hears which.
    void theOwnerBlocksTheLastCallerByTelephone_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("blocked");
        QTest::newRow("a caller, then a withheld one")
            << QStringList({u"202"_s, u"anonymous"_s}) << u"Номер 2 0 2 заблокирован"_s << u"202"_s;
        QTest::newRow("only a withheld one")
            << QStringList({u"anonymous"_s}) << u"Некого блокировать"_s << QString();
    }
    void theOwnerBlocksTheLastCallerByTelephone()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, said);
        QFETCH(QString, blocked);
        startWindow(u"Direct IP"_s);
        for (const QString& number : before)
            QVERIFY(telephony().callLog()->append(
                {QDateTime::currentDateTime(), number, QString(), CallOutcome::Missed, 0, {}}));
        BaresipPeer caller;
        phoneHome(caller);
        QTRY_VERIFY_STATUS(u"Говорю: «У вас нет новых сообщений»"_s, 10000);
        QTest::qWait(2000);
        caller.typeKeys(u"0"_s);
        QTRY_VERIFY_STATUS(u"Говорю: «%1»"_s.arg(said), 10000);
        const CallScreen& filter = telephony().callFilter()->screen();
        QCOMPARE(filter.blockedBy(u"202"_s).has_value(), !blocked.isEmpty());
        QVERIFY(!filter.blockedBy(u"201"_s));
        // Kept in the filter's file.
        QCOMPARE(QFile::exists(telephony().callFilter()->path()), !blocked.isEmpty());
        QVERIFY(caller.command(u"hangup"_s));
    }

    void thePageDialsItsNumberAndHangsUp()
    {
        BaresipPeer callee;
        BaresipPeer::Options options;
        options.user = u"8495"_s;
        options.autoAnswer = true;
        QVERIFY(callee.start(options));
        // An account whose calls go to the peer.
        IniFile ini(m_folder->paths().IniFile);
        ini.writeInteger(u"SIPLINE"_s, u"COUNT"_s, 1);
        ini.writeString(u"SIPLINE"_s, u"NAME1"_s, u"Peer"_s);
        ini.writeString(u"SIPLINE"_s, u"REGISTRAR1"_s, u"127.0.0.1:%1"_s.arg(callee.sipPort()));
        ini.writeInteger(u"SIPLINE"_s, u"PORT1"_s, FreeLocalPort());
        startWindow(u"Peer"_s);

        for (const char* key : {"Num8", "Num4", "Num9", "Num5"})
            m_window->findChild<QPushButton*>(QString::fromLatin1(key))->click();
        phonePage().callAction()->trigger();
        QCOMPARE(phonePage().statusBar()->panel(2), u"Call Phone Number"_s);
        QVERIFY(callee.waitForEvent(u"CALL_ESTABLISHED"_s, 10000));
        phonePage().callAction()->trigger();
        QCOMPARE(phonePage().statusBar()->panel(2), u"Wave Device Idle..."_s);
        QVERIFY(callee.waitForEvent(u"CALL_CLOSED"_s, 10000));
        // Called again, the other side hangs up: the button shows the call is over, and the
        // next press calls again instead of hanging up a call that is not there.
        phonePage().callAction()->trigger();
        QVERIFY(callee.waitForEvent(u"CALL_ESTABLISHED"_s, 10000));
        QVERIFY(telephony().machine()->state().LineInUse);
        QVERIFY(callee.command(u"hangup"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!telephony().machine()->state().LineInUse, 10000);
        QCOMPARE(phonePage().statusBar()->panel(2), u"Wave Device Idle..."_s);

        // A contact's number handed to the dial pad is dialled as it comes, without prefix.
        BaresipPeer contact;
        options.user = u"5551234"_s;
        QVERIFY(contact.start(options));
        ini.writeString(u"SIPLINE"_s, u"REGISTRAR1"_s, u"127.0.0.1:%1"_s.arg(contact.sipPort()));
        telephony().line().SetSelectedDevice(u"Peer"_s);
        m_prompter->answerDialog([&](QDialog& dialog) {
            dialog.show();
            [&] {
                QVERIFY(contact.waitForEvent(u"CALL_ESTABLISHED"_s, 10000));
            }();
            telephony().dialPad()->hangUpButton()->click();
            [&] {
                QVERIFY(contact.waitForEvent(u"CALL_CLOSED"_s, 10000));
            }();
            dialog.hide();
            return int(QDialog::Rejected);
        });
        m_window->services().get<DialPadService>().DialNumber(u"5551234"_s);
        QCOMPARE(telephony().dialPad()->numberBox()->text(), u"5551234"_s);
        QVERIFY(contact.hasEvent(u"CALL_CLOSED"_s));

        // The number is there again after a restart.
        m_window->close();
        m_window.reset();
        m_window = std::make_unique<TMyDvorlin>(m_folder->paths(),
                                                m_folder->filePath(u"key/secret.key"_s));
        QCOMPARE(phonePage().numberBox()->text(), u"8495"_s);
    }
};

QTEST_MAIN(TestTelephone)
#include "tst_telephone.moc"
