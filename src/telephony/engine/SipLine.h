// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Line.h"
#include "core/LineEvents.h"
#include "telephony/engine/SipAccounts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class LineAudio;
class LinePump;
class SipAgent;
struct SipCallEvent;
namespace linphone {
class Account;
class Call;
class Core;
} // namespace linphone

// The telephone line over SIP: one call at a time on one account (or on none, for calls straight
// to an address), its call audio handled by our own code in 8000 Hz 16-bit mono. The call's
// sound (waves played, recordings, keypad tones in the audio, a fax's modems) is worked on a
// thread of the line's own, so that nothing the program does meanwhile holds it up; the rest,
// and every signal, is on the thread that made the line.
class SipLine : public QObject {
    Q_OBJECT
public:
    // `workFolder` holds the SIP core's own files (a private folder of the user's).
    explicit SipLine(const QString& workFolder, QObject* parent = nullptr);
    ~SipLine() override;

    // Starts the line on the account: the SIP port is opened and, with a registrar, the account
    // registers. False with the reason in error() when the port cannot be opened. Opened again,
    // the line drops its call and its account and takes the new one.
    bool open(const SipAccount& account);
    // Drops the call and the account and stops listening.
    void close();
    bool isOpen() const;
    const SipAccount& account() const { return m_account; }

    // The local SIP port in use (the account's, or one the system chose for port 0).
    int sipPort() const;

    // The line waits for calls and answers each after `rings` rings.
    bool ArmAutoAnswer(int rings);
    bool armed() const { return m_armed; }
    // Stops a wave, drops the call and stops waiting for calls.
    bool HangUp();
    // Calls what the program dialled: the dial prefix and the number, or an address.
    bool DialLine(const QString& dialled);
    // The call's audio goes to and comes from `fax` instead of the voice handling; the port
    // open event follows. `fax` is called on the line's sound thread.
    using FaxAudio =
        std::function<void(const int16_t* heard, size_t count, std::vector<int16_t>* toSend)>;
    bool OpenLineForFax(FaxAudio fax = {});
    // The fax audio is not called again once this returns; a call of it under way is waited for.
    void releaseFaxAudio();
    // The call's audio goes to and comes from `talk` (the computer's sound card, for the owner
    // talking with the caller) instead of the voice handling, kept only a little ahead of the
    // card. Released as the fax audio is; called on the line's sound thread.
    bool OpenLineForTalk(FaxAudio talk);
    // Answers the incoming call that rings now, whatever the rings; false when none rings.
    bool AnswerNow();
    // Refuses the incoming call that rings now as busy (486); its end follows.
    bool RefuseBusy();

    // What becomes of an incoming call, decided at its arrival before anything of it is told.
    struct Arrival {
        enum class Kind {
            Ring,      // told as always; answered after `rings` rings (0: the line's own)
            Decline,   // refused with 603 Decline: it never rings
            FixedWave, // answered at once, the refusal tones played, and hung up
        };
        Kind kind = Kind::Ring;
        int rings = 0;
    };
    // Asked at each arrival, synchronously, with the caller ID; none: every call rings.
    using Screening = std::function<Arrival(const QString& number, const QString& name)>;
    void setScreening(Screening screening) { m_screening = std::move(screening); }
    // The tones a blocked caller hears (the three rising tones of a number that cannot be
    // reached), 8000 Hz.
    static std::vector<int16_t> RefusalTones();

    // Hears the caller's sound as it is recorded (to monitor a recording). Called on the line's
    // sound thread, and never once RecordClosed has been signalled.
    using RecordingListener = std::function<void(const int16_t* heard, size_t count)>;
    void setRecordingListener(RecordingListener listener);
    bool PlayOnLine(const QString& wave);
    // The next recording is also written to this file while it is made (empty: nowhere).
    void setRecordingJournal(const QString& path) { m_journalPath = path; }
    bool RecordFromLine(int maxSeconds);
    // Keeps the last recording (see LineLease::saveRecording): written, with what goes beside
    // it, on the program's thread pool; done on this thread, never once the line has gone. A
    // save that fails leaves the recording's journal for the next start to recover, unless
    // another save keeps the recording whole.
    void SaveRecording(const SaveRequest& request, std::function<void(const SaveResult&)> done);
    // Stop a wave or a recording early; its end (PlayClosed, RecordDataReady and RecordClosed)
    // is signalled before these return.
    void stopPlaying();
    void stopRecording();
    bool LineIdle() const;

