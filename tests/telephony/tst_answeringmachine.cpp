// SPDX-License-Identifier: GPL-3.0-or-later
// The answering machine and the telephone remote control, driven by a scripted line: the
// sequences of both modes, the keypad protocol with its password, fax hand-over, local playback.
#include "core/Services.h"
#include "platform/audio/SoundCard.h"
#include "platform/clock/Clock.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedLine.h"
#include "telephony/AnsweringCall.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/MessageInfo.h"
#include "telephony/PhonePage.h"
#include "telephony/RemoteLockout.h"
#include "telephony/TPhoneForm.h"
#include "telephony/engine/LineSettings.h"
#include "telephony/engine/RecordingJournal.h"
#include "telephony/engine/WaveFile.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Whoever the fax is, for a call handed over to it.
struct FaxStandIn : LineUser {
    QStringList keys;
    void lineKey(QChar key) override { keys << QString(key); }
};

struct Machine {
    Machine()
    {
        hooks.modemConfigured = [this] {
            return configured;
        };
        hooks.maxMessageSeconds = [] {
            return 45;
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
        hooks.remote.switchPad = [this](int n, PadSwitchDone done) {
            pad << u"toggle %1"_s.arg(n);
            // Every output reports itself off.
            if (switchFailure.isEmpty())
                done({PadSwitchResult::Outcome::Switched, false, QString()});
            else
                done({PadSwitchResult::Outcome::Failed, false, switchFailure});
        };
        hooks.remote.invertKeyLook = [this](const QString& key) {
            pad << u"look "_s + key;
        };
        hooks.takeOverCall = [this](std::unique_ptr<LineLease> lease) {
            fax << u"receive"_s;
            faxLease = std::move(lease);
            faxLease->handOver(faxStandIn, LineHolder::Fax);
        };
        hooks.remote.remoteAccess = [this](RemoteEvent event, const QString& number, const QString&,
                                           const QString& detail) {
            static const QStringList names = {u"granted"_s, u"refused"_s, u"locked out"_s,
                                              u"refused while locked"_s, u"switch failed"_s};
            access << names.at(int(event)) + u' ' + number +
                          (detail.isEmpty() ? QString() : u' ' + detail);
        };
        make();
    }
    void make()
    {
        machine.reset();
        machine = std::make_unique<AnsweringMachine>(line, u"/data/WAV/"_s, hooks);
        machine->setMessagesFolder(u"/data/TEL/"_s);
        QObject::connect(machine.get(), &AnsweringMachine::statusChanged,
                         [this](const QString& status) { statuses << status; });
        QObject::connect(machine.get(), &AnsweringMachine::messageSaved,
                         [this](const QString& path, const QString& number, const QString&) {
                             saved << path;
                             savedNumbers << number;
                         });
    }
    void keys(const QString& pressed) { line.press(pressed); }
    TelephonyState state() const { return machine->state(); }
    // A call in message mode that leaves a message, as the line reports it: the greeting and
    // the beep are heard, the recording stops by itself and the line lets go of the call.
    void messageCall()
    {
        machine->startMessageMode();
        line.ring(u"201"_s);
        line.finishPlaying();
        line.finishPlaying();
        line.finishRecording();
        line.deliverQueued();
    }

    ScriptedLine line;
    FaxStandIn faxStandIn;
    std::unique_ptr<LineLease> faxLease;
    AnsweringHooks hooks;
    bool configured = true;
    QString password = u"1234"_s;
    QStringList shown, reported, pad, fax, access, statuses, saved, savedNumbers;
    QString fallback;
    QString switchFailure;
    // Declared last so that it is destroyed first, while the line and the fields its hooks read
    // are still there.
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
    void nineSwitchesTheGuardOnlyWithAccess();
    void aDevicesLateAnswerIsSaidInItsOwnCallOnly();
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
    void crossings_data();
    void crossings();
    void aLineThatNeverLetsGoIsGivenUp();
};

void tst_answeringmachine::messageModeGreetsBeepsRecordsAndArmsAgain()
{
    ManualClock clock(QDateTime(QDate(2009, 8, 19), QTime(14, 30, 5)));
    Clock* previous = Clock::install(&clock);
    Machine m;
    QSignalSpy callerId(m.machine.get(), &AnsweringMachine::callerIdChanged);
    m.machine->startMessageMode();
    m.line.ring(u"201"_s, u"Анна"_s);
    m.line.finishPlaying();
    QCOMPARE(m.state().answerState, AnswerState::Beep);
    m.line.finishPlaying();
    QCOMPARE(m.state().answerState, AnswerState::Recording);
    m.line.finishRecording();
    m.line.deliverQueued();
    QCOMPARE(m.line.done,
             (QStringList{u"arm"_s, u"play /data/WAV/RecGreet.wav"_s, u"play /data/WAV/beep.wav"_s,
                          u"record 45"_s, u"save /data/TEL/Call20090819143005.wav over"_s,
                          u"hangup"_s}));
    QCOMPARE(m.statuses, (QStringList{u"Record Auto Answer"_s, u"Playing Greeting Record"_s,
                                      u"Recording Incoming Message"_s, u"Waiting for Call"_s}));
    QCOMPARE(callerId.count(), 1);
    QCOMPARE(callerId.at(0).at(0).toString(), u"201"_s);
    QCOMPARE(m.savedNumbers, QStringList{u"201"_s});
    QCOMPARE(m.state().answerState, AnswerState::Waiting);
    QVERIFY(!m.state().LineInUse);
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
    m.line.ring();
    m.line.hangUpFar();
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
    unconfigured.line.ring();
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
    QVERIFY(!noLine.machine->answering());
}

void tst_answeringmachine::menuModeTakesAVoiceMessageAndReturnsToTheMenu()
{
    Machine m;
    m.machine->startMenuMode();
    m.line.ring(u"201"_s);
    m.line.finishPlaying();
    m.keys(u"1"_s);
    QVERIFY(m.state().LineInUse);
    QVERIFY(m.state().MenuMode);
    QCOMPARE(m.state().menuChoice, MenuChoice::VoiceMessage);
    QCOMPARE(m.state().answerState, AnswerState::Beep);
    m.line.finishPlaying();
    QCOMPARE(m.state().answerState, AnswerState::Recording);
    m.line.finishRecording();
    m.line.deliverQueued();
    // The menu's message follows the beep, and is as long as the settings say, as one in
    // message mode.
    QCOMPARE(m.line.done.mid(0, 4), (QStringList{u"arm"_s, u"play /data/WAV/greeting.wav"_s,
                                                 u"play /data/WAV/beep.wav"_s, u"record 45"_s}));
    QCOMPARE(m.statuses,
             (QStringList{u"Menu Auto Answer"_s, u"Playing Greeting Menu"_s, u"Menu Auto Answer"_s,
                          u"Recording Incoming Message"_s, u"Menu Auto Answer"_s}));
    QCOMPARE(m.saved.size(), 1);
    QVERIFY(m.state().MenuMode);
    QVERIFY(!m.state().LineInUse);
    QCOMPARE(m.state().menuChoice, MenuChoice::None);
    QVERIFY(m.machine->rearmPending());
}

void tst_answeringmachine::faxTakesTheCallAndGivesItBack()
{
    Machine m;
    m.machine->startMenuMode();
    m.line.ring();
    m.keys(u"2"_s);
    QVERIFY(m.state().FaxMode);
    QVERIFY(m.state().LineInUse);
    QCOMPARE(m.state().menuChoice, MenuChoice::Fax);
    QCOMPARE(m.fax, QStringList{u"receive"_s});
    // While the fax has the line, its keys are the fax's and a second caller hears busy.
    const QStringList before = m.line.done;
    m.line.ring(u"202"_s);
    m.keys(u"#1234#3"_s);
    QCOMPARE(m.line.done, before);
    QVERIFY(m.pad.isEmpty());
    QCOMPARE(m.faxStandIn.keys.join(QString()), u"#1234#3"_s);
    // The fax is over and gives the line back.
    m.faxLease.reset();
    QVERIFY(!m.state().LineInUse);
    m.machine->ResumeAnsweringAfterFax();
    QVERIFY(!m.state().FaxMode);
    QVERIFY(m.state().MenuMode);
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
    // The third wrong one hangs up: what the caller types after it reaches nothing.
    QTest::newRow("the fourth attempt is ignored")
        << u"1234"_s << u"#1#"_s + u"#2#"_s + u"#3#"_s + u"#1234#3"_s << QStringList(6, pound)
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
    m.line.ring(u"+7495"_s);
    m.line.finishPlaying();
    m.line.done.clear();
    m.keys(keys);
    QCOMPARE(m.pad, pad);
    QCOMPARE(m.line.done.contains(u"play /data/WAV/beep.wav"_s), beep);
    QCOMPARE(m.statuses.contains(u"Playing Wave File: /data/WAV/beep.wav"_s), beep);
    QCOMPARE(m.access.contains(u"granted +7495"_s), beep);
    // No digit of the password started a voice message or a fax.
    QVERIFY(!m.line.done.contains(u"record 45"_s));
    QVERIFY(m.fax.isEmpty());
}

void tst_answeringmachine::theNextCallStartsWithoutAccess()
{
    Machine m;
    m.machine->startMenuMode();
    m.line.ring();
    m.keys(u"#1234#"_s);
    QVERIFY(m.machine->remote().keypad.PasswordAccepted);
    m.keys(u"#12"_s); // hangs up in the middle of an entry
    m.line.hangUpFar();
    m.line.ring();
    QVERIFY(!m.machine->remote().keypad.PasswordAccepted);
    QVERIFY(!m.machine->remote().keypad.PasswordEntry);
    QVERIFY(m.machine->remote().keypad.DigitBuffer.isEmpty());
    m.pad.clear();
    m.keys(u"3"_s);
    QVERIFY(m.pad.isEmpty());
    // In message mode, 1 once the beep has started does nothing.
    Machine message;
    message.machine->startMessageMode();
    message.line.ring();
    message.line.finishPlaying();
    message.keys(u"1"_s);
    QCOMPARE(message.state().menuChoice, MenuChoice::None);
    QCOMPARE(message.line.done.count(u"play /data/WAV/beep.wav"_s), 1);
}

void tst_answeringmachine::localPlaybackGoesToTheSoundCardAndBack()
{
    SoundDevices devices;
    devices.sink = u"fakesink sync=false"_s;
    SoundDevices::install(devices);
    QTemporaryDir dir;
    const QString message = dir.filePath(u"Call20090819143005.wav"_s);
    QString error;
    QVERIFY2(WriteLineWave(message, std::vector<int16_t>(800, 1000), true, &error),
             qPrintable(error));
    Machine m;
    QSignalSpy ended(m.machine.get(), &AnsweringMachine::localPlaybackEnded);
    m.machine->PlayMessage(message);
    QCOMPARE(m.state().answerState, AnswerState::LocalPlayback);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(m.state().answerState, AnswerState::Waiting);
    QCOMPARE(m.statuses, (QStringList{u"Playing Message"_s, u"Waiting For Call"_s}));
    // The computer's own player: the line is not touched.
    QVERIFY(m.line.done.isEmpty());
    QVERIFY(m.shown.isEmpty());

    // A message that cannot be played says why; the line's greetings stay on the line.
    m.machine->PlayMessage(dir.filePath(u"gone.wav"_s));
    QCOMPARE(m.shown.size(), 1);
    QVERIFY2(m.shown.first().contains(u"gone.wav"_s), qPrintable(m.shown.first()));
    QCOMPARE(m.state().answerState, AnswerState::Waiting);
    QCOMPARE(ended.count(), 2);
    m.machine->startMessageMode();
    m.line.ring();
    QCOMPARE(m.line.done.last(), u"play /data/WAV/RecGreet.wav"_s);
    SoundDevices::install(SoundDevices());
}

void tst_answeringmachine::aMissingGreetingIsReportedWithoutABox()
{
    Machine m;
    m.line.missing = u"/data/WAV/RecGreet.wav"_s;
    m.machine->startMessageMode();
    m.line.ring();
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
    QVERIFY(m.state().LineInUse);
    m.machine->dialer().CallPhone(u"ATDT"_s, page.numberBox()->text());
    QVERIFY(!m.state().LineInUse);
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
    QVERIFY(!m.state().LineInUse);
    m.line.deliverQueued(); // the line lets go of the call
    pad.findChild<QPushButton*>(u"PadPound"_s)->click();
    pad.callButton()->click();
    QCOMPARE(m.line.done, (QStringList{u"dial 8 495 123"_s, u"hangup"_s, u"dial 8 495 123#"_s}));
    // Closing leaves the call as it is.
    pad.closeButton()->click();
    QVERIFY(m.state().LineInUse);
    QCOMPARE(m.line.done.size(), 3);
    QVERIFY(m.shown.isEmpty());
}

void tst_answeringmachine::remoteAccessIsLogged()
{
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(21, 5, 0)));
    Clock* previous = Clock::install(&clock);
    QTemporaryDir dir;
    const QString log = dir.filePath(u"remote.log"_s);
    // One line per event, with tabs between the time, the event and the caller, so a tab or a line
    // break in a name would shift the fields or forge an entry.
    QVERIFY(LogRemoteAccess(log, RemoteEvent::WrongPassword, u"+74951234567"_s, u"Reception"_s));
    QVERIFY(LogRemoteAccess(log, RemoteEvent::Granted, QString(), QString()));
    // A caller's name is one line of the log, whatever the caller put in it.
    QVERIFY(LogRemoteAccess(log, RemoteEvent::LockedOut, u"201"_s, u"Evil\n2026-01-01\tдоступ\r"_s,
                            u"до 15.12.2026 21:20"_s));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file is compared, which also shows that each call adds to the end. The break and
    // the tab in the third name turn into single blanks, the trailing return disappears, and a
    // caller without a number is put down as unknown.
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
    // Read on the pool: listed a moment later.
    QTRY_COMPARE(page.messageList()->rowCount(), 1);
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
    QTRY_COMPARE(list->rowCount(), 3); // the info files are not messages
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
        m.line.ring();
        if (closedAfter == 2)
            m.line.finishPlaying();
        const qsizetype before = m.line.done.size();
        m.line.hangUpFar();
        QCOMPARE(m.line.done.size(), before);
        QCOMPARE(m.shown, QStringList());
        QCOMPARE(m.reported, QStringList());
        QCOMPARE(m.state().answerState, AnswerState::Waiting);
        QCOMPARE(m.statuses.last(), u"Waiting for Call"_s);
    }
    // A call placed with the call button is the dialer's: it connects without a greeting and
    // is hung up by the user.
    Machine m;
    m.machine->dialer().CallPhone(u"ATDT"_s, u"8495"_s);
    m.line.answer();
    m.machine->dialer().CallPhone(u"ATDT"_s, u"8495"_s);
    m.line.deliverQueued();
    QCOMPARE(m.line.done, (QStringList{u"dial ATDT8495"_s, u"hangup"_s}));
    QCOMPARE(m.shown, QStringList());
    QCOMPARE(m.statuses.last(), u"Wave Device Idle..."_s);
}

