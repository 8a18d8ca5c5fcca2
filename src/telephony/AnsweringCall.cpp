// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/AnsweringCall.h"

#include "telephony/AnsweringMachine.h"
#include "telephony/ComputerCall.h"
#include "telephony/MessageInfo.h"

#include <QFile>
#include <QPointer>

#include <utility>

// What each crossing comes to, step by step:
// - greeting and menu: 1 gives the beep and then the message; 2 hands the call to the fax; any
//   other key goes to the remote control; "Отключить" hangs up and the machine is off; the
//   caller hanging up ends the call and the machine answers again; a fault is said, the call
//   hung up and the machine answers again.
// - beep: in message mode 2 hands the call to the fax; other keys are not the menu's (a second
//   1 never starts a second message); "Отключить" hangs up with nothing kept, the machine off.
// - message: keys are part of it, not the menu's; the owner's password still counts: right, the
//   message so far is kept and remote access begins; the attempts used up, the message so far is
//   kept and the call hung up. "Отключить", the caller hanging up, the limit, silence or a fault
//   all keep the message; then the call is hung up (off after "Отключить").
// - remote access: keys are the remote control's; "Отключить" stops the voice and hangs up.
// - fax: the call is the fax's; "Отключить" leaves it and the machine is off after it.
// - the owner at the computer: "Ответить" takes the call while it rings, during the greeting
//   and in the menu (the greeting stops); later the machine keeps it. "Отклонить" refuses it
//   while it rings. "На автоответчик" answers it at once while it rings. Once taken the call
//   is the computer's, and the machine answers again after it.
//
// A key stops a wave that plays before it is told (the line does so), so in message mode a key
// during the greeting meets the beep already begun. "Отключить" is final: the machine is off
// whatever the call does.

AnsweringCall::AnsweringCall(AnsweringMachine& machine, std::unique_ptr<LineLease> lease)
    : m_machine(machine)
    , m_lease(std::move(lease))
{
    m_ending.setSingleShot(true);
    m_ending.setInterval(kLongestEndingMs);
    // A line that never lets go does not hold the machine for ever: the lease is given back.
    connect(&m_ending, &QTimer::timeout, this, [this] {
        if (m_step != Step::Ending)
            return;
        m_lease->release();
        finish();
    });
}

AnsweringCall::~AnsweringCall() = default;

AnswerState AnsweringCall::answerState() const
{
    switch (m_step) {
    case Step::Ringing:
    case Step::Greeting:
    case Step::Menu:
    case Step::RemoteAccess:
        return AnswerState::Idle;
    case Step::Beep:
        return AnswerState::Beep;
    case Step::Recording:
        return AnswerState::Recording;
    case Step::Ending:
    case Step::FaxHandOver:
    case Step::ComputerHandOver:
    case Step::Ended:
        return AnswerState::Waiting;
    }
    return AnswerState::Waiting;
}

bool AnsweringCall::status(const QString& text)
{
    // Whoever hears of the status may do anything meanwhile, even wait in a box of its own while
    // the call ends and goes: what the call was about to do is then for nobody.
    const QPointer<AnsweringCall> alive(this);
    m_machine.setStatus(text);
    return alive && m_step != Step::Ended && m_step != Step::Ending;
}

void AnsweringCall::lineCallerId(const QString& number, const QString& name)
{
    m_number = number;
    m_name = name.trimmed();
    if (m_name.isEmpty() && !number.trimmed().isEmpty())
        m_name = m_machine.m_hooks.contactName(number).value_or(QString());
    m_machine.showCaller(number, m_name);
}

void AnsweringCall::lineConnected()
{
    if (m_step != Step::Ringing)
        return;
    m_machine.m_remote.callConnected();
    m_machine.m_voice.callEnded();
    m_step = Step::Greeting;
    const bool menu = m_machine.m_menuMode;
    if (!status(menu ? QStringLiteral("Playing Greeting Menu")
                     : QStringLiteral("Playing Greeting Record")))
        return;
    play(m_machine.m_waveFolder +
             (menu ? QStringLiteral("greeting.wav") : QStringLiteral("RecGreet.wav")),
         Step::Greeting, &AnsweringCall::greetingEnded);
}

