// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"
#include "platform/audio/SoundCard.h"
#include "telephony/AnsweringCall.h"
#include "telephony/ComputerCall.h"
#include "telephony/LineDialer.h"
#include "telephony/RemoteControl.h"
#include "telephony/RemoteVoice.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class LineService;

// What the machine needs from the rest of the program.
struct AnsweringHooks {
    std::function<bool()> modemConfigured = [] {
        return false;
    };
    // The longest message in seconds, as the answering machine's settings have it in force.
    std::function<int()> maxMessageSeconds = [] {
        return 30;
    };
    // "Monitor Recording Through Sound Card", in force.
    std::function<bool()> monitorRecording = [] {
        return false;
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
    // The fax takes the call whose caller chose fax (the call's lease is the fax's then).
    std::function<void(std::unique_ptr<LineLease>)> takeOverCall = [](std::unique_ptr<LineLease>) {
    };
    // The contact a caller's number belongs to, when the line names nobody.
    std::function<std::optional<QString>(const QString&)> contactName = [](const QString&) {
        return std::optional<QString>();
    };
    // The remote control's: the telephone password, the pad, the log of remote access.
    RemoteHooks remote;
    // The owner on the telephone blocks the last caller: what the owner then hears ("Номер …
    // заблокирован", or that there is nobody to block).
    std::function<QString()> blockLastCaller = [] {
        return QStringLiteral("Некого блокировать");
    };
};

// The answering machine: while it is on it answers the line's incoming calls, each one an
// AnsweringCall of its own. A caller's keys go to the remote control first; the calls the user
// places go through the dialer, messages played on the computer through a player of its own.
class AnsweringMachine : public QObject, public LineAnswerer {
    Q_OBJECT
public:
    // The message length when the settings hold none that can be used.
    static constexpr int kDefaultMessageSeconds = 30;

    AnsweringMachine(LineService& line, QString waveFolder, AnsweringHooks hooks,
                     QObject* parent = nullptr);
    ~AnsweringMachine() override;

    // How things stand (a snapshot).
    TelephonyState state() const;
    bool MenuMode() const { return m_menuMode; }
    // Switched on by "Включить" (or at a restart), until "Отключить".
    bool answering() const { return m_answering; }
    // The call in progress, if any.
    AnsweringCall* call() const { return m_call; }
    RemoteControl& remote() { return m_remote; }
    LineDialer& dialer() { return m_dialer; }
    // The call the owner takes at the computer.
    ComputerCall& computerCall() { return m_computer; }

    // What the owner does with a call that rings: "Ответить" (the call is talked on at the
    // computer), "Отклонить" (refused as busy), "На автоответчик" (the machine answers now;
    // only while answering is on). False with the reason when the call is no longer there to
    // take (or the machine has it already).
    bool answerAtComputer(QString* why = nullptr);
    bool refuseRinging(QString* why = nullptr);
    bool answerByMachine(QString* why = nullptr);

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
    void PlayMessage(const QString& path);

    // The line's answerer.
    LineUser& takeCall(std::unique_ptr<LineLease> lease) override;
    void callerSeen(const QString& number, const QString& name) override;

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
    friend class AnsweringCall;
    void startAnswering(bool menuMode, const QString& status);
    // Keeps the recording under the name of the moment, with what is known of the call; the
    // side file of the recording's journal goes once the message is kept.
    void saveMessage(LineLease& lease, const QString& number, const QString& name,
                     const QString& journal);
    // The save's end: `wanted` is where the message was to go.
    void messageKept(const SaveResult& saved, const QString& wanted, const QString& number,
                     const QString& name);
    void setStatus(const QString& status);
    // The re-arm timer arms the line at its next tick.
    void rearmSoon();
    // The length of a message, from the settings; a value that cannot be used gives the
    // default, and says so.
    int messageSeconds();
    void endLocalPlayback();
    // The recording goes to the disk as it is made, under the message's name + ".part".
    QString journalFor(const QString& number, const QString& name);
    RemoteHooks withVoice(RemoteHooks hooks);
    void showCaller(const QString& number, const QString& name);
    void callEnded(AnsweringCall* call);
    void lineHolderChanged(LineHolder holder);

    LineService& m_line;
    QString m_status;
    QString m_waveFolder;
    QString m_messagesFolder;
    AnsweringHooks m_hooks;
    bool m_menuMode = false;
    bool m_rearm = false;
    bool m_answering = false;   // "Включить" until "Отключить"
    bool m_faxFromMenu = false; // the fax holds a call a caller chose it for
    AnswerState m_lastState = AnswerState::Idle;
    LineHolder m_holder = LineHolder::None;
    QPointer<AnsweringCall> m_call;
    WavePlayer m_player; // messages played on the computer
    bool m_localPlayback = false;
    RemoteVoice m_voice;
    RemoteControl m_remote;
    LineDialer m_dialer;
    ComputerCall m_computer;
};
