// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"

#include <QObject>
#include <QString>

#include <functional>

class LineService;
class RemoteLockout;
enum class WaveNotify;

// The keypad state of the remote control, cleared when a call connects.
struct KeypadState {
    bool PasswordEntry = false;    // between the two # tones
    bool PasswordAccepted = false; // the pad may be worked in this call
    QString DigitBuffer;           // the tones since the opening #, at most 255
    int wrongAttempts = 0;         // refused passwords in this call
};

// What became of a caller's telephone password.
enum class RemoteEvent {
    Granted,
    WrongPassword,
    // The wrong passwords of several calls closed remote access for a while.
    LockedOut,
    // A password given while remote access is closed: not even compared.
    RefusedWhileLocked,
    // A pad output the caller switched could not be written.
    SwitchFailed,
};

// What the machine needs from the rest of the program.
struct AnsweringHooks {
    std::function<bool()> modemConfigured = [] {
        return false;
    };
    // The Phone dialog's maximum message length, as its field shows it.
    std::function<QString()> maxLengthText = [] {
        return QStringLiteral("30");
    };
    // The telephone password in effect (the owner page's field, trimmed).
    std::function<QString()> phonePassword = [] {
        return QString();
    };
    // A failure of something the user started at the computer: shown in a box.
    std::function<void(const QString&)> showError = [](const QString&) {
    };
    // A failure during a call, when nobody may be at the computer: never a box (the line must
    // go on answering); the page's status bar, a notification and the event log.
    std::function<void(const QString&)> report = [](const QString&) {
    };
    // Where a message goes when the messages folder cannot take it.
    std::function<QString()> fallbackFolder = [] {
        return QString();
    };
    std::function<void(const QString&)> showInformation = [](const QString&) {
    };
    // Switches a pad output for the caller; false with the reason.
    std::function<bool(int, QString*)> togglePad = [](int, QString*) {
        return false;
    };
    // Inverts the latched look of a pad key ("PadAsterisk", "PadPound", "Pad9", "Pad0").
    std::function<void(const QString&)> invertKeyLook = [](const QString&) {
    };
    // The fax engine takes the call (reception) or the opened port (reception or sending).
    std::function<void()> startFaxReception = [] {
    };
    std::function<void()> startFaxSending = [] {
    };
    // Remote access granted or refused, with the caller ID of the call and what more there is
    // to say (for the log).
    std::function<void(RemoteEvent event, const QString& number, const QString& name,
                       const QString& detail)>
        remoteAccess = [](RemoteEvent, const QString&, const QString&, const QString&) {
        };
};

// The answering machine and the telephone remote control: the line's events drive them.
class AnsweringMachine : public QObject {
    Q_OBJECT
public:
    // A caller gets this many password attempts per call; after the last the call is ended.
    static constexpr int kPasswordAttempts = 3;
    // The message length when the settings hold none that can be used.
    static constexpr int kDefaultMessageSeconds = 30;
    static constexpr int kLongestDigitBuffer = 255;

    AnsweringMachine(LineService& line, QString waveFolder, AnsweringHooks hooks,
                     QObject* parent = nullptr);

    TelephonyState state;
    KeypadState keypad;

    // The folder messages are saved to and played from (the Phone dialog's).
    void setMessagesFolder(const QString& folder) { m_messagesFolder = folder; }
    // For a message saved now in the folder: a name no message has yet, so that two messages
    // of the same second both stay.
    QString messageFileName(const QString& folder = QString()) const;
    // The wrong passwords counted across calls (none: each call counts alone).
    void setLockout(RemoteLockout* lockout) { m_lockout = lockout; }

    // The actions.
    void startMessageMode();
    void startMenuMode();
    void stopAnswering();

    void StartVoiceMessage();
    void HandOverToFax();
    void ResumeAnsweringAfterFax();
    // A fax transfer is over, however it went: the line is the answering machine's again.
    void lineBackAfterFax();
    void PlayMessage(const QString& path);

    // The telephone page's call button: dials the prefix and the number, or hangs up when the
    // line is in use. A blank number does nothing.
    void CallPhone(const QString& prefix, const QString& number);
    // The dial pad's call and hang-up: the number goes to the line as it stands. The call is
    // refused while the line is in use unless `handedOver` (a number handed to the dial pad is
    // dialled as it comes).
    bool DialPadCall(const QString& number, bool handedOver = false);
    void DialPadHangUp();

    // The line's events.
    void onConnect();
    void onCallerId(const QString& number, const QString& name);
    void onWaveNotify(WaveNotify what);
    void onKey(QChar key);
    void onPortOpen();
    void onPortClose();
    // The call ended: a call the user placed shows so on the call button.
    void onCallClosed();

    // The re-arm timer `TimerPhone`: one second, run by the module; the tick is public.
    bool rearmPending() const { return m_rearm; }
    void rearmTick();
    // The status last shown ("Menu Auto Answer", "Wave Device Idle...", ...).
    const QString& status() const { return m_status; }

signals:
    void statusChanged(const QString& status);
    void callerIdChanged(const QString& number, const QString& name);
    void rearmStarted();
    void localPlaybackEnded();
    // The call button's picture follows the line's use by a call.
    void callStateChanged(bool inCall);
    // A caller's message was saved (the caller ID as the line gave it).
    void messageSaved(const QString& path, const QString& number, const QString& name);

private:
    void startAnswering(bool menuMode, const QString& status);
    bool play(const QString& wave);
    // Keeps the recording under the name of the moment, with what is known of the call.
    void saveMessage();
    void setStatus(const QString& status);
    void menuStep(QChar key, const QString& wave);
    // The password between the two # tones; true when it is the right one.
    bool passwordEntered();
    // The re-arm timer arms the line at its next tick.
    void rearmSoon();
    // Hangs up a call the machine cannot go on with, and waits for the next.
    void endCall();
    // The length of a message, from the settings; a value that cannot be used gives the
    // default, and says so.
    int messageSeconds();
    void endLocalPlayback();

    LineService& m_line;
    QString m_status;
    QString m_waveFolder;
    QString m_messagesFolder;
    AnsweringHooks m_hooks;
    bool m_rearm = false;
    bool m_answering = false; // armed by the user's "Включить", until a hang-up ends it
    QString m_callerNumber;
    QString m_callerName;
    RemoteLockout* m_lockout = nullptr;
    bool m_dialled = false; // the call on the line is one the user placed
};

// The caller as the line identified it: number and name, or that it did not.
QString CallerText(const QString& number, const QString& name);

// A text from outside (a caller's name, a peer's reason) made fit for one line of a log: control
// characters become spaces, and it is cut at `longest` characters.
QString OneLogLine(const QString& text, int longest = 200);

// Appends a line for a remote access granted or refused to the log (UTF-8 text): the time,
// the outcome (with `detail` after it, when there is one) and the caller ID.
bool LogRemoteAccess(const QString& logFile, RemoteEvent event, const QString& number,
                     const QString& name, const QString& detail = QString());
