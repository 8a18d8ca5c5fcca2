// SPDX-License-Identifier: GPL-3.0-or-later
// The answering machine and the telephone remote control, driven by a scripted line: the
// sequences of both modes, the keypad protocol with its password, fax hand-over, local playback.
#include "core/Services.h"
#include "platform/clock/Clock.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/MessageInfo.h"
#include "telephony/PhonePage.h"
#include "telephony/RemoteLockout.h"
#include "telephony/TPhoneForm.h"
#include "telephony/engine/RecordingJournal.h"
#include "telephony/engine/WaveFile.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// A line that does what it is told and keeps a record of it.
struct ScriptedLine : LineService {
    QStringList done; // "arm", "hangup", "play <path>", "record", "save <path>"
    int armFailures = 0;
    QString missing;   // a wave that cannot be played
    bool idle = false; // no call on the line: after a hang-up, until armed or dialling again
    bool LineIdle() override { return idle; }
    bool SetEnableVoice(bool on) override
    {
        EnableVoice = on;
        return true;
    }
    bool ArmAutoAnswer() override
    {
        done << u"arm"_s;
        idle = false;
        return armFailures-- <= 0;
    }
    bool HangUp() override
    {
        done << u"hangup"_s;
        idle = true;
        return true;
    }
    bool PlayOnLine(const QString& wave) override
    {
        done << u"play "_s + wave + (PlayThroughSoundCard ? u" (sound card)"_s : QString());
        return wave != missing;
    }
    bool DialLine(const QString& number) override
    {
        done << u"dial "_s + number;
        idle = false;
        return true;
    }
    bool RecordFromLine() override
    {
        done << u"record %1"_s.arg(MaxMessageSeconds);
        return true;
    }
    QString unwritable; // a folder that takes no file
    bool SaveRecording(const QString& wave, bool overwrite) override
    {
        done << u"save "_s + wave + (overwrite ? u" over"_s : QString());
        if (!unwritable.isEmpty() && wave.startsWith(unwritable))
            return false;
        if (wave.startsWith(u"/data/"_s))
            return true;
        // A real folder gets a real file, as the line writes it.
        QFile file(wave);
        return file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4;
    }
    QString LineError() override { return u"Нет звукового файла."_s; }
    QStringList journals; // where the recordings were to go while recorded
    void SetRecordingJournal(const QString& path) override
    {
        if (!path.isEmpty())
            journals << path;
    }
};

struct Machine {
    Machine()
    {
        line.EnableVoice = true;
        hooks.modemConfigured = [this] {
            return configured;
        };
        hooks.maxLengthText = [] {
            return u" 45 "_s;
        };
        hooks.remote.phonePassword = [this] {
            return password;
        };
        hooks.showError = [this](const QString& text) {
            shown << u"error: "_s + text;
        };
        hooks.report = [this](const QString& text) {
            reported << text;
        };
        hooks.fallbackFolder = [this] {
            return fallback;
        };
        hooks.showInformation = [this](const QString& text) {
            shown << u"info: "_s + text;
        };
        hooks.remote.togglePad = [this](int n, QString* why) {
            pad << u"toggle %1"_s.arg(n);
            *why = switchFailure;
            return switchFailure.isEmpty();
        };
        hooks.remote.invertKeyLook = [this](const QString& key) {
            pad << u"look "_s + key;
        };
        hooks.startFaxReception = [this] {
            fax << u"receive"_s;
        };
        hooks.startFaxSending = [this] {
            fax << u"send"_s;
        };
        hooks.remote.remoteAccess = [this](RemoteEvent event, const QString& number, const QString&,
                                           const QString& detail) {
            static const QStringList names = {u"granted"_s, u"refused"_s, u"locked out"_s,
                                              u"refused while locked"_s, u"switch failed"_s};
            access << names.at(int(event)) + u' ' + number +
                          (detail.isEmpty() ? QString() : u' ' + detail);
        };
        machine = std::make_unique<AnsweringMachine>(line, u"/data/WAV/"_s, hooks);
        machine->setMessagesFolder(u"/data/TEL/"_s);
        QObject::connect(machine.get(), &AnsweringMachine::statusChanged,
                         [this](const QString& status) { statuses << status; });
    }
    void keys(const QString& pressed)
    {
        for (const QChar key : pressed)
            machine->onKey(key);
    }
    // A call in message mode that leaves a message, as the line reports it.
    void messageCall()
    {
        machine->startMessageMode();
        machine->onConnect();
        machine->onWaveNotify(WaveNotify::PlayClosed);
        machine->onWaveNotify(WaveNotify::PlayClosed);
        machine->onWaveNotify(WaveNotify::RecordDataReady);
        machine->onWaveNotify(WaveNotify::RecordClosed);
    }

    ScriptedLine line;
    AnsweringHooks hooks;
    bool configured = true;
    QString password = u"1234"_s;
    QStringList shown, reported, pad, fax, access, statuses;
    QString fallback;
    QString switchFailure;
    std::unique_ptr<AnsweringMachine> machine;
};

} // namespace

class tst_answeringmachine : public QObject {
    Q_OBJECT

private slots:
    void interruptedRecordingsAreRecovered();
    void remnantsAreKeptApartNeverLost_data();
    void remnantsAreKeptApartNeverLost();
    void newMessagesPhrase_data();
    void newMessagesPhrase();
    void starAndADigitAreAVoiceCommandOnlyWithAccess();
    void theVoiceWaitsForTheMachinesWaveAndAKeyStopsIt();
    void messageModeGreetsBeepsRecordsAndArmsAgain();
    void armingIsTriedEverySecondUntilItWorks();
    void withoutVoiceOrWithoutALineNothingStarts();
    void menuModeTakesAVoiceMessageAndReturnsToTheMenu();
    void faxTakesTheCallAndGivesItBack();
    void keypad_data();
    void keypad();
    void theNextCallStartsWithoutAccess();
    void localPlaybackGoesToTheSoundCardAndBack();
    void aMissingGreetingIsReportedWithoutABox();
    void inMessageModeTwoDuringTheGreetingHandsOverToFax();
    void aMessageLengthThatCannotBeUsedGivesTheDefault_data();
    void aMessageLengthThatCannotBeUsedGivesTheDefault();
    void aMessageTheFolderCannotTakeGoesToTheFallback();
    void twoMessagesOfOneSecondBothStay();
    void withoutAMessagesFolderNothingLandsWhereTheProgramRuns();
    void aCallerOutOfAttemptsIsHungUpOn();
    void wrongPasswordsOfSeveralCallsLockTheDoor();
    void aSwitchThatFailsIsLoggedNotShown();
    void theLineComesBackAfterAFaxFromThePage();
    void remoteAccessIsLogged();
    void theCallButtonDialsAndHangsUp();
    void theDialPadDialsAHandedOverNumberOnce();
    void theMessageListFollowsItsFolder();
    void messagesShowWhatIsKnownOfTheirCalls();
    void aCallEndedDuringTheGreetingEndsQuietly();
};