void tst_answeringmachine::inMessageModeTwoDuringTheGreetingHandsOverToFax()
{
    // As the line delivers them: the key cuts the greeting short, so the greeting's end (and
    // with it the beep) comes before the key.
    Machine m;
    m.machine->startMessageMode();
    m.line.ring();
    m.keys(u"2"_s);
    QCOMPARE(m.fax, QStringList{u"receive"_s});
    QVERIFY(m.state().FaxMode);
    // The beep it cut starts no recording.
    QVERIFY(!m.line.isPlaying());
    QVERIFY(!m.line.done.contains(u"record 45"_s));
}

void tst_answeringmachine::aMessageLengthThatCannotBeUsedGivesTheDefault_data()
{
    // Each row is a text that gives no positive number; all of them must lead to the same default.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("zero") << u"0"_s;
    QTest::newRow("negative") << u"-5"_s;
    QTest::newRow("words") << u"полминуты"_s;
}

void tst_answeringmachine::aMessageLengthThatCannotBeUsedGivesTheDefault()
{
    QFETCH(QString, text);
    // Stored so: the settings in force have the default instead, and say why.
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"dvorlin.ini"_s);
    IniFile(ini).writeString(u"PHONE"_s, u"MAXRECORD"_s, text);
    const PhoneSettings settings(ini, dir.filePath(u"TEL/"_s));
    QVERIFY2(settings.startupWarning().contains(u"«%1»"_s.arg(text)),
             qPrintable(settings.startupWarning()));
    Machine m;
    m.hooks.maxMessageSeconds = [&settings] {
        return settings.values().maxSeconds;
    };
    m.make();
    m.machine->startMessageMode();
    m.line.ring();
    m.line.finishPlaying();
    m.line.finishPlaying();
    QCOMPARE(m.line.done.last(), u"record %1"_s.arg(AnsweringMachine::kDefaultMessageSeconds));
    QVERIFY(m.shown.isEmpty());
}

