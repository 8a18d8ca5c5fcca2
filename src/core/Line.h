// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/LineEvents.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The telephone line has one holder at a time: the answering machine's call, the dialer, the
// fax. Whoever takes the line gets a lease; the events of its call come to it alone, and what it
// asks of the line reports its end to it alone.

class LineService;

// Who holds the line.
enum class LineHolder { None, Answering, Dialer, Fax, Computer };
// "автоответчик", "набор номера", "факс", "разговор на компьютере": for "Линия занята: …".
QString LineHolderName(LineHolder holder);

// The holder of a lease: the events of its call, in the line's order (caller identified,
// connected, keys, and at the end the call ended). Each is called on the line's thread.
class LineUser {
public:
    virtual ~LineUser() = default;
    virtual void lineCallerId(const QString& number, const QString& name)
    {
        Q_UNUSED(number);
        Q_UNUSED(name);
    }
    virtual void lineConnected() {}
    // One character '0'-'9', '*', '#' (or 'A'-'D').
    virtual void lineKey(QChar key) { Q_UNUSED(key); }
    // The line is in fax use (after openForFax).
    virtual void linePortOpen() {}
    // The call is over, whoever ended it; the lease ends with it once this returns.
    virtual void lineCallEnded() {}
};

// What a recording is made with.
struct RecordRequest {
    int maxSeconds = 30;
    // Where the recording is also written while it is made (a crash then leaves what was said);
    // empty: nowhere. saveRecording removes it once the recording is kept whole.
    QString journalPath;
    // The recording is heard on the computer's sound card too.
    bool monitorOnSoundCard = false;
};

// Where a recording is kept.
struct SaveRequest {
    QString wave; // empty: straight to the fallback
    bool overwrite = false;
    // Where it goes when `wave` does not take it (its folder is made then); empty: nowhere.
    QString fallback;
    // What goes beside the recording once it is whole on the disk (what is known of the call),
    // given the file that took it: run where the file was written, away from the window's
    // thread, before the save is reported. Its failure (empty: none) comes back in the result.
    std::function<QString(const QString& wave)> beside;
};

// How a save went.
struct SaveResult {
    QString wave;        // the file that took the recording; empty: none did
    QString why;         // why `wave` of the request did not take it (empty: it did, or none)
    QString besideError; // what `beside` said
};

// How a recording ended.
struct RecordResult {
    // The call ended with it (the caller hung up): there is nothing left to hang up.
    bool callEnded = false;
};

// The line as its holder has it. Every operation says why it failed in *why (which may be
// null). A `done` callback is called once, when what it reports has ended, and never after the
// lease was released; it may start the next operation from inside itself.
class LineLease {
public:
    ~LineLease();
    LineLease(const LineLease&) = delete;
    LineLease& operator=(const LineLease&) = delete;

    // Still the line's holder (the call has not ended, nobody released it).
    bool held() const;
    // A call is on the line for this lease, and it is connected.
    bool inCall() const;
    bool connected() const;

    // Plays a wave to the caller; done(whole): whole when the last sample was played, false when
    // it was stopped early (a key, stopPlaying, a hang-up, a fault). Refused while one plays.
    bool play(const QString& wave, std::function<void(bool whole)> done, QString* why = nullptr);
    void stopPlaying();
    bool playing() const;
    // Records the caller until the limit, silence, the end of the call or stopRecording; then
    // done(result), after which saveRecording keeps what was said. Refused while one records.
    bool record(const RecordRequest& request, std::function<void(const RecordResult&)> done,
                QString* why = nullptr);
    void stopRecording();
    bool recording() const;
    // Keeps what was recorded: the file is written and brought to the disk away from this
    // thread, and done(result) follows here, at once or later, once it is whole on the disk or
    // has failed. What was recorded stays the lease's to keep after its call has ended, so done
    // comes also after the lease has ended; never once the line has gone. A program that ends
    // meanwhile finishes the file first.
    using SaveDone = std::function<void(const SaveResult&)>;
    void saveRecording(const SaveRequest& request, SaveDone done);