void tst_answeringmachine::messageModeGreetsBeepsRecordsAndArmsAgain()
{
    ManualClock clock(QDateTime(QDate(2009, 8, 19), QTime(14, 30, 5)));
    Clock* previous = Clock::install(&clock);
    Machine m;
    QSignalSpy callerId(m.machine.get(), &AnsweringMachine::callerIdChanged);
    m.machine->startMessageMode();
    m.machine->onCallerId(u"201"_s, u"Анна"_s);
    m.machine->onConnect();
    m.machine->onWaveNotify(WaveNotify::PlayDone); // ignored in message mode
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    QCOMPARE(m.machine->state.answerState, AnswerState::Beep);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    QCOMPARE(m.machine->state.answerState, AnswerState::Recording);
    m.machine->onWaveNotify(WaveNotify::RecordDataReady);
    m.machine->onWaveNotify(WaveNotify::RecordClosed);
    QCOMPARE(m.line.done,
             (QStringList{u"arm"_s, u"play /data/WAV/RecGreet.wav"_s, u"play /data/WAV/beep.wav"_s,
                          u"record 45"_s, u"save /data/TEL/Call20090819143005.wav over"_s,
                          u"hangup"_s}));
    QCOMPARE(m.statuses, (QStringList{u"Record Auto Answer"_s, u"Playing Greeting Record"_s,
                                      u"Recording Incoming Message"_s, u"Waiting for Call"_s}));
    QCOMPARE(callerId.count(), 1);
    QCOMPARE(callerId.at(0).at(0).toString(), u"201"_s);
    QCOMPARE(m.machine->state.answerState, AnswerState::Waiting);
    QVERIFY(!m.machine->state.LineInUse);
    // A second later the line is armed again.
    QVERIFY(m.machine->rearmPending());
    m.machine->rearmTick();
    QCOMPARE(m.line.done.last(), u"arm"_s);
    QVERIFY(!m.machine->rearmPending());
    QVERIFY(m.shown.isEmpty());
    Clock::install(previous);
}

void tst_answeringmachine::armingIsTriedEverySecondUntilItWorks()
{
    Machine m;
    m.machine->startMessageMode();
    m.machine->onConnect();
    m.machine->onWaveNotify(WaveNotify::RecordClosed);
    m.line.done.clear();
    m.line.armFailures = 2;
    for (int tick = 0; tick < 4; ++tick)
        m.machine->rearmTick();
    QCOMPARE(m.line.done, (QStringList{u"arm"_s, u"arm"_s, u"arm"_s}));
    QVERIFY(m.shown.isEmpty()); // failures are not reported
}

void tst_answeringmachine::withoutVoiceOrWithoutALineNothingStarts()
{
    Machine m;
    m.line.EnableVoice = false;
    m.machine->startMenuMode();
    QCOMPARE(m.shown,
             QStringList{u"info: The Selected device does not support Voice Extensions."_s});
    QVERIFY(m.line.done.isEmpty());

    Machine unconfigured;
    unconfigured.configured = false;
    unconfigured.machine->startMessageMode();
    unconfigured.machine->onConnect();
    unconfigured.keys(u"#1234#12"_s);
    unconfigured.machine->stopAnswering();
    QVERIFY(unconfigured.line.done.isEmpty());
    QVERIFY(unconfigured.statuses.isEmpty());
    QVERIFY(unconfigured.pad.isEmpty());

    // A line that cannot answer says why, and the machine does not claim to answer.
    Machine noLine;
    noLine.line.armFailures = 1;
    noLine.machine->startMessageMode();
    QCOMPARE(noLine.shown.size(), 1);
    QVERIFY(noLine.statuses.isEmpty());
}

void tst_answeringmachine::menuModeTakesAVoiceMessageAndReturnsToTheMenu()
{
    Machine m;
    m.machine->startMenuMode();
    m.machine->onConnect();
    m.machine->onWaveNotify(WaveNotify::PlayDone);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    m.keys(u"1"_s);
    QVERIFY(m.machine->state.LineInUse);
    QVERIFY(!m.machine->state.MenuMode);
    QCOMPARE(m.machine->state.menuChoice, MenuChoice::VoiceMessage);
    m.machine->onWaveNotify(WaveNotify::RecordDataReady);
    m.machine->onWaveNotify(WaveNotify::RecordClosed);
    // The menu's message is as long as the settings say, as one in message mode.
    QCOMPARE(m.line.done.mid(0, 3),
             (QStringList{u"arm"_s, u"play /data/WAV/greeting.wav"_s, u"record 45"_s}));
    QCOMPARE(m.statuses, (QStringList{u"Menu Auto Answer"_s, u"Playing Greeting Menu"_s,
                                      u"Menu Auto Answer"_s, u"Menu Auto Answer"_s}));
    QVERIFY(m.machine->state.MenuMode);
    QVERIFY(!m.machine->state.LineInUse);
    QCOMPARE(m.machine->state.menuChoice, MenuChoice::None);
    QVERIFY(m.machine->rearmPending());
}