void AnsweringCall::play(const QString& wave, Step step, void (AnsweringCall::*next)(bool))
{
    m_step = step;
    // A wave of the call's own cuts the owner's voice short.
    m_lease->stopPlaying();
    QString why;
    const bool started = m_lease->play(
        wave,
        [this, step, next](bool whole) {
            // Cut short by the end of the call: the call's end follows.
            if (m_step == step && (whole || m_lease->connected()))
                (this->*next)(whole);
        },
        &why);
    if (!started)
        fault(why);
}

void AnsweringCall::greetingEnded(bool whole)
{
    if (m_machine.m_menuMode) {
        m_step = Step::Menu;
        if (whole && !status(QStringLiteral("Menu Auto Answer")))
            return;
        m_machine.m_voice.lineFree();
        return;
    }
    startBeep();
}

void AnsweringCall::startBeep()
{
    play(m_machine.m_waveFolder + QStringLiteral("beep.wav"), Step::Beep,
         &AnsweringCall::beepEnded);
}

void AnsweringCall::beepEnded(bool whole)
{
    if (whole) {
        startRecording();
        return;
    }
    // Cut short by a key, which the line tells next: it may be the fax's 2. The message
    // begins after it, or at once if none comes.
    m_beepCut = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_step == Step::Beep)
                startRecording();
        },
        Qt::QueuedConnection);
}

void AnsweringCall::startRecording()
{
    m_step = Step::Recording;
    if (!status(QStringLiteral("Recording Incoming Message")))
        return;
    RecordRequest request;
    request.maxSeconds = m_machine.messageSeconds();
    request.monitorOnSoundCard = m_machine.m_hooks.monitorRecording();
    m_journal = m_machine.journalFor(m_number, m_name);
    request.journalPath = m_journal;
    QString why;
    if (!m_lease->record(
            request, [this](const RecordResult& result) { recorded(result); }, &why)) {
        if (!m_journal.isEmpty())
            QFile::remove(MessageInfoPath(m_journal));
        m_journal.clear();
        fault(why);
    }
}

void AnsweringCall::recorded(const RecordResult& result)
{
    if (m_step != Step::Recording)
        return;
    // Said so far is kept, however the recording ended.
    m_machine.saveMessage(*m_lease, m_number, m_name, std::exchange(m_journal, QString()));
    if (result.callEnded) {
        m_step = Step::Ending;
        m_ending.start();
        return;
    }
    if (m_accessAfterMessage && m_step == Step::Recording) {
        startRemoteAccess();
        return;
    }
    hangUp();
}

void AnsweringCall::lineKey(QChar key)
{
    if (key.isNull() || key.isSpace())
        return;
    switch (m_step) {
    case Step::Greeting:
    case Step::Menu:
    case Step::RemoteAccess:
        break;
    case Step::Beep:
        // In message mode 2 hands the call to the fax; any other key is not the menu's.
        if (key == u'2' && !m_machine.m_menuMode) {
            handOverToFax();
            return;
        }
        messageKey(key);
        if (m_step == Step::Beep && m_beepCut)
            startRecording();
        return;
    case Step::Recording:
        messageKey(key);
        return;
    case Step::Ringing:
    case Step::Ending:
    case Step::FaxHandOver:
    case Step::ComputerHandOver:
    case Step::Ended:
        return;
    }
    switch (m_machine.m_remote.key(key)) {
    case RemoteControl::Outcome::Menu:
        menuKey(key);
        break;
    case RemoteControl::Outcome::Beep:
        startRemoteAccess();
        break;
    case RemoteControl::Outcome::HangUp:
        hangUp();
        break;
    case RemoteControl::Outcome::Taken:
        if (m_machine.m_remote.keypad.PasswordAccepted && m_step != Step::Ending)
            m_step = Step::RemoteAccess;
        break;
    }
}

void AnsweringCall::messageKey(QChar key)
{
    switch (m_machine.m_remote.key(key)) {
    case RemoteControl::Outcome::Menu:
    case RemoteControl::Outcome::Taken:
        break;
    case RemoteControl::Outcome::Beep:
        if (m_step == Step::Recording) {
            // The message so far is kept first (recorded() goes on to remote access).
            m_accessAfterMessage = true;
            m_lease->stopRecording();
        } else {
            startRemoteAccess();
        }
        break;
    case RemoteControl::Outcome::HangUp:
        // The message so far is kept before the call is hung up.
        if (m_step == Step::Recording)
            m_lease->stopRecording();
        else
            hangUp();
        break;
    }
}