    // Drops the call; "call ended" follows when the line has let go of it.
    bool hangUp(QString* why = nullptr);
    // Calls a number (the dial prefix and the number, or an address); connected follows.
    bool dial(const QString& number, QString* why = nullptr);
    // The next incoming call is this lease's, answered after the line's rings.
    bool answerNextCall(QString* why = nullptr);
    // The lease's incoming call, still ringing, is answered now (connected follows), or
    // refused as busy (call ended follows).
    bool answerNow(QString* why = nullptr);
    bool refuseBusy(QString* why = nullptr);

    // The call's audio as the fax hears and sends it: 8000 Hz, 16-bit; called on another thread.
    using FaxAudio =
        std::function<void(const int16_t* heard, size_t count, std::vector<int16_t>* toSend)>;
    // Puts the line in fax use: the audio of the call (now or the next) goes to `audio`; port
    // open follows.
    bool openForFax(FaxAudio audio, QString* why = nullptr);
    // Once this returns the fax audio is not called again, not even by a call already on its
    // way. Also done when the lease ends.
    void releaseFaxAudio();

    // The call's audio as the computer's sound card hears and sends it, as the fax's is
    // (`toSend` gets as many samples as were heard); released as the fax audio is.
    bool openForTalk(FaxAudio audio, QString* why = nullptr);

    // The call's events go to `next` from now on, who holds the line as `who`.
    void handOver(LineUser& next, LineHolder who);
    // Gives the line back; a call on it is hung up. The lease is then inert.
    void release();

private:
    friend class LineService;
    LineLease(LineService& line, quint64 id);
    bool refused(QString* why) const;
    // Held, with its incoming call still ringing.
    bool ringing(QString* why) const;
    bool openAudio(bool (LineService::*open)(FaxAudio, QString*), FaxAudio audio, QString* why);

    QPointer<LineService> m_line;
    quint64 m_id;
};

// Who answers incoming calls while nobody holds the line: the answering machine.
class LineAnswerer {
public:
    virtual ~LineAnswerer() = default;
    // A call arrived while the answerer was armed: the lease is the call's, taken at its arrival.
    // Returns who gets the call's events (the caller ID comes next).
    virtual LineUser& takeCall(std::unique_ptr<LineLease> lease) = 0;
    // A call arrived that nobody here answers: who it is, for the page.
    virtual void callerSeen(const QString& number, const QString& name)
    {
        Q_UNUSED(number);
        Q_UNUSED(name);
    }
};

// The telephone line: its settings, which the telephony dialogs set, who holds it, and the
// routing of its events to the holder, all on the user-interface thread. A backend (the SIP
// line, a test's scripted line) does the operations below and tells the events in the order its
// line has them: a call's arrival with the caller ID, then its connect, then keys and the ends
// of plays and recordings, and at the end of a call the end of what played or recorded, then
// the call's end. The stand-in is a program with no line device: it refuses voice and every call.
class LineService : public QObject {
    Q_OBJECT
public:
    using FaxAudio = LineLease::FaxAudio;

    QString SelectedDevice;   // the line device in use; see SetSelectedDevice
    bool EnableVoice = false; // wave play and record, tone detection; see SetEnableVoice
    int AnswerOnRing = 0;     // rings before an incoming call is answered

    // Puts the named device in use (the line opens on it).
    virtual void SetSelectedDevice(const QString& name) { SelectedDevice = name; }
    // Switches voice extensions; false when the line refuses them (voice then stays off).
    virtual bool SetEnableVoice(bool on)
    {
        EnableVoice = false;
        return !on;
    }
    // The device selection dialog; true when a device was chosen (into SelectedDevice).
    virtual bool ChooseLineDevice() { return false; }
    // The serial port behind the selected device (1 for the first); 0 when there is none.
    virtual int LineComPortNumber() { return 0; }
    // How the line stands, for the telephone page ("зарегистрирована", ...).
    virtual QString LineState() { return QStringLiteral("нет линии"); }

    // The line for `user`, who holds it as `who`; none, with "Линия занята: <holder>", while
    // another holds it. A connected call on the line that nobody holds becomes the lease's.
    std::unique_ptr<LineLease> take(LineUser& user, LineHolder who, QString* why = nullptr);
    LineHolder holder() const;
    // The incoming call ringing on the line that nobody holds, for `user` as `who`; none, with
    // the reason, when none rings or the line is held.
    std::unique_ptr<LineLease> takeRinging(LineUser& user, LineHolder who, QString* why = nullptr);
    // An incoming call is on the line, not yet connected.
    bool callRinging() const { return m_callOnLine && m_incomingCall && !m_callConnected; }
    // A lease is held ("LineInUse").
    bool inUse() const { return holder() != LineHolder::None; }