void tst_answeringmachine::faxTakesTheCallAndGivesItBack()
{
    Machine m;
    m.machine->startMenuMode();
    m.machine->onConnect();
    m.keys(u"2"_s);
    QVERIFY(m.machine->state.FaxMode);
    QVERIFY(m.machine->state.LineInUse);
    QVERIFY(!m.line.EnableVoice);
    QCOMPARE(m.fax, QStringList{u"receive"_s});
    // While the fax has the line, calls, tones and waves change nothing.
    const QStringList before = m.line.done;
    m.machine->onConnect();
    m.keys(u"#1234#3"_s);
    m.machine->onWaveNotify(WaveNotify::RecordClosed);
    QCOMPARE(m.line.done, before);
    QVERIFY(m.pad.isEmpty());
    m.machine->onPortClose();
    QVERIFY(!m.machine->state.LineInUse);
    m.machine->ResumeAnsweringAfterFax();
    QVERIFY(!m.machine->state.FaxMode);
    QVERIFY(m.machine->state.MenuMode);
    QVERIFY(m.line.EnableVoice);
    QCOMPARE(m.statuses.last(), u"Menu Auto Answer"_s);
    QVERIFY(m.machine->rearmPending());
}

void tst_answeringmachine::keypad_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("pad");
    QTest::addColumn<bool>("beep");
    const QString pound = u"look PadPound"_s;
    QTest::newRow("password, then 3 twice")
        << u"1234"_s << u"#1234#33"_s << QStringList{pound, pound, u"toggle 3"_s, u"toggle 3"_s}
        << true;
    QTest::newRow("one wrong digit")
        << u"1234"_s << u"#1235#3"_s << QStringList{pound, pound} << false;
    QTest::newRow("1 after the password switches")
        << u"1234"_s << u"#1234#1"_s << QStringList{pound, pound, u"toggle 1"_s} << true;
    QTest::newRow("9, 0 and * only change looks")
        << u"1234"_s << u"#1234#90*"_s
        << QStringList{pound, pound, u"look Pad9"_s, u"look Pad0"_s, u"look PadAsterisk"_s} << true;
    QTest::newRow("A after the password")
        << u"1234"_s << u"#1234#A"_s << QStringList{pound, pound} << true;
    QTest::newRow("no password set") << QString() << u"##3"_s << QStringList{pound, pound} << false;
    QTest::newRow("the fourth attempt is ignored")
        << u"1234"_s << u"#1#"_s + u"#2#"_s + u"#3#"_s + u"#1234#3"_s << QStringList(8, pound)
        << false;
    QTest::newRow("the third attempt still counts")
        << u"1234"_s << u"#1#"_s + u"#2#"_s + u"#1234#3"_s
        << QStringList(6, pound) + QStringList{u"toggle 3"_s} << true;
}

void tst_answeringmachine::keypad()
{
    QFETCH(QString, password);
    QFETCH(QString, keys);
    QFETCH(QStringList, pad);
    QFETCH(bool, beep);
    Machine m;
    m.password = password;
    m.machine->startMenuMode();
    m.machine->onCallerId(u"+7495"_s, QString());
    m.machine->onConnect();
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    m.line.done.clear();
    m.keys(keys);
    QCOMPARE(m.pad, pad);
    QCOMPARE(m.line.done.contains(u"play /data/WAV/beep.wav"_s), beep);
    QCOMPARE(m.statuses.contains(u"Playing Wave File: /data/WAV/beep.wav"_s), beep);
    QCOMPARE(m.access.contains(u"granted +7495"_s), beep);
    // No digit of the password started a voice message or a fax.
    QCOMPARE(m.machine->state.menuChoice, MenuChoice::None);
}

void tst_answeringmachine::theNextCallStartsWithoutAccess()
{
    Machine m;
    m.machine->startMenuMode();
    m.machine->onConnect();
    m.keys(u"#1234#"_s);
    QVERIFY(m.machine->remote().keypad.PasswordAccepted);
    m.keys(u"#12"_s); // hangs up in the middle of an entry
    m.machine->onConnect();
    QVERIFY(!m.machine->remote().keypad.PasswordAccepted);
    QVERIFY(!m.machine->remote().keypad.PasswordEntry);
    QVERIFY(m.machine->remote().keypad.DigitBuffer.isEmpty());
    m.pad.clear();
    m.keys(u"3"_s);
    QVERIFY(m.pad.isEmpty());
    // In message mode, 1 once the beep has started does nothing.
    Machine message;
    message.machine->startMessageMode();
    message.machine->onConnect();
    message.machine->onWaveNotify(WaveNotify::PlayClosed);
    message.keys(u"1"_s);
    QCOMPARE(message.machine->state.menuChoice, MenuChoice::None);
}

void tst_answeringmachine::localPlaybackGoesToTheSoundCardAndBack()
{
    Machine m;
    QSignalSpy ended(m.machine.get(), &AnsweringMachine::localPlaybackEnded);
    m.machine->PlayMessage(u"/data/TEL/Call20090819143005.wav"_s);
    QCOMPARE(m.line.done.last(), u"play /data/TEL/Call20090819143005.wav (sound card)"_s);
    QCOMPARE(m.machine->state.answerState, AnswerState::LocalPlayback);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    QCOMPARE(m.machine->state.answerState, AnswerState::Waiting);
    QVERIFY(!m.line.PlayThroughSoundCard);
    QCOMPARE(m.statuses, (QStringList{u"Playing Message"_s, u"Waiting For Call"_s}));
    QCOMPARE(ended.count(), 1);

    // A message that cannot be played says why and leaves the line's greetings on the line.
    m.line.missing = u"/data/TEL/gone.wav"_s;
    m.machine->PlayMessage(m.line.missing);
    QCOMPARE(m.shown, QStringList{u"error: Нет звукового файла."_s});
    QCOMPARE(m.machine->state.answerState, AnswerState::Waiting);
    QVERIFY(!m.line.PlayThroughSoundCard);
    QCOMPARE(ended.count(), 2);
    m.machine->startMessageMode();
    m.machine->onConnect();
    QCOMPARE(m.line.done.last(), u"play /data/WAV/RecGreet.wav"_s);
}

void tst_answeringmachine::aMissingGreetingIsReportedWithoutABox()
{
    Machine m;
    m.line.missing = u"/data/WAV/RecGreet.wav"_s;
    m.machine->startMessageMode();
    m.machine->onConnect();
    QCOMPARE(m.reported, QStringList{u"Нет звукового файла."_s});
    QVERIFY(m.shown.isEmpty());
}