    // Voice extensions: wave play and record, keypad tones. Off, the call's audio is ignored.
    void setVoice(bool on);
    bool voice() const { return m_voice; }

    LineRegistration registration() const { return m_registration; }
    QString registrationText() const;
    QString error() const { return m_error; }

    // Samples our card could not pass on because our side had fallen behind.
    quint64 droppedSamples() const;
    // Samples the card has sent to the call so far, and those waiting for it.
    quint64 samplesSent() const;
    quint64 samplesQueued() const;

    // The 20 ms step: the SIP core's work, then rings and registration retries.
    void tick();

    // How long one ring of an incoming call lasts with its pause.
    static constexpr int kRingPeriodMs = 5000;
    // A recording stops after this long without sound from the caller.
    static constexpr int kSilenceStopMs = 7000;

signals:
    void OnTapiConnect();
    void OnTapiDTMF(QChar key);
    void OnTapiCallerID(const QString& number, const QString& name);
    void OnTapiWaveNotify(WaveNotify what);
    void OnTapiPortOpen();
    void OnTapiPortClose();
    // The call ended, whoever ended it.
    void callClosed();
    void registrationChanged(LineRegistration state, const QString& text);
    // An incoming call rang `count` times.
    void ringing(int count);
    // A call screening blocked: refused or answered with the refusal tones. Nothing else of it
    // is told.
    void callBlocked(const QString& number, const QString& name);

private:
    friend class LinePump;
    // What the sound thread found, delivered on the line's thread: a key, or else a wave
    // notification.
    struct PumpEvent {
        QChar key;
        WaveNotify wave = WaveNotify::PlayClosed;
    };
    void deliver(quint64 call, const std::vector<PumpEvent>& events);

    bool fail(const QString& text);
    void configure(linphone::Core& core);
    void callEvent(const SipCallEvent& event);
    void afterRound();
    bool listenOn(int port); // 0: not at all
    bool useAccount(const SipAccount& account);
    void endCall();
    void dropAccount();
    void stopListening();
    void shutDown();
    // A call is up and voice is on.
    bool readyForVoice();
    // What keeps a wave or a recording from starting: the pump's answer.
    enum class Busy {
        No,
        Playing,
        Recording,
    };
    // Says what the line is busy with; false when it is busy.
    bool refuseBusy(Busy busy);
    // The incoming call that rings now, not yet answered; none when there is none.
    std::shared_ptr<linphone::Call> ringingCall() const;
    // Answers an incoming call, its sound only.
    void accept(const std::shared_ptr<linphone::Call>& call);
    void callArrived(const QString& from, const QString& assertedIdentity);
    void callConnected();
    void callEnded();
    void keyEvent(char key);
    void registrationEvent(LineRegistration state, const QString& text);

    std::shared_ptr<LineAudio> m_audio; // shared with our sound card's filters
    std::unique_ptr<SipAgent> m_agent;
    std::unique_ptr<LinePump> m_pump;
    std::shared_ptr<linphone::Account> m_registrarAccount;
    SipAccount m_account;
    QString m_error;
    bool m_listening = false;
    bool m_voice = true;
    bool m_armed = false;
    int m_answerOnRing = 1;
    Screening m_screening;

    // The call in progress.
    std::shared_ptr<linphone::Call> m_call; // the agent's call that this line works
    bool m_inCall = false;
    bool m_connected = false;
    bool m_incoming = false;
    bool m_faxMode = false;
    int m_rings = 0;
    int m_callRings = 0;    // the rings this call is answered after; 0: the line's own
    bool m_blocked = false; // the call screening blocked: it is the line's own, told to nobody
    QElapsedTimer m_ringClock;

    LineRegistration m_registration = LineRegistration::None;
    QString m_registrationText;
    QElapsedTimer m_retryClock;
    int m_retryDelayMs = 0;
    QString m_journalPath;
};
