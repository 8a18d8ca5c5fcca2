// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"
#include "telephony/LineDialer.h"
#include "telephony/RemoteControl.h"
#include "telephony/RemoteVoice.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class LineService;
enum class WaveNotify;

// What the machine needs from the rest of the program.
struct AnsweringHooks {
    std::function<bool()> modemConfigured = [] {
        return false;
    };
    // The Phone dialog's maximum message length, as its field shows it.
    std::function<QString()> maxLengthText = [] {
        return QStringLiteral("30");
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
    // The fax engine takes the call (reception) or the opened port (reception or sending).
    std::function<void()> startFaxReception = [] {
    };
    std::function<void()> startFaxSending = [] {
    };
    // The contact a caller's number belongs to, when the line names nobody.
    std::function<std::optional<QString>(const QString&)> contactName = [](const QString&) {
        return std::optional<QString>();
    };
    // The remote control's: the telephone password, the pad, the log of remote access.
    RemoteHooks remote;
};

// The answering machine: the line's events drive it. A caller's keys go to the remote control
// first; the calls the user places go through the dialer.
class AnsweringMachine : public QObject {
    Q_OBJECT
public:
    // The message length when the settings hold none that can be used.
    static constexpr int kDefaultMessageSeconds = 30;

    AnsweringMachine(LineService& line, QString waveFolder, AnsweringHooks hooks,
                     QObject* parent = nullptr);

    TelephonyState state;
    RemoteControl& remote() { return m_remote; }
    LineDialer& dialer() { return m_dialer; }

    // The folder messages are saved to and played from (the Phone dialog's).
    void setMessagesFolder(const QString& folder)
    {
        m_messagesFolder = folder;
        m_voice.setMessagesFolder(folder);
    }
    // What the owner hears when phoning home.
    RemoteVoice& voice() { return m_voice; }
    // For a message saved now in the folder: a name no message has yet, so that two messages
    // of the same second both stay.
    QString messageFileName(const QString& folder = QString()) const;

    // The actions.
    void startMessageMode();
    void startMenuMode();
    void stopAnswering();
    // Answering as it was when the program last ended (after a restart), with no box.
    void resumeAnswering(bool menuMode);

    void StartVoiceMessage();
    void HandOverToFax();
    void ResumeAnsweringAfterFax();
    // A fax transfer is over, however it went: the line is the answering machine's again.
    void lineBackAfterFax();
    void PlayMessage(const QString& path);

    // The line's events.
    void onConnect();
    void onCallerId(const QString& number, const QString& name);
    void onWaveNotify(WaveNotify what);
    void onKey(QChar key);
    void onPortOpen();
    void onPortClose();
    // The call has ended (the caller hung up, or the machine did).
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
    // Answering switched on (1 message mode, 2 menu mode) or off (0) by the user.
    void answeringChanged(int mode);
    // A caller's message was saved (the caller ID as the line gave it).
    void messageSaved(const QString& path, const QString& number, const QString& name);

private:
    void startAnswering(bool menuMode, const QString& status);
    bool play(const QString& wave);
    // Keeps the recording under the name of the moment, with what is known of the call.
    void saveMessage();
    void setStatus(const QString& status);
    void menuStep(QChar key, const QString& wave);
    // The re-arm timer arms the line at its next tick.
    void rearmSoon();
    // Hangs up a call the machine cannot go on with, and waits for the next.
    void endCall();
    // The length of a message, from the settings; a value that cannot be used gives the
    // default, and says so.
    int messageSeconds();
    void endLocalPlayback();
    void handleWave(WaveNotify what);
    // The next recording goes to the disk as it is made, under the message's name + ".part".
    void journalRecording();
    RemoteHooks withVoice(RemoteHooks hooks);

    LineService& m_line;
    QString m_status;
    QString m_waveFolder;
    QString m_messagesFolder;
    AnsweringHooks m_hooks;
    bool m_rearm = false;
    bool m_answering = false; // armed by the user's "Включить", until a hang-up ends it
    QString m_callerNumber;
    QString m_callerName;
    QString m_journal; // the recording under way, on disk
    RemoteVoice m_voice;
    RemoteControl m_remote;
    LineDialer m_dialer;
};