void tst_answeringmachine::theCallButtonDialsAndHangsUp()
{
    Machine m;
    PhonePage page;
    for (const char* key : {"Num8", "Num4", "Num9", "Num5"})
        page.findChild<QPushButton*>(QString::fromLatin1(key))->click();
    QCOMPARE(page.numberBox()->text(), u"8495"_s);
    m.machine->dialer().CallPhone(u" ATDT "_s, page.numberBox()->text());
    QVERIFY(m.machine->state.LineInUse);
    m.machine->dialer().CallPhone(u"ATDT"_s, page.numberBox()->text());
    QVERIFY(!m.machine->state.LineInUse);
    QCOMPARE(m.line.done, (QStringList{u"dial ATDT8495"_s, u"hangup"_s}));
    QCOMPARE(m.statuses, (QStringList{u"Call Phone Number"_s, u"Wave Device Idle..."_s}));
    // A blank number does nothing; "Clear" empties the number.
    page.findChild<QPushButton*>(u"sButton1"_s)->click();
    QCOMPARE(page.numberBox()->text(), QString());
    m.machine->dialer().CallPhone(u"ATDT"_s, u"  "_s);
    QCOMPARE(m.line.done.size(), 2);
}

void tst_answeringmachine::theDialPadDialsAHandedOverNumberOnce()
{
    Machine m;
    TPhoneForm pad(*m.machine);
    pad.handOver(u"8 495 123"_s);
    pad.show();
    QCOMPARE(pad.numberBox()->text(), u"8 495 123"_s);
    pad.hide();
    pad.show(); // back to the dial pad in the same call: not dialled again
    QCOMPARE(m.line.done, QStringList{u"dial 8 495 123"_s});
    pad.callButton()->click(); // refused while the line is in use
    QCOMPARE(m.line.done.size(), 1);
    pad.hangUpButton()->click();
    QVERIFY(!m.machine->state.LineInUse);
    pad.findChild<QPushButton*>(u"PadPound"_s)->click();
    pad.callButton()->click();
    QCOMPARE(m.line.done, (QStringList{u"dial 8 495 123"_s, u"hangup"_s, u"dial 8 495 123#"_s}));
    // Closing leaves the call as it is.
    pad.closeButton()->click();
    QVERIFY(m.machine->state.LineInUse);
    QCOMPARE(m.line.done.size(), 3);
}

void tst_answeringmachine::remoteAccessIsLogged()
{
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(21, 5, 0)));
    Clock* previous = Clock::install(&clock);
    QTemporaryDir dir;
    const QString log = dir.filePath(u"remote.log"_s);
    QVERIFY(LogRemoteAccess(log, RemoteEvent::WrongPassword, u"+74951234567"_s, u"Reception"_s));
    QVERIFY(LogRemoteAccess(log, RemoteEvent::Granted, QString(), QString()));
    // A caller's name is one line of the log, whatever the caller put in it.
    QVERIFY(LogRemoteAccess(log, RemoteEvent::LockedOut, u"201"_s, u"Evil\n2026-01-01\tдоступ\r"_s,
                            u"до 15.12.2026 21:20"_s));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(
        QString::fromUtf8(file.readAll()),
        u"2026-12-15 21:05:00\tневерный пароль\t+74951234567 Reception\n"
        "2026-12-15 21:05:00\tдоступ разрешён\tномер не определён\n"
        "2026-12-15 21:05:00\tдоступ закрыт (до 15.12.2026 21:20)\t201 Evil 2026-01-01 доступ\n"_s);
    Clock::install(previous);
}

void tst_answeringmachine::theMessageListFollowsItsFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QFile::copy(QFINDTESTDATA("tst_answeringmachine.cpp"), folder + u"Call20090819143005.wav"_s);
    PhonePage page;
    page.setMessagesFolder(folder);
    QCOMPARE(page.messageList()->rowCount(), 1);
    QCOMPARE(page.messageList()->item(0, 0)->text(), u"Call20090819143005"_s);
    // A message saved now is listed at once; the log beside the messages is not.
    QFile::copy(folder + u"Call20090819143005.wav"_s, folder + u"Call20260101120000.wav"_s);
    QFile::copy(folder + u"Call20090819143005.wav"_s, folder + u"remote.log"_s);
    QTRY_COMPARE(page.messageList()->rowCount(), 2);
    QCOMPARE(page.messageList()->item(1, 0)->text(), u"Call20260101120000"_s);
    // The counts at the next idle moment; a double click on the selected one asks to play it.
    page.refreshStatus();
    QCOMPARE(page.statusBar()->panel(0), u"0"_s);
    QCOMPARE(page.statusBar()->panel(1), u"2"_s);
    QSignalSpy chosen(&page, &PhonePage::messageChosen);
    page.messageList()->selectRow(1);
    emit page.messageList()->cellDoubleClicked(1, 0);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), u"Call20260101120000"_s);
    page.refreshStatus();
    QCOMPARE(page.statusBar()->panel(0), u"2"_s);
}

