// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/AnsweringMachine.h"

#include "core/Services.h"
#include "platform/clock/Clock.h"
#include "telephony/MessageInfo.h"
#include "telephony/engine/WaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

// The wait for the line to go idle after a message keeps the program working; a line that never
// goes idle does not hold it for ever.
constexpr int kLongestIdleWaitMs = 10000;

const QString kNoMessagesFolder = QStringLiteral("Папка сообщений не задана");

} // namespace

AnsweringMachine::AnsweringMachine(LineService& line, QString waveFolder, AnsweringHooks hooks,
                                   QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_waveFolder(std::move(waveFolder))
    , m_hooks(std::move(hooks))
    , m_voice(RemoteVoiceHooks{[this](const QString& wave) { return m_line.PlayOnLine(wave); },
                               [this] {
                                   return !state.FaxMode &&
                                          state.answerState != AnswerState::Beep &&
                                          state.answerState != AnswerState::Recording &&
                                          state.answerState != AnswerState::LocalPlayback;
                               },
                               [this](const QString& status) { setStatus(status); },
                               [this](const QString& why) { m_hooks.report(why); },
                               m_hooks.remote.padLabel, m_hooks.remote.padOn})
    , m_remote(withVoice(m_hooks.remote))
    , m_dialer(line, state, m_hooks.showError)
{
    connect(&m_dialer, &LineDialer::statusChanged, this, &AnsweringMachine::setStatus);
    // Hanging up a call the user placed also ends answering.
    connect(&m_dialer, &LineDialer::hungUp, this, [this] { m_answering = false; });
}

RemoteHooks AnsweringMachine::withVoice(RemoteHooks hooks)
{
    // The owner who has phoned home hears how things stand, and what each key did.
    hooks.accepted = [this] {
        m_voice.sayNewMessages();
    };
    hooks.switched = [this](int n) {
        m_voice.saySwitched(n);
    };
    hooks.command = [this](QChar digit) {
        m_voice.command(digit);
    };
    return hooks;
}

QString AnsweringMachine::messageFileName(const QString& folder) const
{
    const QDateTime now = Clock::current().now();
    const QString base = (folder.isEmpty() ? m_messagesFolder : folder) + QStringLiteral("Call") +
                         now.toString(QStringLiteral("yyyyMMdd")) +
                         now.toString(QStringLiteral("HHmmss"));
    QString path = base + QStringLiteral(".wav");
    for (int n = 2; QFile::exists(path); ++n)
        path = base + QStringLiteral("-%1.wav").arg(n);
    return path;
}

void AnsweringMachine::setStatus(const QString& status)
{
    m_status = status;
    emit statusChanged(status);
}

bool AnsweringMachine::play(const QString& wave)
{
    // A wave of the machine's own cuts the voice short, as a key of the caller does.
    if (m_voice.ownsPlayback())
        m_voice.onWaveNotify(WaveNotify::PlayClosed);
    if (m_line.PlayOnLine(wave)) {
        // What the voice had to say waits until this has been heard.
        m_voice.lineTaken();
        return true;
    }
    // A local playback is the user's; anything else is played to a caller.
    if (state.answerState == AnswerState::LocalPlayback)
        m_hooks.showError(m_line.LineError());
    else
        m_hooks.report(m_line.LineError());
    return false;
}

void AnsweringMachine::journalRecording()
{
    // The recording also goes to the disk as it is made, beside what is known of the call: a
    // crash, a kill or a power cut then leaves the message to be recovered at the next start.
    // A folder that takes no file takes no journal either: the message then lives in memory
    // until it is saved elsewhere, as it always did. Without a messages folder there is no
    // place for it at all (a bare name would land wherever the program was started from).
    m_journal.clear();
    if (m_messagesFolder.isEmpty()) {
        m_hooks.report(kNoMessagesFolder +
                       QStringLiteral(": сообщение не пишется на диск во время записи."));
        return;
    }
    m_journal = messageFileName() + QStringLiteral(".part");
    MessageInfo info;
    info.number = m_callerNumber;
    info.name = m_callerName;
    info.received = Clock::current().now();
    QString error;
    WriteMessageInfo(m_journal, info, &error);
    m_line.SetRecordingJournal(m_journal);
}

// The message is kept whatever happens to the folder: when the messages folder cannot take it,
// the fallback folder does, and the user is told where it went.
void AnsweringMachine::saveMessage()
{
    QString path = m_messagesFolder.isEmpty() ? QString() : messageFileName();
    if (path.isEmpty() || !m_line.SaveRecording(path, true)) {
        const QString why = path.isEmpty() ? kNoMessagesFolder : m_line.LineError();
        QString fallback = m_hooks.fallbackFolder();
        path.clear();
        if (!fallback.isEmpty() && QDir().mkpath(fallback)) {
            if (!fallback.endsWith(u'/'))
                fallback += u'/';
            const QString other = messageFileName(fallback);
            if (m_line.SaveRecording(other, true))
                path = other;
        }
        if (path.isEmpty()) {
            m_hooks.report(QStringLiteral("Сообщение не сохранено: ") + why);
            return;
        }
        m_hooks.report(QStringLiteral("Сообщение записано в «%1»: %2").arg(path, why));
    }
    // What is known of the call goes beside the message, when the line has put one there.
    const double seconds = WaveSeconds(path);
    if (seconds >= 0) {
        MessageInfo info;
        info.number = m_callerNumber;
        info.name = m_callerName;
        info.received = Clock::current().now();
        info.seconds = seconds;
        QString error;
        if (!WriteMessageInfo(path, info, &error))
            m_hooks.report(error);
    }
    // Kept whole: what was known of the call while it was recorded goes with it.
    if (!m_journal.isEmpty()) {
        QFile::remove(MessageInfoPath(m_journal));
        m_journal.clear();
    }
    emit messageSaved(path, m_callerNumber, m_callerName);
}

int AnsweringMachine::messageSeconds()
{
    const QString text = m_hooks.maxLengthText().trimmed();
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (ok && seconds > 0)
        return seconds;
    m_hooks.report(
        QStringLiteral("Максимальная длина сообщения «%1» — не целое число секунд больше "
                       "нуля; сообщение записывается до %2 с.")
            .arg(text)
            .arg(kDefaultMessageSeconds));
    return kDefaultMessageSeconds;
}

void AnsweringMachine::endCall()
{
    m_voice.callEnded();
    m_line.HangUp();
    m_line.SetEnableVoice(true);
    state.LineInUse = false;
    state.FaxMode = false;
    state.answerState = AnswerState::Waiting;
    if (state.menuChoice == MenuChoice::VoiceMessage)
        state.MenuMode = true;
    state.menuChoice = MenuChoice::None;
    // The keypad stays as it is until the next call connects: a caller who has used up the
    // attempts gets none back from a tone still on its way.
    if (!m_answering)
        return;
    setStatus(state.MenuMode ? QStringLiteral("Menu Auto Answer")
                             : QStringLiteral("Waiting for Call"));
    rearmSoon();
}

void AnsweringMachine::startAnswering(bool menuMode, const QString& status)
{
    if (!m_hooks.modemConfigured())
        return;
    if (!m_line.EnableVoice) {
        m_hooks.showInformation(
            QStringLiteral("The Selected device does not support Voice Extensions."));
        return;
    }
    state.MenuMode = menuMode;
    state.FaxMode = false;
    m_line.SetEnableVoice(true);
    // A line that cannot answer says so at once rather than showing an answering machine
    // that never answers.
    if (!m_line.ArmAutoAnswer()) {
        m_hooks.showError(m_line.LineError());
        return;
    }
    m_answering = true;
    setStatus(status);
    emit answeringChanged(menuMode ? 2 : 1);
}

void AnsweringMachine::resumeAnswering(bool menuMode)
{
    // Nobody may be at the computer (it has been restarted after a power cut): nothing is
    // asked, and a line not ready yet is armed by the re-arm timer as soon as it is.
    if (!m_hooks.modemConfigured() || !m_line.EnableVoice) {
        m_hooks.report(QStringLiteral("Автоответчик не включён снова: линия не настроена для "
                                      "голоса."));
        return;
    }
    state.MenuMode = menuMode;
    state.FaxMode = false;
    m_line.SetEnableVoice(true);
    m_answering = true;
    setStatus(menuMode ? QStringLiteral("Menu Auto Answer") : QStringLiteral("Record Auto Answer"));
    if (!m_line.ArmAutoAnswer())
        rearmSoon();
}

void AnsweringMachine::startMessageMode()
{
    startAnswering(false, QStringLiteral("Record Auto Answer"));
}

void AnsweringMachine::startMenuMode()
{
    startAnswering(true, QStringLiteral("Menu Auto Answer"));
}

void AnsweringMachine::stopAnswering()
{
    if (!m_hooks.modemConfigured())
        return;
    m_line.HangUp();
    m_answering = false;
    m_rearm = false;
    emit answeringChanged(0);
    m_callerNumber.clear();
    m_callerName.clear();
    m_remote.setCaller(QString(), QString());
    emit callerIdChanged(QString(), QString());
    setStatus(QStringLiteral("Wave Device Idle..."));
}

void AnsweringMachine::onConnect()
{
    if (state.FaxMode || !m_hooks.modemConfigured())
        return;
    state.answerState = AnswerState::Idle;
    state.menuChoice = MenuChoice::None;
    m_remote.callConnected();
    m_voice.callEnded();
    if (state.MenuMode) {
        setStatus(QStringLiteral("Playing Greeting Menu"));
        play(m_waveFolder + QStringLiteral("greeting.wav"));
    } else {
        setStatus(QStringLiteral("Playing Greeting Record"));
        play(m_waveFolder + QStringLiteral("RecGreet.wav"));
    }
}

void AnsweringMachine::onCallerId(const QString& number, const QString& name)
{
    if (state.FaxMode)
        return;
    m_callerNumber = number;
    m_callerName = name.trimmed();
    // A line that gives the number alone: the contacts may know who it is.
    if (m_callerName.isEmpty() && !number.trimmed().isEmpty())
        m_callerName = m_hooks.contactName(number).value_or(QString());
    m_remote.setCaller(number, m_callerName);
    emit callerIdChanged(number, m_callerName);
}

void AnsweringMachine::onWaveNotify(WaveNotify what)
{
    if (state.FaxMode || !m_hooks.modemConfigured())
        return;
    // The end of a phrase or message the voice played is the voice's alone.
    if (m_voice.ownsPlayback() &&
        (what == WaveNotify::PlayDone || what == WaveNotify::PlayClosed)) {
        m_voice.onWaveNotify(what);
        return;
    }
    handleWave(what);
    if (what == WaveNotify::PlayClosed)
        m_voice.lineFree();
}

void AnsweringMachine::onCallClosed()
{
    m_voice.callEnded();
}

void AnsweringMachine::handleWave(WaveNotify what)
{
    if (state.MenuMode) {
        if (what == WaveNotify::PlayDone)
            setStatus(QStringLiteral("Menu Auto Answer"));
        else if (what == WaveNotify::PlayClosed && state.answerState == AnswerState::LocalPlayback)
            endLocalPlayback();
        return;
    }
    switch (what) {
    case WaveNotify::PlayDone:
        break;
    case WaveNotify::PlayClosed:
        if ((state.answerState == AnswerState::Idle || state.answerState == AnswerState::Beep) &&
            m_line.LineIdle()) {
            // The call ended during the greeting or the beep: there is nobody to record, and
            // no fault to report.
            state.answerState = AnswerState::Waiting;
            if (m_answering)
                setStatus(QStringLiteral("Waiting for Call"));
        } else if (state.answerState == AnswerState::Idle) {
            state.answerState = AnswerState::Beep;
            play(m_waveFolder + QStringLiteral("beep.wav"));
        } else if (state.answerState == AnswerState::Beep) {
            state.answerState = AnswerState::Recording;
            m_line.MaxMessageSeconds = messageSeconds();
            setStatus(QStringLiteral("Recording Incoming Message"));
            journalRecording();
            if (!m_line.RecordFromLine()) {
                m_hooks.report(m_line.LineError());
                endCall();
            }
        } else if (state.answerState == AnswerState::LocalPlayback) {
            endLocalPlayback();
            setStatus(QStringLiteral("Waiting For Call"));
        }
        break;
    case WaveNotify::RecordDataReady:
        saveMessage();
        break;
    case WaveNotify::RecordClosed: {
        m_line.HangUp();
        QElapsedTimer waited;
        waited.start();
        while (!m_line.LineIdle() && waited.elapsed() < kLongestIdleWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        m_line.SetEnableVoice(true);
        state.LineInUse = false;
        if (state.menuChoice == MenuChoice::VoiceMessage) {
            state.menuChoice = MenuChoice::None;
            state.FaxMode = false;
            state.MenuMode = true;
            state.answerState = AnswerState::Idle;
            setStatus(QStringLiteral("Menu Auto Answer"));
        } else {
            state.answerState = AnswerState::Waiting;
            setStatus(QStringLiteral("Waiting for Call"));
        }
        rearmSoon();
        break;
    }
    }
}

void AnsweringMachine::rearmSoon()
{
    m_rearm = true;
    emit rearmStarted();
}

void AnsweringMachine::rearmTick()
{
    if (!m_rearm || !m_hooks.modemConfigured())
        return;
    // A failure is not reported: arming is tried again at the next tick.
    if (m_line.ArmAutoAnswer())
        m_rearm = false;
}

void AnsweringMachine::StartVoiceMessage()
{
    state.LineInUse = true;
    state.MenuMode = false;
    state.FaxMode = false;
    state.menuChoice = MenuChoice::VoiceMessage;
    m_line.SetEnableVoice(true);
    m_line.MaxMessageSeconds = messageSeconds();
    journalRecording();
    if (!m_line.RecordFromLine()) {
        m_hooks.report(m_line.LineError());
        endCall();
    }
}

void AnsweringMachine::HandOverToFax()
{
    state.LineInUse = true;
    state.FaxSending = false;
    state.FaxMode = true;
    state.menuChoice = MenuChoice::Fax;
    m_line.SetEnableVoice(false);
    m_hooks.startFaxReception();
}

void AnsweringMachine::ResumeAnsweringAfterFax()
{
    state.menuChoice = MenuChoice::None;
    state.FaxMode = false;
    state.MenuMode = true;
    state.answerState = AnswerState::Idle;
    setStatus(QStringLiteral("Menu Auto Answer"));
    m_line.SetEnableVoice(true);
    rearmSoon();
}

void AnsweringMachine::lineBackAfterFax()
{
    state.FaxMode = false;
    state.LineInUse = false;
    state.FaxSending = false;
    m_line.SetEnableVoice(true);
    // An answering machine that was on before the fax is on again.
    if (!m_answering)
        return;
    setStatus(state.MenuMode ? QStringLiteral("Menu Auto Answer")
                             : QStringLiteral("Record Auto Answer"));
    rearmSoon();
}

void AnsweringMachine::PlayMessage(const QString& path)
{
    setStatus(QStringLiteral("Playing Message"));
    m_line.PlayThroughSoundCard = true;
    state.answerState = AnswerState::LocalPlayback;
    if (play(path)) {
        MarkMessagePlayed(path);
        return;
    }
    // A playback that never started never closes: the sound card is given up at once, or the
    // next caller's greeting would go to the computer instead of the line.
    endLocalPlayback();
}

void AnsweringMachine::endLocalPlayback()
{
    state.answerState = AnswerState::Waiting;
    m_line.PlayThroughSoundCard = false;
    emit localPlaybackEnded();
}

void AnsweringMachine::onPortOpen()
{
    if (!state.FaxMode || !m_hooks.modemConfigured())
        return;
    if (state.FaxSending)
        m_hooks.startFaxSending();
    else
        m_hooks.startFaxReception();
}

void AnsweringMachine::onPortClose()
{
    if (state.FaxMode)
        state.LineInUse = false;
}

void AnsweringMachine::onKey(QChar key)
{
    if (key.isNull() || key.isSpace() || !m_hooks.modemConfigured() || state.FaxMode)
        return;
    switch (m_remote.key(key)) {
    case RemoteControl::Outcome::Menu:
        menuStep(key, QString());
        break;
    case RemoteControl::Outcome::Beep:
        menuStep(key, m_waveFolder + QStringLiteral("beep.wav"));
        break;
    case RemoteControl::Outcome::HangUp:
        endCall();
        break;
    case RemoteControl::Outcome::Taken:
        break;
    }
}

void AnsweringMachine::menuStep(QChar key, const QString& wave)
{
    // The menu is there during the greeting in both modes. A key cuts the greeting short, so
    // in message mode the key comes when the beep has already begun: "2" still hands the call
    // to the fax ("1", a message, is what follows the beep anyway).
    if (state.answerState == AnswerState::Idle) {
        if (key == u'1')
            StartVoiceMessage();
        else if (key == u'2')
            HandOverToFax();
    } else if (state.answerState == AnswerState::Beep && !state.MenuMode && key == u'2') {
        HandOverToFax();
    }
    if (!wave.isEmpty()) {
        setStatus(QStringLiteral("Playing Wave File: ") + wave);
        play(wave);
    }
}