void AnsweringCall::startRemoteAccess()
{
    m_step = Step::RemoteAccess;
    const QString beep = m_machine.m_waveFolder + QStringLiteral("beep.wav");
    if (!status(QStringLiteral("Playing Wave File: ") + beep))
        return;
    play(beep, Step::RemoteAccess, &AnsweringCall::ownWaveEnded);
}

void AnsweringCall::ownWaveEnded(bool whole)
{
    Q_UNUSED(whole);
    m_machine.m_voice.lineFree();
}

void AnsweringCall::menuKey(QChar key)
{
    if (m_step != Step::Greeting && m_step != Step::Menu)
        return;
    if (key == u'1')
        startVoiceMessage();
    else if (key == u'2')
        handOverToFax();
}

void AnsweringCall::startVoiceMessage()
{
    if (m_step != Step::Greeting && m_step != Step::Menu)
        return;
    m_choice = MenuChoice::VoiceMessage;
    // The caller hears the beep before the message, as in message mode.
    startBeep();
}

void AnsweringCall::handOverToFax()
{
    if (m_step != Step::Greeting && m_step != Step::Menu && m_step != Step::Beep)
        return;
    m_choice = MenuChoice::Fax;
    m_step = Step::FaxHandOver;
    m_lease->stopPlaying();
    m_machine.m_voice.callEnded();
    m_machine.m_hooks.takeOverCall(std::move(m_lease));
    m_lease.reset();
    emit ended();
}

bool AnsweringCall::handOverToComputer(ComputerCall& computer, bool answer, QString* why)
{
    const bool mayTake =
        m_step == Step::Ringing || (answer && (m_step == Step::Greeting || m_step == Step::Menu));
    if (!mayTake || !m_lease) {
        if (why)
            *why = QStringLiteral("Автоответчик уже принял звонок.");
        return false;
    }
    m_step = Step::ComputerHandOver;
    m_lease->stopPlaying();
    m_machine.m_voice.callEnded();
    std::unique_ptr<LineLease> lease = std::move(m_lease);
    const bool taken =
        answer ? computer.answer(std::move(lease), why) : computer.refuse(std::move(lease), why);
    emit ended();
    return taken;
}

bool AnsweringCall::answerNow(QString* why)
{
    if (m_step != Step::Ringing || !m_lease) {
        if (why)
            *why = QStringLiteral("Автоответчик уже принял звонок.");
        return false;
    }
    return m_lease->answerNow(why);
}

void AnsweringCall::stopAnswering()
{
    switch (m_step) {
    case Step::Recording:
        // The message stops here and is kept (recorded() hangs up after it).
        m_accessAfterMessage = false;
        m_lease->stopRecording();
        if (m_step == Step::Recording)
            hangUp();
        break;
    case Step::Ringing:
    case Step::Greeting:
    case Step::Menu:
    case Step::Beep:
    case Step::RemoteAccess:
        m_machine.m_voice.callEnded();
        hangUp();
        break;
    case Step::Ending:
    case Step::FaxHandOver:
    case Step::ComputerHandOver:
    case Step::Ended:
        break;
    }
}

bool AnsweringCall::playVoice(const QString& wave, std::function<void(bool)> done)
{
    return voiceMayPlay() && m_lease->play(wave, std::move(done));
}

bool AnsweringCall::voiceMayPlay() const
{
    return (m_step == Step::Menu || m_step == Step::RemoteAccess) && m_lease && !m_lease->playing();
}

void AnsweringCall::fault(const QString& why)
{
    m_machine.m_hooks.report(why);
    hangUp();
}

void AnsweringCall::hangUp()
{
    if (m_step == Step::Ending || m_step == Step::Ended || m_step == Step::FaxHandOver ||
        m_step == Step::ComputerHandOver)
        return;
    m_step = Step::Ending;
    m_machine.m_voice.callEnded();
    m_ending.start();
    if (!m_lease->hangUp()) {
        // A line that cannot hang up is given back all the same.
        m_lease->release();
        finish();
    }
}

void AnsweringCall::lineCallEnded()
{
    if (m_step == Step::Ended)
        return;
    finish();
}

void AnsweringCall::finish()
{
    if (m_step == Step::Ended)
        return;
    m_step = Step::Ended;
    m_ending.stop();
    m_machine.m_voice.callEnded();
    emit ended();
}