void tst_answeringmachine::messagesShowWhatIsKnownOfTheirCalls()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString told = folder + u"Call20260101120000.wav"_s;
    const QString old = folder + u"Call20090819143005.wav"_s;
    const QString damaged = folder + u"Call20100101000000.wav"_s;
    for (const QString& wave : {told, old, damaged}) {
        QFile file(wave);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    MessageInfo info;
    info.number = u"+7 495 123-45-67"_s;
    info.name = u"Иван\nПетров"_s; // a line break in a name stays on its line
    info.received = QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0));
    info.seconds = 75.4;
    QString error;
    QVERIFY2(WriteMessageInfo(told, info, &error), qPrintable(error));
    QFile garbage(MessageInfoPath(damaged));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    static const char kGarbage[] = "\x00\xff\xfe no keys here";
    garbage.write(kGarbage, sizeof kGarbage - 1);
    garbage.close();

    const std::optional<MessageInfo> read = ReadMessageInfo(told);
    QVERIFY(read);
    QCOMPARE(read->name, u"Иван Петров"_s);
    QCOMPARE(read->received, info.received);
    QVERIFY(!read->played);

    PhonePage page;
    page.setMessagesFolder(folder);
    QTableWidget* list = page.messageList();
    QCOMPARE(list->rowCount(), 3); // the info files are not messages
    const int row = 2;
    QCOMPARE(list->item(row, 0)->text(), u"Call20260101120000"_s);
    QStringList cells;
    for (int column = 1; column < list->columnCount(); ++column)
        cells << list->item(row, column)->text();
    QCOMPARE(cells, (QStringList{u"+7 495 123-45-67"_s, u"Иван Петров"_s, u"01.01.2026"_s,
                                 u"12:00:00"_s, u"1:15"_s}));
    QVERIFY(list->item(row, 0)->font().bold());
    // Messages without info (from before, or with a damaged file) show their names only.
    for (int other : {0, 1}) {
        QCOMPARE(list->item(other, 1)->text(), QString());
        QVERIFY(!list->item(other, 0)->font().bold());
    }
    QCOMPARE(page.unplayedLabel()->text(), u"Новых сообщений: 1"_s);

    // Listening to it counts it as heard; the list follows the info file's change.
    QVERIFY(MarkMessagePlayed(told));
    QTRY_COMPARE(page.unplayedLabel()->text(), u"Новых сообщений: 0"_s);
    QVERIFY(!list->item(row, 0)->font().bold());
    QVERIFY(!MarkMessagePlayed(old));
}

void tst_answeringmachine::aCallEndedDuringTheGreetingEndsQuietly()
{
    // The caller hangs up during the greeting, or during the beep: nothing is played or
    // recorded for nobody, no fault is shown, and the machine waits for the next call.
    for (int closedAfter : {1, 2}) {
        Machine m;
        m.machine->startMessageMode();
        m.machine->onConnect();
        if (closedAfter == 2)
            m.machine->onWaveNotify(WaveNotify::PlayClosed);
        const qsizetype before = m.line.done.size();
        m.line.idle = true;
        m.machine->onWaveNotify(WaveNotify::PlayClosed);
        QCOMPARE(m.line.done.size(), before);
        QCOMPARE(m.shown, QStringList());
        QCOMPARE(m.machine->state.answerState, AnswerState::Waiting);
        QCOMPARE(m.statuses.last(), u"Waiting for Call"_s);
    }
    // A call placed with the call button connects, plays the greeting, and is hung up by the
    // user: the greeting's end starts nothing and the status stays.
    Machine m;
    m.machine->dialer().CallPhone(u"ATDT"_s, u"8495"_s);
    m.machine->onConnect();
    m.machine->dialer().CallPhone(u"ATDT"_s, u"8495"_s);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    QCOMPARE(m.line.done,
             (QStringList{u"dial ATDT8495"_s, u"play /data/WAV/RecGreet.wav"_s, u"hangup"_s}));
    QCOMPARE(m.shown, QStringList());
    QCOMPARE(m.statuses.last(), u"Wave Device Idle..."_s);
}

void tst_answeringmachine::inMessageModeTwoDuringTheGreetingHandsOverToFax()
{
    // As the line delivers them: the key cuts the greeting short, so the greeting's end (and
    // with it the beep) comes before the key.
    Machine m;
    m.machine->startMessageMode();
    m.machine->onConnect();
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    m.keys(u"2"_s);
    QCOMPARE(m.fax, QStringList{u"receive"_s});
    QVERIFY(m.machine->state.FaxMode);
    // The beep's end that follows starts no recording.
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    QVERIFY(!m.line.done.contains(u"record 45"_s));
}

void tst_answeringmachine::aMessageLengthThatCannotBeUsedGivesTheDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("zero") << u"0"_s;
    QTest::newRow("negative") << u"-5"_s;
    QTest::newRow("words") << u"полминуты"_s;
}

void tst_answeringmachine::aMessageLengthThatCannotBeUsedGivesTheDefault()
{
    QFETCH(QString, text);
    Machine m;
    m.hooks.maxLengthText = [text] {
        return text;
    };
    m.machine = std::make_unique<AnsweringMachine>(m.line, u"/data/WAV/"_s, m.hooks);
    m.machine->setMessagesFolder(u"/data/TEL/"_s);
    m.machine->startMessageMode();
    m.machine->onConnect();
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    QCOMPARE(m.line.done.last(), u"record %1"_s.arg(AnsweringMachine::kDefaultMessageSeconds));
    QCOMPARE(m.reported.size(), 1);
    QVERIFY(m.shown.isEmpty());
}

void tst_answeringmachine::aMessageTheFolderCannotTakeGoesToTheFallback()
{
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2026, 12, 16), QTime(7, 6, 0)));
    Clock* previous = Clock::install(&clock);
    Machine m;
    m.machine->setMessagesFolder(dir.filePath(u"TEL/"_s));
    m.line.unwritable = dir.filePath(u"TEL/"_s);
    m.fallback = dir.filePath(u"user/TEL-unsaved/"_s);
    QSignalSpy saved(m.machine.get(), &AnsweringMachine::messageSaved);
    m.messageCall();
    const QString kept = m.fallback + u"Call20261216070600.wav"_s;
    QVERIFY(QFile::exists(kept));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toString(), kept);
    QCOMPARE(m.reported.size(), 1);
    QVERIFY2(m.reported.first().contains(kept), qPrintable(m.reported.first()));
    QVERIFY(m.shown.isEmpty());
    // The line answers the next call.
    QVERIFY(m.machine->rearmPending());
    Clock::install(previous);
}

void tst_answeringmachine::twoMessagesOfOneSecondBothStay()
{
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2026, 12, 16), QTime(7, 6, 0)));
    Clock* previous = Clock::install(&clock);
    Machine m;
    m.machine->setMessagesFolder(dir.path() + u'/');
    for (int call = 0; call < 2; ++call)
        m.messageCall();
    QVERIFY(QFile::exists(dir.filePath(u"Call20261216070600.wav"_s)));
    QVERIFY(QFile::exists(dir.filePath(u"Call20261216070600-2.wav"_s)));
    Clock::install(previous);
}

