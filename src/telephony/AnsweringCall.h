// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class AnsweringMachine;
class ComputerCall;

// One call the answering machine has answered, from its arrival to its end: it holds the line's
// lease, who calls, the message's journal and where the call stands. Every key, every end of a
// wave or a recording, the owner's "Отключить", the caller's hang-up and every fault has one
// outcome in each step (see the table in AnsweringCall.cpp).
class AnsweringCall : public QObject, public LineUser {
    Q_OBJECT
public:
    enum class Step {
        Ringing,          // arrived, not yet connected
        Greeting,         // the greeting plays
        Menu,             // menu mode, the greeting is over: the caller's keys choose
        Beep,             // the beep before the message
        Recording,        // the caller's message
        Ending,           // hung up, waiting for the line to let go of the call
        RemoteAccess,     // the telephone password was given: the pad and the owner's voice
        FaxHandOver,      // the call is the fax's
        ComputerHandOver, // the owner took the call at the computer
        Ended,
    };

    AnsweringCall(AnsweringMachine& machine, std::unique_ptr<LineLease> lease);
    ~AnsweringCall() override;

    Step step() const { return m_step; }
    // The machine's names for where the call stands.
    AnswerState answerState() const;
    MenuChoice menuChoice() const { return m_choice; }
    const QString& callerNumber() const { return m_number; }
    const QString& callerName() const { return m_name; }

    // Keypad choice 1: the beep, then the message.
    void startVoiceMessage();
    // Keypad choice 2: the call goes to the fax.
    void handOverToFax();
    // The owner takes the call at the computer ("Ответить") or refuses it ("Отклонить"): the
    // lease goes to `computer`. Only while it rings, or its greeting or menu is on (refusing:
    // while it rings); false otherwise.
    bool handOverToComputer(ComputerCall& computer, bool answer, QString* why);
    // "На автоответчик": a call still ringing is answered now.
    bool answerNow(QString* why);
    // "Отключить": the call ends now; a message being recorded is kept first.
    void stopAnswering();

    // The owner's voice through this call's line.
    bool playVoice(const QString& wave, std::function<void(bool)> done);
    bool voiceMayPlay() const;

    // How long the call waits for the line to let go of it after hanging up.
    static constexpr int kLongestEndingMs = 10000;

    void lineCallerId(const QString& number, const QString& name) override;
    void lineConnected() override;
    void lineKey(QChar key) override;
    void lineCallEnded() override;

signals:
    // The call is over (or the fax has it); the machine lets it go.
    void ended();

private:
    // Plays a wave of the call's own in `step`; `next` follows its end (whole or not) while the
    // call is still in that step. A wave that cannot be played is a fault.
    void play(const QString& wave, Step step, void (AnsweringCall::*next)(bool whole));
    // Shows the status; false when the call has ended (or gone) meanwhile.
    bool status(const QString& text);
    void greetingEnded(bool whole);
    void beepEnded(bool whole);
    void ownWaveEnded(bool whole);
    void startBeep();
    void startRecording();
    void recorded(const RecordResult& result);
    void menuKey(QChar key);
    // A key during the beep or the message: part of the message, never the menu's; the owner's
    // password still counts.
    void messageKey(QChar key);
    void startRemoteAccess();
    // Something failed during the call: said, and the call is hung up.
    void fault(const QString& why);
    // Hangs up and waits for the line's "call ended".
    void hangUp();
    void finish();

    AnsweringMachine& m_machine;
    std::unique_ptr<LineLease> m_lease;
    Step m_step = Step::Ringing;
    MenuChoice m_choice = MenuChoice::None;
    QString m_number;
    QString m_name;
    QString m_journal; // the message being recorded, on disk
    bool m_beepCut = false;
    bool m_accessAfterMessage = false; // the password came during the message
    QTimer m_ending;                   // the backstop while the line lets go
};
