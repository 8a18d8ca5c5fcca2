// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Line.h"

#include <QStringList>

// A telephone line for module tests that does what it is told, keeps a record of it in `done`,
// and is driven by the test as a caller or a far end would drive the SIP line: it refuses what
// the SIP line refuses (a second play or recording, voice without a call), with the same
// reasons, and tells the events in the SIP line's order (a key stops a wave first; at the end of
// a call what played and recorded ends first, then the call). Only a lease reaches it.
class ScriptedLine : public LineService {
    Q_OBJECT
public:
    ScriptedLine();

    bool SetEnableVoice(bool on) override
    {
        EnableVoice = on;
        return true;
    }

    // "arm", "disarm", "hangup", "play <path>", "stop playing", "record <seconds>[ monitored]",
    // "stop recording", "save <path>[ over]", "dial <number>", "fax", "release fax"
    QStringList done;
    int armFailures = 0;  // the next arms that fail
    QString missing;      // a wave that cannot be played
    QString unwritable;   // a folder that takes no file
    QStringList journals; // where recordings were to go while recorded
    bool dialFails = false;
    bool hangUpFails = false;
    bool endsWhenHungUp = true; // a hang-up ends the call (at the next turn of the event loop)
    bool ringsThrough = false;  // a call that rings is not answered by the armed line
    // "answer now", "busy", "talk" too.
    LineLease::FaxAudio audio; // the fax's, once opened

    bool armed() const { return m_answers; }
    bool inCall() const { return m_inCall; }
    bool connectedCall() const { return m_connected; }
    bool isPlaying() const { return m_playingNow; }
    bool isRecording() const { return m_recordingNow; }

    // A call arrives with its caller ID; an armed line answers it at once.
    void ring(const QString& number = QString(), const QString& name = QString());
    // The call rings on: answered by an armed line (the rings have come), or by the far end of
    // a call dialled.
    void answer();
    // A call already connected when the line is taken (sending a fax on it).
    void connectedCallOnLine();
    // The caller presses keys: each stops a wave that plays, as the SIP line does.
    void press(const QString& keys);
    // The wave has been played to its end.
    void finishPlaying();
    // The recording stops by itself (its length reached, or the caller fell silent).
    void finishRecording();
    // The caller (or far end) hangs up: what plays and records ends, then the call.
    void hangUpFar();
    // What the line queued (the port-open event, the end of a call hung up) is told now.
    void deliverQueued();

protected:
    bool doArm(QString* why) override;
    void doDisarm() override;
    bool doHangUp(QString* why) override;
    bool doDial(const QString& number, QString* why) override;
    bool doOpenForFax(FaxAudio fax, QString* why) override;
    bool doOpenForTalk(FaxAudio talk, QString* why) override;
    bool doAnswerNow(QString* why) override;
    bool doRefuseBusy(QString* why) override;
    void doReleaseFaxAudio() override;
    bool doPlay(const QString& wave, QString* why) override;
    void doStopPlaying() override;
    bool doRecord(const RecordRequest& request, QString* why) override;
    void doStopRecording() override;
    void doSaveRecording(const SaveRequest& request, LineLease::SaveDone done) override;
    bool doLineIdle() const override { return !m_inCall; }

private:
    bool saveAs(const QString& wave, bool overwrite, QString* why);
    bool readyForVoice(QString* why) const;
    void stopAll();
    void endCall();
    // What the far end does with the call that rings, at the next turn of the event loop.
    bool ringingCallDoes(const QString& what, void (ScriptedLine::*then)(), QString* why);
    void connectRinging();

    bool m_answers = false;
    bool m_inCall = false;
    bool m_connected = false;
    bool m_incoming = false;
    bool m_faxMode = false;
    bool m_playingNow = false;
    bool m_recordingNow = false;
    quint64 m_call = 0; // counts calls, so that the end of a call hung up ends only that one
};