// A machine given no messages folder journals nothing and says why; the message goes to the
// fallback folder, never to a bare name in whatever folder the program was started from.
void tst_answeringmachine::withoutAMessagesFolderNothingLandsWhereTheProgramRuns()
{
    QTemporaryDir dir;
    const QString started = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    Machine m;
    m.machine->setMessagesFolder(QString());
    m.fallback = dir.filePath(u"user/TEL-unsaved/"_s);
    QSignalSpy saved(m.machine.get(), &AnsweringMachine::messageSaved);
    m.messageCall();
    QVERIFY(QDir::setCurrent(started));
    QCOMPARE(m.line.journals, QStringList());
    QVERIFY2(m.reported.size() == 2 && m.reported.at(0).contains(u"Папка сообщений не задана"_s) &&
                 m.reported.at(1).contains(m.fallback),
             qPrintable(m.reported.join(u" | "_s)));
    QCOMPARE(saved.count(), 1);
    QVERIFY(saved.at(0).at(0).toString().startsWith(m.fallback));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    QVERIFY(m.shown.isEmpty());
}

void tst_answeringmachine::aCallerOutOfAttemptsIsHungUpOn()
{
    Machine m;
    m.machine->startMenuMode();
    m.machine->onConnect();
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    m.line.done.clear();
    m.keys(u"#1##2#"_s);
    QVERIFY(!m.line.done.contains(u"hangup"_s));
    m.keys(u"#3#"_s);
    QCOMPARE(m.line.done.first(), u"hangup"_s);
    QVERIFY(m.machine->rearmPending());
    QCOMPARE(m.statuses.last(), u"Menu Auto Answer"_s);
    // A tone still on its way gets no attempt back.
    m.keys(u"#1234#3"_s);
    QVERIFY(!m.pad.contains(u"toggle 3"_s));
}

void tst_answeringmachine::wrongPasswordsOfSeveralCallsLockTheDoor()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"dvorlin.ini"_s);
    ManualClock clock(QDateTime(QDate(2026, 12, 16), QTime(3, 0, 0)));
    Clock* previous = Clock::install(&clock);
    auto lockout = std::make_unique<RemoteLockout>(ini);
    Machine m;
    m.machine->remote().setLockout(lockout.get());
    const auto call = [&m](const QString& keys) {
        m.access.clear();
        m.machine->startMenuMode();
        m.machine->onConnect();
        m.machine->onWaveNotify(WaveNotify::PlayClosed);
        m.keys(keys);
    };
    // Three calls with a wrong password within ten minutes: the third closes the door.
    call(u"#1111##2222#"_s);
    clock.advanceSeconds(4 * 60);
    call(u"#3333#"_s);
    clock.advanceSeconds(4 * 60);
    call(u"#4444#"_s);
    QCOMPARE(m.access, (QStringList{u"refused "_s, u"locked out  до 16.12.2026 03:23"_s}));
    // Closed, even the right password is not looked at; and a restart does not open it.
    lockout = std::make_unique<RemoteLockout>(ini);
    m.machine->remote().setLockout(lockout.get());
    clock.advanceSeconds(10 * 60);
    call(u"#1234#3"_s);
    QCOMPARE(m.access, QStringList{u"refused while locked  до 16.12.2026 03:23"_s});
    QVERIFY(!m.pad.contains(u"toggle 3"_s));
    // Once it opens, the right password gets in and the count starts again.
    clock.advanceSeconds(6 * 60);
    call(u"#1234#3"_s);
    QCOMPARE(m.access, QStringList{u"granted "_s});
    QVERIFY(m.pad.contains(u"toggle 3"_s));
    // Getting in starts the count afresh: the next lock-out is fifteen minutes again, and the
    // one after it, with nobody let in between, thirty.
    for (int i = 0; i < 3; ++i) {
        clock.advanceSeconds(60);
        call(u"#0000#"_s);
    }
    QVERIFY(lockout->locked(clock.now()));
    QCOMPARE(lockout->lockedUntil(), clock.now().addSecs(15 * 60));
    clock.advanceSeconds(16 * 60);
    for (int i = 0; i < 3; ++i) {
        clock.advanceSeconds(60);
        call(u"#0000#"_s);
    }
    QCOMPARE(lockout->lockedUntil(), clock.now().addSecs(30 * 60));
    Clock::install(previous);
}

void tst_answeringmachine::aSwitchThatFailsIsLoggedNotShown()
{
    Machine m;
    m.switchFailure = u"Не удалось переключить выход 3 (/dev/parport0)."_s;
    m.machine->startMenuMode();
    m.machine->onCallerId(u"201"_s, QString());
    m.machine->onConnect();
    m.keys(u"#1234#3"_s);
    QCOMPARE(m.access.last(), u"switch failed 201 "_s + m.switchFailure);
    QVERIFY(m.shown.isEmpty());
}

void tst_answeringmachine::theLineComesBackAfterAFaxFromThePage()
{
    Machine m;
    m.machine->startMenuMode();
    // The fax page takes the line for a fax of its own.
    m.machine->state.LineInUse = true;
    m.machine->state.FaxMode = true;
    m.line.SetEnableVoice(false);
    m.line.done.clear();
    m.machine->lineBackAfterFax();
    QVERIFY(!m.machine->state.LineInUse);
    QVERIFY(!m.machine->state.FaxMode);
    QVERIFY(m.line.EnableVoice);
    QCOMPARE(m.statuses.last(), u"Menu Auto Answer"_s);
    m.machine->rearmTick();
    QCOMPARE(m.line.done, QStringList{u"arm"_s});
    // The next call is answered with the greeting.
    m.machine->onConnect();
    QCOMPARE(m.line.done.last(), u"play /data/WAV/greeting.wav"_s);
}

void tst_answeringmachine::newMessagesPhrase_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("said");
    QTest::newRow("none") << 0 << u"У вас нет новых сообщений"_s;
    QTest::newRow("1") << 1 << u"У вас 1 новое сообщение"_s;
    QTest::newRow("2") << 2 << u"У вас 2 новых сообщения"_s;
    QTest::newRow("4") << 4 << u"У вас 4 новых сообщения"_s;
    QTest::newRow("5") << 5 << u"У вас 5 новых сообщений"_s;
    QTest::newRow("11") << 11 << u"У вас 11 новых сообщений"_s;
    QTest::newRow("12") << 12 << u"У вас 12 новых сообщений"_s;
    QTest::newRow("21") << 21 << u"У вас 21 новое сообщение"_s;
    QTest::newRow("22") << 22 << u"У вас 22 новых сообщения"_s;
    QTest::newRow("111") << 111 << u"У вас 111 новых сообщений"_s;
    QTest::newRow("112") << 112 << u"У вас 112 новых сообщений"_s;
}