void tst_answeringmachine::aMessageTheFolderCannotTakeGoesToTheFallback()
{
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2026, 12, 16), QTime(7, 6, 0)));
    Clock* previous = Clock::install(&clock);
    Machine m;
    // Folder names end in a slash, because the file name is put straight behind them.
    m.machine->setMessagesFolder(dir.filePath(u"TEL/"_s));
    m.line.unwritable = dir.filePath(u"TEL/"_s);
    // This folder does not exist yet, and the scripted line makes none, so the file can be there
    // only if the machine made the folder first.
    m.fallback = dir.filePath(u"user/TEL-unsaved/"_s);
    QSignalSpy saved(m.machine.get(), &AnsweringMachine::messageSaved);
    m.messageCall();
    const QString kept = m.fallback + u"Call20261216070600.wav"_s;
    QVERIFY(QFile::exists(kept));
    QCOMPARE(saved.count(), 1);
    // The signal must carry the place where the message really is, not the one it was meant for.
    QCOMPARE(saved.at(0).at(0).toString(), kept);
    QCOMPARE(m.reported.size(), 1);
    // The report names the full path, so that whoever reads it can find the message.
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
    // A real folder is needed here, since the scripted line writes no file for paths under /data/.
    m.machine->setMessagesFolder(dir.path() + u'/');
    // The clock stands still, so both calls ask for the name Call20261216070600.wav; the second
    // must step aside to "-2" instead of writing over the first.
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
    m.line.ring();
    m.line.finishPlaying();
    m.line.done.clear();
    m.keys(u"#1##2#"_s);
    QVERIFY(!m.line.done.contains(u"hangup"_s));
    m.keys(u"#3#"_s);
    QCOMPARE(m.line.done.first(), u"hangup"_s);
    // A tone still on its way gets no attempt back.
    m.keys(u"#1234#3"_s);
    QVERIFY(!m.pad.contains(u"toggle 3"_s));
    m.line.deliverQueued();
    QVERIFY(m.machine->rearmPending());
    QCOMPARE(m.statuses.last(), u"Menu Auto Answer"_s);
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
        m.line.ring();
        m.line.finishPlaying();
        m.keys(keys);
        m.line.hangUpFar();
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
    m.line.ring(u"201"_s);
    m.keys(u"#1234#3"_s);
    QCOMPARE(m.access.last(), u"switch failed 201 "_s + m.switchFailure);
    QVERIFY(m.shown.isEmpty());
}

