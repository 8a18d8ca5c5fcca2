// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"
#include "platform/files/EventLog.h"

#include <QChar>
#include <QString>

#include <functional>
#include <memory>

class RemoteLockout;

// The keypad state of the remote control, cleared when a call connects.
struct KeypadState {
    bool PasswordEntry = false;    // between the two # tones
    bool PasswordAccepted = false; // the pad may be worked in this call
    QString DigitBuffer;           // the tones since the opening #, at most 255
    int wrongAttempts = 0;         // refused passwords in this call
    bool StarPending = false;      // with access, '*' came: the next digit is a voice command
};

// What became of a caller's telephone password.
enum class RemoteEvent {
    Granted,
    WrongPassword,
    // The wrong passwords of several calls closed remote access for a while.
    LockedOut,
    // A password given while remote access is closed: not even compared.
    RefusedWhileLocked,
    // A pad output the caller switched could not be written, or its device did not confirm it.
    SwitchFailed,
};

// What the remote control needs from the rest of the program.
struct RemoteHooks {
    // The telephone password in effect (the owner page's field, trimmed).
    std::function<QString()> phonePassword = [] {
        return QString();
    };
    // Switches a pad output for the caller; `done` hears how it ended, at once or once the
    // output's device has answered.
    std::function<void(int, PadSwitchDone)> switchPad = [](int, PadSwitchDone done) {
        done({PadSwitchResult::Outcome::Failed, false, QStringLiteral("Пульта нет.")});
    };
    // What pad key n switches (its label) and how its output stands.
    std::function<QString(int)> padLabel = [](int) {
        return QString();
    };
    std::function<PadOutputState(int)> padState = [](int) {
        return PadOutputState::Unknown;
    };
    // Inverts the latched look of a pad key ("PadAsterisk", "PadPound", "Pad9", "Pad0").
    std::function<void(const QString&)> invertKeyLook = [](const QString&) {
    };
    // The voice: the password has just been accepted; the switch of output n has ended as the
    // result says; a command after '*' (a digit) came.
    std::function<void()> accepted = [] {
    };
    std::function<void(int, const PadSwitchResult&)> switched = [](int, const PadSwitchResult&) {
    };
    std::function<void(QChar)> command = [](QChar) {
    };
    // With access, '0' blocks the last caller (and the voice says so).
    std::function<void()> blockLastCaller = [] {
    };
    // With access, '9' switches the camera's guard on or off (`who`: the caller, for its log)
    // and gives what the voice says of it ("Охрана включена"); empty when there is no guard.
    std::function<QString(const QString& who)> switchGuard = [](const QString&) {
        return QString();
    };
    // How the guard stands, in words; empty without a guard.
    std::function<QString()> guardState = [] {
        return QString();
    };
    // The voice: what became of the guard's switch.
    std::function<void(const QString&)> guardSwitched = [](const QString&) {
    };
    // Remote access granted or refused, with the caller ID of the call and what more there is
    // to say (for the log).
    std::function<void(RemoteEvent event, const QString& number, const QString& name,
                       const QString& detail)>
        remoteAccess = [](RemoteEvent, const QString&, const QString&, const QString&) {
        };
};

// The telephone remote control: the caller opens it with the telephone password between two
// # keys and then switches the pad's outputs with the keys 1 to 8; 9 switches the camera's guard
// on or off; 0 blocks the last caller.
// Safety: a caller gets a few attempts per call, and the calls that gave a wrong password are
// counted across calls (the lock-out), so that the code that switches the house cannot be found by
// trying every number.
class RemoteControl {
public:
    // A caller gets this many password attempts per call; after the last the call is ended.
    static constexpr int kPasswordAttempts = 3;
    static constexpr int kLongestDigitBuffer = 255;

    explicit RemoteControl(RemoteHooks hooks)
        : m_hooks(std::move(hooks))
    {}

    KeypadState keypad;

    // The wrong passwords counted across calls (none: each call counts alone).
    void setLockout(RemoteLockout* lockout) { m_lockout = lockout; }
    // The caller of the call, for the log.
    void setCaller(const QString& number, const QString& name)
    {
        m_callerNumber = number;
        m_callerName = name;
    }
    // A call connected: no access, and the attempts are there again. What a device answers
    // to a switch of the call before is no news to this one.
    void callConnected()
    {
        keypad = KeypadState();
        m_call = std::make_shared<int>(0);
    }

    // What a key of the caller comes to.
    enum class Outcome {
        Menu,   // not the remote control's: the answering machine's menu has it
        Taken,  // the remote control's, and nothing more to do
        Beep,   // the password was right: the caller hears the beep
        HangUp, // the caller has used up the attempts
    };
    Outcome key(QChar key);

private:
    // The password between the two # tones; true when it is the right one.
    bool passwordEntered();

    RemoteHooks m_hooks;
    RemoteLockout* m_lockout = nullptr;
    // Lives as long as the call: the answers of the devices switched in it hold on to it weakly.
    std::shared_ptr<int> m_call = std::make_shared<int>(0);
    QString m_callerNumber;
    QString m_callerName;
};

// The caller as the line identified it: number and name, or that it did not.
QString CallerText(const QString& number, const QString& name);
// "Звонит: Иван Петров (+7 495 123-45-67)": how an incoming call is announced on the computer.
QString IncomingCallText(const QString& number, const QString& name);

// Appends a line for a remote access granted or refused to the log (UTF-8 text): the time,
// the outcome (with `detail` after it, when there is one) and the caller ID.
bool LogRemoteAccess(const QString& logFile, RemoteEvent event, const QString& number,
                     const QString& name, const QString& detail = QString());