void tst_answeringmachine::newMessagesPhrase()
{
    QFETCH(int, count);
    QFETCH(QString, said);
    QCOMPARE(NewMessagesPhrase(count), said);
}

void tst_answeringmachine::starAndADigitAreAVoiceCommandOnlyWithAccess()
{
    QStringList looks;
    QStringList commands;
    QList<int> toggled;
    RemoteHooks hooks;
    hooks.phonePassword = [] {
        return u"1234"_s;
    };
    hooks.invertKeyLook = [&](const QString& key) {
        looks << key;
    };
    hooks.command = [&](QChar digit) {
        commands << QString(digit);
    };
    hooks.togglePad = [&](int n, QString*) {
        toggled << n;
        return true;
    };
    RemoteControl remote(hooks);
    // Before the password, '*' and '1' are what they always were: a look, and the menu's 1.
    QCOMPARE(remote.key(u'*'), RemoteControl::Outcome::Taken);
    QCOMPARE(remote.key(u'1'), RemoteControl::Outcome::Menu);
    QVERIFY(commands.isEmpty());
    for (const QChar key : u"#1234#"_s)
        remote.key(key);
    QVERIFY(remote.keypad.PasswordAccepted);
    // With access: '*' still changes its look, and the digit after it is a command.
    looks.clear();
    for (const QChar key : u"*1*2**0"_s)
        remote.key(key);
    QCOMPARE(commands, QStringList({u"1"_s, u"2"_s, u"0"_s}));
    QCOMPARE(looks, QStringList(4, u"PadAsterisk"_s));
    QVERIFY(toggled.isEmpty());
    // A digit on its own still switches; '*' and '#' is no command.
    remote.key(u'3');
    remote.key(u'*');
    remote.key(u'#');
    remote.key(u'#');
    QCOMPARE(toggled, QList<int>{3});
    QCOMPARE(commands.size(), 3);
}

void tst_answeringmachine::theVoiceWaitsForTheMachinesWaveAndAKeyStopsIt()
{
    QTemporaryDir work;
    Machine m;
    m.machine->voice().setWorkFolder(work.path());
    m.machine->startMenuMode();
    m.machine->onConnect();
    m.machine->onWaveNotify(WaveNotify::PlayDone);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    m.line.done.clear();
    m.keys(u"#1234#"_s);
    QCOMPARE(m.line.done, QStringList{u"play /data/WAV/beep.wav"_s});
    // Made meanwhile, the phrase waits until the beep has been heard.
    QTest::qWait(800);
    QCOMPARE(m.line.done.size(), 1);
    m.machine->onWaveNotify(WaveNotify::PlayDone);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    QTRY_COMPARE(m.line.done.size(), 2);
    QVERIFY2(m.line.done.at(1).startsWith(u"play "_s + work.path()), qPrintable(m.line.done.at(1)));
    QVERIFY(m.statuses.contains(u"Говорю: «У вас нет новых сообщений»"_s));
    // The phrase's end is the voice's: the menu's status does not come back for it.
    const qsizetype menuStatuses = m.statuses.count(u"Menu Auto Answer"_s);
    const QString phrase = m.line.done.at(1).mid(5);
    m.machine->onWaveNotify(WaveNotify::PlayDone);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    QCOMPARE(m.statuses.count(u"Menu Auto Answer"_s), menuStatuses);
    // Once heard, the phrase's file is gone.
    QVERIFY(!QFile::exists(phrase));
    // Two switches: the second key stops the first confirmation, and only its own is said.
    m.keys(u"3"_s);
    QTRY_COMPARE(m.line.done.size(), 3);
    m.machine->onWaveNotify(WaveNotify::PlayClosed); // the next key stops it
    m.keys(u"4"_s);
    QTRY_COMPARE(m.line.done.size(), 4);
    // The fixture's pad has no labels and tells every output off.
    QCOMPARE(m.statuses.last(), u"Говорю: «Кнопка 4: выключено»"_s);
    // The machine's own wave (the password's beep again) over a phrase cuts the phrase; the
    // voice speaks again once the beep has ended.
    m.keys(u"#1234#"_s);
    QCOMPARE(m.line.done.last(), u"play /data/WAV/beep.wav"_s);
    m.machine->onWaveNotify(WaveNotify::PlayDone);
    m.machine->onWaveNotify(WaveNotify::PlayClosed);
    const qsizetype afterBeep = m.line.done.size();
    m.keys(u"6"_s);
    QTRY_COMPARE(m.line.done.size(), afterBeep + 1);
    QCOMPARE(m.statuses.last(), u"Говорю: «Кнопка 6: выключено»"_s);
    // A caller who hangs up mid-sentence: nothing more is played, no error.
    m.keys(u"5"_s);
    m.machine->onCallClosed();
    const qsizetype whenHungUp = m.line.done.size();
    QTest::qWait(500);
    QCOMPARE(m.line.done.size(), whenHungUp);
    QVERIFY(m.reported.isEmpty());
    QVERIFY(QDir(work.path()).entryList(QDir::Files).isEmpty());
}