void tst_answeringmachine::theLineComesBackAfterAFaxFromThePage()
{
    Machine m;
    m.machine->startMenuMode();
    // The fax page takes the line for a fax of its own: the machine gives way.
    FaxStandIn faxPage;
    std::unique_ptr<LineLease> lease = m.line.take(faxPage, LineHolder::Fax);
    QVERIFY(lease);
    QVERIFY(m.state().LineInUse);
    QVERIFY(m.state().FaxMode);
    QVERIFY(!m.line.armed());
    // A caller meanwhile is not the machine's.
    m.line.ring(u"202"_s);
    QVERIFY(!m.line.connectedCall());
    m.line.hangUpFar();
    m.line.done.clear();
    lease.reset();
    QVERIFY(!m.state().LineInUse);
    QVERIFY(!m.state().FaxMode);
    QCOMPARE(m.statuses.last(), u"Menu Auto Answer"_s);
    m.machine->rearmTick();
    QCOMPARE(m.line.done, QStringList{u"arm"_s});
    // The next call is answered with the greeting.
    m.line.ring();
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
    hooks.switchPad = [&](int n, PadSwitchDone done) {
        toggled << n;
        done({PadSwitchResult::Outcome::Switched, true, QString()});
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

void tst_answeringmachine::nineSwitchesTheGuardOnlyWithAccess()
{
    bool on = false;
    QStringList who, said, looks;
    RemoteHooks hooks;
    hooks.phonePassword = [] {
        return u"1234"_s;
    };
    hooks.invertKeyLook = [&](const QString& key) {
        looks << key;
    };
    hooks.switchGuard = [&](const QString& by) {
        who << by;
        on = !on;
        return on ? u"Охрана включена"_s : u"Охрана выключена"_s;
    };
    hooks.guardSwitched = [&](const QString& text) {
        said << text;
    };
    RemoteControl remote(hooks);
    remote.callConnected();
    remote.setCaller(u"201"_s, u"Иван Петров"_s);
    // Before the password, 9 is the menu's (which has nothing for it).
    QCOMPARE(remote.key(u'9'), RemoteControl::Outcome::Menu);
    QVERIFY(who.isEmpty());
    for (const QChar key : u"#1234#9"_s)
        remote.key(key);
    QVERIFY(on);
    QCOMPARE(said, QStringList{u"Охрана включена"_s});
    QCOMPARE(who, QStringList{u"по телефону, 201 Иван Петров"_s});
    // Its key's look changes as it always did; 9 again switches the guard off.
    QCOMPARE(looks.count(u"Pad9"_s), 1);
    remote.key(u'9');
    QVERIFY(!on);
    QCOMPARE(said.last(), u"Охрана выключена"_s);
    // "*9" is a command of the voice, not the guard.
    remote.key(u'*');
    remote.key(u'9');
    QVERIFY(!on);
    QCOMPARE(said.size(), 2);

    // Without a guard, 9 only changes the look, and nothing is said.
    RemoteHooks without = hooks;
    without.switchGuard = [](const QString&) {
        return QString();
    };
    RemoteControl plain(without);
    plain.callConnected();
    for (const QChar key : u"#1234#9"_s)
        plain.key(key);
    QCOMPARE(said.size(), 2);
    QCOMPARE(looks.count(u"Pad9"_s), 3);
}

void tst_answeringmachine::aDevicesLateAnswerIsSaidInItsOwnCallOnly()
{
    // The pad answers later, as a relay on the network does.
    std::vector<PadSwitchDone> waiting;
    QStringList said;
    QStringList logged;
    RemoteHooks hooks;
    hooks.phonePassword = [] {
        return u"1234"_s;
    };
    hooks.switchPad = [&](int, PadSwitchDone done) {
        waiting.push_back(std::move(done));
    };
    hooks.switched = [&](int n, const PadSwitchResult& result) {
        said << u"%1 %2 %3"_s.arg(n).arg(int(result.outcome)).arg(result.on);
    };
    hooks.remoteAccess = [&](RemoteEvent event, const QString&, const QString&,
                             const QString& detail) {
        if (event == RemoteEvent::SwitchFailed)
            logged << detail;
    };
    auto remote = std::make_unique<RemoteControl>(hooks);
    remote->callConnected();
    for (const QChar key : u"#1234#35"_s)
        remote->key(key);
    QCOMPARE(waiting.size(), size_t(2));
    QVERIFY(said.isEmpty());
    // Output 3 answers in its call; output 5 does not answer in time.
    waiting[0]({PadSwitchResult::Outcome::Switched, true, QString()});
    waiting[1]({PadSwitchResult::Outcome::NoAnswer, false, u"устройство не ответило за 3 с"_s});
    QCOMPARE(said, (QStringList{u"3 0 1"_s, u"5 1 0"_s}));
    QCOMPARE(logged, QStringList{u"выход 5: устройство не ответило за 3 с"_s});
    // An answer that comes once the next call is there, or the machine gone, is nobody's.
    for (const QChar key : u"7"_s)
        remote->key(key);
    remote->callConnected();
    waiting[2]({PadSwitchResult::Outcome::Switched, true, QString()});
    for (const QChar key : u"#1234#2"_s)
        remote->key(key);
    remote.reset();
    waiting[3]({PadSwitchResult::Outcome::Switched, true, QString()});
    QCOMPARE(said.size(), 2);
}

void tst_answeringmachine::theVoiceWaitsForTheMachinesWaveAndAKeyStopsIt()
{
    QTemporaryDir work;
    Machine m;
    m.machine->voice().setWorkFolder(work.path());
    m.machine->startMenuMode();
    m.line.ring();
    m.line.finishPlaying();
    m.line.done.clear();
    m.keys(u"#1234#"_s);
    QCOMPARE(m.line.done, QStringList{u"play /data/WAV/beep.wav"_s});
    // Made meanwhile, the phrase waits until the beep has been heard.
    QTest::qWait(800);
    QCOMPARE(m.line.done.size(), 1);
    m.line.finishPlaying();
    QTRY_COMPARE(m.line.done.size(), 2);
    QVERIFY2(m.line.done.at(1).startsWith(u"play "_s + work.path()), qPrintable(m.line.done.at(1)));
    QVERIFY(m.statuses.contains(u"Говорю: «У вас нет новых сообщений»"_s));
    // The phrase's end is the voice's: the menu's status does not come back for it.
    const qsizetype menuStatuses = m.statuses.count(u"Menu Auto Answer"_s);
    const QString phrase = m.line.done.at(1).mid(5);
    m.line.finishPlaying();
    QCOMPARE(m.statuses.count(u"Menu Auto Answer"_s), menuStatuses);
    // Once heard, the phrase's file is gone.
    QVERIFY(!QFile::exists(phrase));
    // Two switches: the second key stops the first confirmation, and only its own is said.
    m.keys(u"3"_s);
    QTRY_COMPARE(m.line.done.size(), 3);
    m.keys(u"4"_s);
    QTRY_COMPARE(m.line.done.size(), 4);
    // The fixture's pad has no labels and tells every output off.
    QCOMPARE(m.statuses.last(), u"Говорю: «Кнопка 4: выключено»"_s);
    // The machine's own wave (the password's beep again) over a phrase cuts the phrase; the
    // voice speaks again once the beep has ended.
    m.keys(u"#1234#"_s);
    QCOMPARE(m.line.done.last(), u"play /data/WAV/beep.wav"_s);
    m.line.finishPlaying();
    const qsizetype afterBeep = m.line.done.size();
    m.keys(u"6"_s);
    QTRY_COMPARE(m.line.done.size(), afterBeep + 1);
    QCOMPARE(m.statuses.last(), u"Говорю: «Кнопка 6: выключено»"_s);
    // A caller who hangs up mid-sentence: nothing more is played, no error.
    m.keys(u"5"_s);
    m.line.hangUpFar();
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
    QTRY_VERIFY(!page.messageFolder().reading());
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

// Each step of an answered call crossed by each thing that may happen in it, with its one outcome.
// The script: "ring" (the caller, 201, is answered), "played" (the wave that plays has been
// heard), "recorded" (the recording stops by itself), "far" (the caller hangs up), "stop"
// ("Отключить"), "dial" (the call button), "answer" (the number dialled answers), "faxends"
// (the fax gives the line back), "missing" (the greetings are gone); anything else is keys.
void tst_answeringmachine::crossings_data()
{
    QTest::addColumn<bool>("menu");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("saved");      // messages kept, each with the caller's number
    QTest::addColumn<int>("recordings"); // recordings started
    QTest::addColumn<int>("beeps");      // beeps played (before a message, for a password)
    QTest::addColumn<bool>("hungUp");    // the machine hung up
    QTest::addColumn<bool>("answering"); // still on afterwards
    QTest::addColumn<bool>("faxed");     // the fax has the call
    QTest::addColumn<int>("greetings");

    // The menu's 1.
    QTest::newRow("menu: 1 gives the beep, then the message")
        << true << u"ring played 1 played recorded"_s << 1 << 1 << 1 << true << true << false << 1;
    QTest::newRow("menu: 1 during the greeting")
        << true << u"ring 1 played recorded"_s << 1 << 1 << 1 << true << true << false << 1;
    QTest::newRow("menu: 1 twice keeps one message") << true << u"ring played 1 played 1 recorded"_s
                                                     << 1 << 1 << 1 << true << true << false << 1;
    // The owner's password during the beep or the message: the message so far is kept, then
    // remote access (the beep once more) or, with the attempts used up, the call is hung up.
    QTest::newRow("menu: three wrong passwords during the message keep it and end the call")
        << true << u"ring played 1 played #1##2##3#"_s << 1 << 1 << 1 << true << true << false << 1;
    QTest::newRow("message: the password during the message keeps it and gives remote access")
        << false << u"ring played played #1234# far"_s << 1 << 1 << 2 << false << true << false
        << 1;
    QTest::newRow("message: the password during the beep gives remote access after the message")
        << false << u"ring played #1234# far"_s << 1 << 1 << 2 << false << true << false << 1;
    QTest::newRow("menu: 2 during the beep is ignored")
        << true << u"ring played 1 2 recorded"_s << 1 << 1 << 1 << true << true << false << 1;
    // Message mode.
    QTest::newRow("message: a key during the beep is ignored")
        << false << u"ring played 5 1 recorded"_s << 1 << 1 << 1 << true << true << false << 1;
    QTest::newRow("message: 2 during the beep hands over to the fax")
        << false << u"ring played 2"_s << 0 << 0 << 1 << false << true << true << 1;
    QTest::newRow("message: 2 during the greeting hands over to the fax")
        << false << u"ring 2"_s << 0 << 0 << 1 << false << true << true << 1;
    QTest::newRow("menu: 2 during the greeting hands over to the fax")
        << true << u"ring 2"_s << 0 << 0 << 0 << false << true << true << 1;
    // "Отключить" in each step.
    QTest::newRow("stop during the greeting")
        << false << u"ring stop"_s << 0 << 0 << 0 << true << false << false << 1;
    QTest::newRow("stop during the menu")
        << true << u"ring played stop"_s << 0 << 0 << 0 << true << false << false << 1;
    QTest::newRow("stop during the beep")
        << false << u"ring played stop"_s << 0 << 0 << 1 << true << false << false << 1;
    QTest::newRow("stop during the message keeps it")
        << false << u"ring played played stop"_s << 1 << 1 << 1 << true << false << false << 1;
    QTest::newRow("stop during the menu's message keeps it")
        << true << u"ring played 1 played stop"_s << 1 << 1 << 1 << true << false << false << 1;
    QTest::newRow("stop during remote access") << true << u"ring played #1234# played stop"_s << 0
                                               << 0 << 1 << true << false << false << 1;
    // The fax goes on; it hangs up when it is over, and the machine stays off.
    QTest::newRow("stop while the fax has the call")
        << true << u"ring 2 stop faxends"_s << 0 << 0 << 0 << true << false << true << 1;
    // The caller hangs up.
    QTest::newRow("hang-up during the greeting")
        << false << u"ring far"_s << 0 << 0 << 0 << false << true << false << 1;
    QTest::newRow("hang-up during the beep")
        << false << u"ring played far"_s << 0 << 0 << 1 << false << true << false << 1;
    QTest::newRow("hang-up during the message keeps it")
        << false << u"ring played played far"_s << 1 << 1 << 1 << false << true << false << 1;
    QTest::newRow("hang-up during remote access")
        << true << u"ring played #1234# far"_s << 0 << 0 << 1 << false << true << false << 1;
    // Faults.
    QTest::newRow("a greeting that cannot be played")
        << false << u"missing ring"_s << 0 << 0 << 0 << true << true << false << 1;
    // The user's own call while answering is on: the dialer has it, no greeting is played to
    // the person called, a caller meanwhile is not answered, and the machine answers after it.
    QTest::newRow("a dial-out while answering is on")
        << false << u"dial ring answer far"_s << 0 << 0 << 0 << false << true << false << 0;
    QTest::newRow("a dial-out hung up by the user")
        << true << u"dial answer dial"_s << 0 << 0 << 0 << true << true << false << 0;
    QTest::newRow("stop during a dial-out leaves the call")
        << true << u"dial answer stop"_s << 0 << 0 << 0 << false << false << false << 0;
    // A known caller rings through ("rings": the line does not answer it yet): the owner takes
    // it at the computer, refuses it, sends it to the machine, or it hangs up first.
    QTest::newRow("ringing through: Ответить takes the call to the computer")
        << false << u"rings atcomputer far"_s << 0 << 0 << 0 << false << true << false << 0;
    QTest::newRow("ringing through: Отклонить refuses it as busy")
        << false << u"rings refuse"_s << 0 << 0 << 0 << false << true << false << 0;
    QTest::newRow("ringing through: На автоответчик answers it at once")
        << false << u"rings tomachine played played recorded"_s << 1 << 1 << 1 << true << true
        << false << 1;
    QTest::newRow("ringing through: a hang-up while it rings")
        << true << u"rings far"_s << 0 << 0 << 0 << false << true << false << 0;
    QTest::newRow("Ответить during the greeting stops it and takes the call")
        << false << u"ring atcomputer far"_s << 0 << 0 << 0 << false << true << false << 1;
    QTest::newRow("Ответить in the menu takes the call")
        << true << u"ring played atcomputer far"_s << 0 << 0 << 0 << false << true << false << 1;
    QTest::newRow("Ответить during the message is too late: the message goes on")
        << false << u"ring played played atcomputer recorded"_s << 1 << 1 << 1 << true << true
        << false << 1;
    QTest::newRow("Отклонить once answered changes nothing")
        << false << u"ring refuse far"_s << 0 << 0 << 0 << false << true << false << 1;
    QTest::newRow("the call button hangs up the call at the computer")
        << false << u"rings atcomputer dial"_s << 0 << 0 << 0 << true << true << false << 0;
    QTest::newRow("stop while the owner talks leaves the call to its end")
        << false << u"rings atcomputer stop far"_s << 0 << 0 << 0 << false << false << false << 0;
}

void tst_answeringmachine::crossings()
{
    QFETCH(bool, menu);
    QFETCH(QString, script);
    QFETCH(int, saved);
    QFETCH(int, recordings);
    QFETCH(int, beeps);
    QFETCH(bool, hungUp);
    QFETCH(bool, answering);
    QFETCH(bool, faxed);
    QFETCH(int, greetings);
    // The owner's call talks through a sound card that is there.
    SoundDevices devices;
    devices.source = u"audiotestsrc is-live=true"_s;
    devices.sink = u"fakesink sync=false"_s;
    SoundDevices::install(devices);
    const auto restore = qScopeGuard([] { SoundDevices::install(SoundDevices()); });
    Machine m;
    if (menu)
        m.machine->startMenuMode();
    else
        m.machine->startMessageMode();
    const QString greeting =
        menu ? u"play /data/WAV/greeting.wav"_s : u"play /data/WAV/RecGreet.wav"_s;
    for (const QString& step : script.split(u' ')) {
        m.line.ringsThrough = step == u"rings";
        if (step == u"ring" || step == u"rings")
            m.line.ring(u"201"_s, u"Анна"_s);
        else if (step == u"atcomputer")
            m.machine->answerAtComputer();
        else if (step == u"refuse")
            m.machine->refuseRinging();
        else if (step == u"tomachine")
            m.machine->answerByMachine();
        else if (step == u"played")
            m.line.finishPlaying();
        else if (step == u"recorded")
            m.line.finishRecording();
        else if (step == u"far")
            m.line.hangUpFar();
        else if (step == u"stop")
            m.machine->stopAnswering();
        else if (step == u"dial")
            m.machine->dialer().CallPhone(u"ATDT"_s, u"8495"_s);
        else if (step == u"answer")
            m.line.answer();
        else if (step == u"faxends")
            m.faxLease.reset();
        else if (step == u"missing")
            m.line.missing = greeting.mid(5);
        else
            m.keys(step);
        m.line.deliverQueued();
    }
    const QStringList& done = m.line.done;
    QCOMPARE(m.saved.size(), saved);
    QCOMPARE(m.savedNumbers, QStringList(saved, u"201"_s));
    QCOMPARE(int(done.filter(u"record "_s).size()), recordings);
    QCOMPARE(int(done.count(u"play /data/WAV/beep.wav"_s)), beeps);
    QCOMPARE(done.contains(u"hangup"_s), hungUp);
    QCOMPARE(m.machine->answering(), answering);
    QCOMPARE(!m.fax.isEmpty(), faxed);
    QCOMPARE(int(done.count(greeting)), greetings);
    // The beep comes before the message, the message is kept before the call is hung up.
    const qsizetype recordAt = done.indexOf(u"record 45"_s);
    if (recordAt >= 0)
        QVERIFY(done.indexOf(u"play /data/WAV/beep.wav"_s) < recordAt);
    if (saved > 0 && hungUp)
        QVERIFY(done.indexOf(u"hangup"_s) > done.indexOf(QRegularExpression(u"^save "_s)));
    QVERIFY2(m.shown.isEmpty(), qPrintable(m.shown.join(u" | "_s)));
    // Taken at the computer before the message: the caller talks with the sound card, never
    // with the machine after it.
    const bool atComputer = script.contains(u"atcomputer"_s) && !script.contains(u"recorded"_s);
    QCOMPARE(done.contains(u"talk"_s), atComputer);
    if (atComputer)
        QVERIFY(done.indexOf(u"talk"_s) > done.lastIndexOf(QRegularExpression(u"^play "_s)));
    QCOMPARE(done.contains(u"busy"_s), script.startsWith(u"rings refuse"_s));
    // After the call: on, the line is armed again a second later; off, nothing arms it.
    if (!faxed || script.contains(u"faxends"_s)) {
        QVERIFY(!m.state().LineInUse || script.endsWith(u"stop"_s));
        m.machine->rearmTick();
        if (!script.endsWith(u"stop"_s) || !script.contains(u"dial"_s))
            QCOMPARE(m.line.armed(), answering);
    }
}

// A line that never tells the end of a call hung up after a message: the call gives the line up
// after a while and the machine answers again.
void tst_answeringmachine::aLineThatNeverLetsGoIsGivenUp()
{
    Machine m;
    m.line.endsWhenHungUp = false;
    m.machine->startMessageMode();
    m.line.ring(u"201"_s);
    m.line.finishPlaying();
    m.line.finishPlaying();
    m.line.finishRecording();
    QCOMPARE(m.saved.size(), 1);
    QVERIFY(m.state().LineInUse);
    QVERIFY(!m.machine->rearmPending());
    QTRY_VERIFY_WITH_TIMEOUT(!m.state().LineInUse, AnsweringCall::kLongestEndingMs + 2000);
    QVERIFY(m.machine->rearmPending());
    QCOMPARE(m.statuses.last(), u"Waiting for Call"_s);
}

QTEST_MAIN(tst_answeringmachine)
#include "tst_answeringmachine.moc"
