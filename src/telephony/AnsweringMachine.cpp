// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/AnsweringMachine.h"

#include "core/Services.h"
#include "platform/clock/Clock.h"
#include "telephony/AnsweringCall.h"
#include "telephony/MessageInfo.h"
#include "telephony/engine/WaveFile.h"

#include <QDir>
#include <QFile>

namespace {

const QString kNoMessagesFolder = QStringLiteral("Папка сообщений не задана");

} // namespace

AnsweringMachine::AnsweringMachine(LineService& line, QString waveFolder, AnsweringHooks hooks,
                                   QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_waveFolder(std::move(waveFolder))
    , m_hooks(std::move(hooks))
    , m_voice(RemoteVoiceHooks{[this](const QString& wave, std::function<void(bool)> done) {
                                   return m_call && m_call->playVoice(wave, std::move(done));
                               },
                               [this] { return m_call && m_call->voiceMayPlay(); },
                               [this](const QString& status) { setStatus(status); },
                               [this](const QString& why) { m_hooks.report(why); },
                               m_hooks.remote.padLabel, m_hooks.remote.padState,
                               m_hooks.remote.guardState})
    , m_remote(withVoice(m_hooks.remote))
    , m_dialer(line, m_hooks.showError)
    , m_computer(line, m_hooks.report)
{
    m_line.setAnswerer(this);
    connect(&m_line, &LineService::holderChanged, this, &AnsweringMachine::lineHolderChanged);
    connect(&m_dialer, &LineDialer::statusChanged, this, &AnsweringMachine::setStatus);
    connect(&m_player, &WavePlayer::finished, this, &AnsweringMachine::endLocalPlayback);
    connect(&m_player, &WavePlayer::failed, this, [this](const QString& error) {
        m_hooks.showError(error);
        endLocalPlayback();
    });
}

AnsweringMachine::~AnsweringMachine()
{
    // The call goes first: its lease is given back while the machine is still there; what the
    // line says of its holders then is no news to a machine that goes.
    disconnect(&m_line, nullptr, this, nullptr);
    delete m_call.data();
    m_line.withdrawAnswerer(*this);
}

RemoteHooks AnsweringMachine::withVoice(RemoteHooks hooks)
{
    // The owner who has phoned home hears how things stand, and what each key did.
    hooks.accepted = [this] {
        m_voice.sayNewMessages();
    };
    hooks.switched = [this](int n, const PadSwitchResult& result) {
        m_voice.saySwitched(n, result);
    };
    hooks.command = [this](QChar digit) {
        m_voice.command(digit);
    };
    hooks.blockLastCaller = [this] {
        m_voice.say(m_hooks.blockLastCaller());
    };
    hooks.guardSwitched = [this](const QString& said) {
        m_voice.say(said);
    };
    return hooks;
}

TelephonyState AnsweringMachine::state() const
{
    TelephonyState state;
    state.MenuMode = m_menuMode;
    state.FaxMode = m_line.holder() == LineHolder::Fax;
    state.LineInUse = m_line.inUse();
    if (m_call) {
        state.answerState = m_call->answerState();
        state.menuChoice = m_call->menuChoice();
    } else {
        state.answerState = m_localPlayback ? AnswerState::LocalPlayback : m_lastState;
        state.menuChoice = state.FaxMode && m_faxFromMenu ? MenuChoice::Fax : MenuChoice::None;
    }
    return state;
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

QString AnsweringMachine::journalFor(const QString& number, const QString& name)
{
    // The recording also goes to the disk as it is made, beside what is known of the call: a
    // crash, a kill or a power cut then leaves the message to be recovered at the next start.
    // A folder that takes no file takes no journal either: the message then lives in memory
    // until it is saved elsewhere, as it always did. Without a messages folder there is no
    // place for it at all (a bare name would land wherever the program was started from).
    if (m_messagesFolder.isEmpty()) {
        m_hooks.report(kNoMessagesFolder +
                       QStringLiteral(": сообщение не пишется на диск во время записи."));
        return QString();
    }
    const QString journal = messageFileName() + QStringLiteral(".part");
    MessageInfo info;
    info.number = number;
    info.name = name;
    info.received = Clock::current().now();
    QString error;
    WriteMessageInfo(journal, info, &error);
    return journal;
}

// The message is kept whatever happens to the folder: when the messages folder cannot take it,
// the fallback folder does, and the user is told where it went. The files are written away from
// the window's thread; the message is announced once it is whole on the disk.
void AnsweringMachine::saveMessage(LineLease& lease, const QString& number, const QString& name,
                                   const QString& journal)
{
    MessageInfo info;
    info.number = number;
    info.name = name;
    info.received = Clock::current().now();
    SaveRequest request;
    request.wave = m_messagesFolder.isEmpty() ? QString() : messageFileName();
    request.overwrite = true;
    QString fallback = m_hooks.fallbackFolder();
    if (!fallback.isEmpty()) {
        if (!fallback.endsWith(u'/'))
            fallback += u'/';
        request.fallback = messageFileName(fallback);
    }
    // What is known of the call goes beside the message, when the line has put one there; what
    // was known of it while it was recorded then goes.
    request.beside = [info, journal](const QString& wave) mutable {
        QString error;
        info.seconds = WaveSeconds(wave);
        if (info.seconds >= 0)
            WriteMessageInfo(wave, info, &error);
        if (!journal.isEmpty())
            QFile::remove(MessageInfoPath(journal));
        return error;
    };
    lease.saveRecording(request, [machine = QPointer(this), wanted = request.wave, number,
                                  name](const SaveResult& saved) {
        if (machine)
            machine->messageKept(saved, wanted, number, name);
    });
}

void AnsweringMachine::messageKept(const SaveResult& saved, const QString& wanted,
                                   const QString& number, const QString& name)
{
    const QString why = saved.why.isEmpty() ? kNoMessagesFolder : saved.why;
    if (saved.wave.isEmpty()) {
        m_hooks.report(QStringLiteral("Сообщение не сохранено: ") + why);
        return;
    }
    if (saved.wave != wanted)
        m_hooks.report(QStringLiteral("Сообщение записано в «%1»: %2").arg(saved.wave, why));
    if (!saved.besideError.isEmpty())
        m_hooks.report(saved.besideError);
    emit messageSaved(saved.wave, number, name);
}

int AnsweringMachine::messageSeconds()
{
    const int seconds = m_hooks.maxMessageSeconds();
    if (seconds > 0)
        return seconds;
    m_hooks.report(
        QStringLiteral("Максимальная длина сообщения «%1» — не целое число секунд больше "
                       "нуля; сообщение записывается до %2 с.")
            .arg(seconds)
            .arg(kDefaultMessageSeconds));
    return kDefaultMessageSeconds;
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
    m_menuMode = menuMode;
    m_line.SetEnableVoice(true);
    // A line that cannot answer says so at once rather than showing an answering machine
    // that never answers. While another use holds the line, the machine answers once it is
    // free again.
    QString why;
    const bool armed = m_line.armAnswerer(&why);
    if (!armed && !m_line.inUse()) {
        m_hooks.showError(why);
        return;
    }
    m_answering = true;
    m_rearm = false;
    if (!armed)
        rearmSoon();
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
    m_menuMode = menuMode;
    m_line.SetEnableVoice(true);
    m_answering = true;
    setStatus(menuMode ? QStringLiteral("Menu Auto Answer") : QStringLiteral("Record Auto Answer"));
    if (!m_line.armAnswerer())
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
    // Final until "Включить": whatever the call in progress does next, nothing re-arms.
    m_answering = false;
    m_rearm = false;
    m_line.disarmAnswerer();
    if (m_call)
        m_call->stopAnswering();
    emit answeringChanged(0);
    m_remote.setCaller(QString(), QString());
    emit callerIdChanged(QString(), QString());
    setStatus(QStringLiteral("Wave Device Idle..."));
}

LineUser& AnsweringMachine::takeCall(std::unique_ptr<LineLease> lease)
{
    // One call at a time: a call still here has lost its line.
    delete m_call.data();
    m_faxFromMenu = false;
    m_call = new AnsweringCall(*this, std::move(lease));
    AnsweringCall* call = m_call;
    connect(call, &AnsweringCall::ended, this, [this, call] { callEnded(call); });
    return *call;
}

void AnsweringMachine::callerSeen(const QString& number, const QString& name)
{
    showCaller(number, name);
}

void AnsweringMachine::showCaller(const QString& number, const QString& name)
{
    QString shownName = name.trimmed();
    // A line that gives the number alone: the contacts may know who it is.
    if (shownName.isEmpty() && !number.trimmed().isEmpty())
        shownName = m_hooks.contactName(number).value_or(QString());
    m_remote.setCaller(number, shownName);
    emit callerIdChanged(number, shownName);
}

void AnsweringMachine::callEnded(AnsweringCall* call)
{
    if (call != m_call)
        return;
    const bool toFax = call->step() == AnsweringCall::Step::FaxHandOver;
    // The call taken at the computer: the machine answers again once it is over.
    const bool handedOver = toFax || call->step() == AnsweringCall::Step::ComputerHandOver;
    m_faxFromMenu = toFax;
    m_lastState = AnswerState::Waiting;
    m_call = nullptr;
    call->deleteLater();
    m_voice.callEnded();
    // The fax has the call: the machine answers again once the fax gives the line back.
    if (handedOver || !m_answering)
        return;
    setStatus(m_menuMode ? QStringLiteral("Menu Auto Answer") : QStringLiteral("Waiting for Call"));
    rearmSoon();
}

void AnsweringMachine::lineHolderChanged(LineHolder holder)
{
    const LineHolder before = std::exchange(m_holder, holder);
    // The dialer's call or the fax is over: the machine, if on, answers again. (The end of the
    // machine's own call is its call's to tell.)
    if (holder != LineHolder::None || before == LineHolder::Answering ||
        before == LineHolder::None || !m_answering)
        return;
    setStatus(m_menuMode ? QStringLiteral("Menu Auto Answer")
                         : QStringLiteral("Record Auto Answer"));
    rearmSoon();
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
    if (!m_answering) {
        m_rearm = false;
        return;
    }
    // A failure is not reported: arming is tried again at the next tick.
    if (m_line.armAnswerer())
        m_rearm = false;
}

bool AnsweringMachine::answerAtComputer(QString* why)
{
    if (m_call)
        return m_call->handOverToComputer(m_computer, true, why);
    return m_computer.answerFromLine(why);
}

bool AnsweringMachine::refuseRinging(QString* why)
{
    if (m_call)
        return m_call->handOverToComputer(m_computer, false, why);
    return m_computer.refuseFromLine(why);
}

bool AnsweringMachine::answerByMachine(QString* why)
{
    if (!m_answering || !m_call) {
        if (why)
            *why = QStringLiteral("Автоответчик выключен.");
        return false;
    }
    return m_call->answerNow(why);
}

void AnsweringMachine::StartVoiceMessage()
{
    if (m_call)
        m_call->startVoiceMessage();
}

void AnsweringMachine::HandOverToFax()
{
    if (m_call)
        m_call->handOverToFax();
}

void AnsweringMachine::ResumeAnsweringAfterFax()
{
    m_faxFromMenu = false;
    m_menuMode = true;
    m_lastState = AnswerState::Idle;
    m_line.SetEnableVoice(true);
    if (!m_answering)
        return;
    setStatus(QStringLiteral("Menu Auto Answer"));
    rearmSoon();
}

void AnsweringMachine::PlayMessage(const QString& path)
{
    // The computer's own player: the line stays free for a call meanwhile, whose greeting goes
    // to the caller as always.
    setStatus(QStringLiteral("Playing Message"));
    QString error;
    if (!m_player.play(path, &error)) {
        m_hooks.showError(error);
        endLocalPlayback();
        return;
    }
    m_localPlayback = true;
    MarkMessagePlayed(path);
}

void AnsweringMachine::endLocalPlayback()
{
    const bool wasPlaying = std::exchange(m_localPlayback, false);
    m_lastState = AnswerState::Waiting;
    emit localPlaybackEnded();
    // A call in progress shows its own status.
    if (wasPlaying && !m_call && !m_menuMode)
        setStatus(QStringLiteral("Waiting For Call"));
}