void tst_answeringmachine::interruptedRecordingsAreRecovered()
{
    QTemporaryDir tel;
    // A journal a kill left: 6.5 s on disk, the header counting 6 s, the last sample torn; and
    // what was known of the call beside it.
    const QString part = tel.filePath(u"Call20261216070600.wav.part"_s);
    {
        RecordingJournal journal;
        QString error;
        QVERIFY(journal.open(part, &error));
        const std::vector<int16_t> said(8000 * 6 + 4000, 1234);
        journal.append(said.data(), said.size());
        journal.finish();
        QFile file(part);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\x01", 1);
    }
    MessageInfo known;
    known.number = u"201"_s;
    known.name = u"Иван Петров"_s;
    known.received = QDateTime(QDate(2026, 12, 16), QTime(7, 6));
    QString error;
    QVERIFY(WriteMessageInfo(part, known, &error));
    // A message of the same name already there keeps its name.
    QVERIFY(QFile(tel.filePath(u"Call20261216070600.wav"_s)).open(QIODevice::WriteOnly));
    // A remnant that is no recording.
    QFile junk(tel.filePath(u"Call20261216080000.wav.part"_s));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();

    const MessageRecovery found = RecoverInterruptedMessages(tel.path());
    QCOMPARE(found.recovered, 1);
    QCOMPARE(found.movedAside, QStringList{junk.fileName()});
    const QString wave = tel.filePath(u"Call20261216070600-2.wav"_s);
    QCOMPARE(WaveSeconds(wave), 6.5);
    const std::optional<MessageInfo> info = ReadMessageInfo(wave);
    QVERIFY(info);
    QCOMPARE(info->name, u"Иван Петров"_s);
    QCOMPARE(info->number, u"201"_s);
    QCOMPARE(info->received, known.received);
    QCOMPARE(info->seconds, 6.5);
    QVERIFY(info->interrupted && !info->played);
    QVERIFY(QDir(tel.path()).entryList({u"*.part"_s, u"*.part.txt"_s}, QDir::Files).isEmpty());
    QVERIFY(QFile::exists(tel.filePath(u"damaged/Call20261216080000.wav.part"_s)));
    // The list says so.
    PhonePage page;
    page.setMessagesFolder(tel.path());
    QTableWidget* list = page.messageList();
    bool shown = false;
    for (int row = 0; row < list->rowCount(); ++row)
        shown = shown ||
                (list->item(row, 2) && list->item(row, 2)->text() == u"Иван Петров (прервано)"_s);
    QVERIFY(shown);
}

// Each file under `root` by its relative path, with its bytes.
static QMap<QString, QByteArray> FilesUnder(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files.insert(QDir(root).relativeFilePath(file.fileName()),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

void tst_answeringmachine::remnantsAreKeptApartNeverLost_data()
{
    using Files = QMap<QString, QByteArray>;
    QTest::addColumn<bool>("journal");     // Call1.wav.part is a journal (else the bytes below)
    QTest::addColumn<Files>("there");      // the folder before, the journal aside
    QTest::addColumn<Files>("after");      // the folder after, the recovered wave aside
    QTest::addColumn<QStringList>("said"); // the remnants reported as moved aside
    const QByteArray earlier = "an earlier remnant";
    QTest::newRow("no recording, its name taken in damaged/")
        << false
        << Files{{u"Call1.wav.part"_s, "junk"},
                 {u"Call1.wav.part.txt"_s, "number=5\n"},
                 {u"damaged/Call1.wav.part"_s, earlier},
                 {u"damaged/Call1.wav.part.txt"_s, earlier}}
        << Files{{u"damaged/Call1.wav.part"_s, earlier},
                 {u"damaged/Call1.wav.part.txt"_s, earlier},
                 {u"damaged/Call1-2.wav.part"_s, "junk"},
                 {u"damaged/Call1-2.wav.part.txt"_s, "number=5\n"}}
        << QStringList{u"Call1.wav.part"_s};
    QTest::newRow("a side file whose recording is gone")
        << false << Files{{u"Call2.wav.part.txt"_s, "number=5\n"}}
        << Files{{u"damaged/Call2.wav.part.txt"_s, "number=5\n"}}
        << QStringList{u"Call2.wav.part.txt"_s};
    QTest::newRow("a side file that cannot be read beside a recording")
        << true << Files{{u"Call1.wav.part.txt"_s, QByteArray("\0\1\0\0", 4)}}
        << Files{{u"Call1.wav"_s, {}},
                 {u"Call1.txt"_s, {}},
                 {u"damaged/Call1.wav.part.txt"_s, QByteArray("\0\1\0\0", 4)}}
        << QStringList{u"Call1.wav.part.txt"_s};
    QTest::newRow("the side file of the message's name still there")
        << true << Files{{u"Call1.txt"_s, "number=7\n"}}
        << Files{{u"Call1.txt"_s, "number=7\n"}, {u"Call1-2.wav"_s, {}}, {u"Call1-2.txt"_s, {}}}
        << QStringList();
}

void tst_answeringmachine::remnantsAreKeptApartNeverLost()
{
    using Files = QMap<QString, QByteArray>;
    QFETCH(bool, journal);
    QFETCH(Files, there);
    QFETCH(Files, after);
    QFETCH(QStringList, said);
    QTemporaryDir tel;
    if (journal) {
        RecordingJournal recording;
        QString error;
        QVERIFY(recording.open(tel.filePath(u"Call1.wav.part"_s), &error));
        const std::vector<int16_t> samples(800, 99);
        recording.append(samples.data(), samples.size());
    }
    for (auto it = there.cbegin(); it != there.cend(); ++it) {
        QVERIFY(QDir().mkpath(QFileInfo(tel.filePath(it.key())).path()));
        QFile file(tel.filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
    const MessageRecovery found = RecoverInterruptedMessages(tel.path());
    QCOMPARE(found.recovered, journal ? 1 : 0);
    QStringList aside;
    for (const QString& name : said)
        aside << tel.filePath(name);
    QCOMPARE(found.movedAside, aside);
    Files files = FilesUnder(tel.path());
    // The recovered message and its side file are what the recovery made; the rest byte for
    // byte what was there.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (it.value().isEmpty() && files.contains(it.key()))
            files[it.key()].clear();
    QCOMPARE(files, after);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.key().endsWith(u".wav"_s)) {
            QCOMPARE(WaveSeconds(tel.filePath(it.key())), 0.1);
            QVERIFY(ReadMessageInfo(tel.filePath(it.key()))->interrupted);
        }
    }
    // A second start finds nothing more.
    const MessageRecovery again = RecoverInterruptedMessages(tel.path());
    QCOMPARE(again.recovered, 0);
    QVERIFY(again.movedAside.isEmpty());
}

QTEST_MAIN(tst_answeringmachine)
#include "tst_answeringmachine.moc"