    // Who answers incoming calls while nobody holds the line.
    void setAnswerer(LineAnswerer* answerer);
    // The answerer goes: when it is the one in force, nobody answers.
    void withdrawAnswerer(LineAnswerer& answerer);
    // The answerer answers the calls to come; false with the reason while the line cannot answer
    // (not open, or another holds it).
    bool armAnswerer(QString* why = nullptr);
    // No more calls are answered; a call ringing unanswered is dropped. A lease held goes on.
    void disarmAnswerer();
    bool answererArmed() const { return m_answererArmed; }
    // The call button's hang-up of another use: a call of the holder is hung up (its end is told
    // when the line has let go), a holder without a call is told its call ended at once.
    void endUse();

signals:
    void LineStateChanged(const QString& state);
    void holderChanged(LineHolder holder);
    // Every call, for the list of calls: an incoming one arrived (told before its holder hears
    // of it), a call of a lease was dialled, the call connected, and the call ended (after its
    // holder heard of it), whoever had it.
    void callArrivedOnLine(const QString& number, const QString& name);
    void callDialled(const QString& number);
    void callConnectedOnLine();
    void callEndedOnLine();

protected:
    // The backend's operations; only leases reach them.
    virtual bool doArm(QString* why);
    // Stops waiting for calls, leaving a call on the line as it is.
    virtual void doDisarm() {}
    // Stops a wave, drops the call and stops waiting for calls.
    virtual bool doHangUp(QString* why);
    virtual bool doDial(const QString& number, QString* why);
    virtual bool doOpenForFax(FaxAudio audio, QString* why);
    virtual bool doOpenForTalk(FaxAudio audio, QString* why);
    virtual bool doAnswerNow(QString* why);
    virtual bool doRefuseBusy(QString* why);
    virtual void doReleaseFaxAudio() {}
    virtual bool doPlay(const QString& wave, QString* why);
    // Stops what plays (records): the end is told at once.
    virtual void doStopPlaying() {}
    virtual bool doRecord(const RecordRequest& request, QString* why);
    virtual void doStopRecording() {}
    // Calls done once, on this thread, at once or later (see LineLease::saveRecording).
    virtual void doSaveRecording(const SaveRequest& request, LineLease::SaveDone done);
    // No call is on the backend's line any more (it may know before it has told the end).
    virtual bool doLineIdle() const { return !m_callOnLine; }

    // The backend's events.
    void callArrived(const QString& number, const QString& name);
    void callConnected();
    void keyHeard(QChar key);
    void waveNotified(WaveNotify what);
    void portOpened();
    void callClosed();

private:
    friend class LineLease;
    struct Lease {
        quint64 id = 0;
        LineUser* user = nullptr;
        LineHolder who = LineHolder::None;
        bool waiting = false; // for an incoming call
        bool faxOpen = false;
    };
    struct Playing {
        quint64 lease = 0;
        std::function<void(bool)> done;
        bool whole = false;
    };
    struct Recording {
        quint64 lease = 0;
        std::function<void(const RecordResult&)> done;
    };

    bool held(quint64 lease) const { return m_lease.id != 0 && m_lease.id == lease; }
    bool callOf(quint64 lease) const { return held(lease) && m_callOnLine && m_callOwner == lease; }
    std::unique_ptr<LineLease> newLease(LineUser* user, LineHolder who);
    void giveToAnswerer();
    void dropPending(quint64 lease);
    // The lease is over: what it opened is let go, and a line nobody answers stops answering.
    void endLease(quint64 lease);
    void release(quint64 lease);

    Lease m_lease;
    quint64 m_nextLease = 1;
    bool m_callOnLine = false;
    bool m_callConnected = false;
    bool m_incomingCall = false;
    quint64 m_callOwner = 0; // the lease whose call is on the line; 0: nobody's
    QString m_callerNumber, m_callerName;
    std::unique_ptr<Playing> m_playing;
    std::unique_ptr<Recording> m_recording;
    LineAnswerer* m_answerer = nullptr;
    bool m_answererArmed = false;
    bool m_armed = false; // the backend answers calls
};
