// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/line/LineEvents.h"
#include "platform/line/SipAccounts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

struct LineAudio;
class KeypadTones;
class SipLineCore;

// The telephone line over SIP: one call at a time on one account (or on none, for calls straight
// to an address), its call audio handled by our own code in 8000 Hz 16-bit mono. Everything
// here runs on the thread that made the line; tick() drives it and is called every 20 ms by the
// line's own timer (tests may call it themselves).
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
    // open event follows.
    using FaxAudio =
        std::function<void(const int16_t* heard, size_t count, std::vector<int16_t>* toSend)>;
    bool OpenLineForFax(FaxAudio fax = {});
    // Hears the caller's sound as it is recorded (to monitor a recording).
    using RecordingListener = std::function<void(const int16_t* heard, size_t count)>;
    void setRecordingListener(RecordingListener listener) { m_recordingListener = listener; }
    bool PlayOnLine(const QString& wave);
    bool RecordFromLine(int maxSeconds);
    bool SaveRecording(const QString& wave, bool overwrite);
    bool LineIdle() const;

    // Voice extensions: wave play and record, keypad tones. Off, the call's audio is ignored.
    void setVoice(bool on) { m_voice = on; }
    bool voice() const { return m_voice; }

    LineRegistration registration() const { return m_registration; }
    QString registrationText() const;
    QString error() const { return m_error; }

    // Samples our card could not pass on because our side had fallen behind.
    quint64 droppedSamples() const;
    // Samples the card has sent to the call so far, and those waiting for it.
    quint64 samplesSent() const;
    quint64 samplesQueued() const;

    // The 20 ms step: the SIP core's work, the call audio both ways, rings and keypad tones.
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

private:
    friend class SipLineCore;
    bool fail(const QString& text);
    // Tells the SIP guard the call in progress (none: empty).
    void guardCall(const QByteArray& callId);
    bool makeCore(int port);
    bool listenOn(int port); // 0: not at all
    bool useAccount(const SipAccount& account);
    void endCall();
    void dropAccount();
    void stopListening();
    void shutDown();
    // A call is up, voice is on, and the line neither plays nor records.
    bool readyForVoice();
    void callArrived(const QString& from, const QString& assertedIdentity);
    void callConnected();
    void callEnded();
    void keyEvent(char key);
    void registrationEvent(LineRegistration state, const QString& text);
    void pumpAudio();
    void stopPlaying();
    void stopRecording();

    std::shared_ptr<LineAudio> m_audio;  // shared with our sound card's filters
    std::shared_ptr<SipLineCore> m_core; // the core holds it as its listener too
    std::unique_ptr<KeypadTones> m_tones;
    QString m_workFolder;
    SipAccount m_account;
    QTimer m_timer;
    QString m_error;
    bool m_listening = false;
    bool m_voice = true;
    bool m_armed = false;
    int m_answerOnRing = 1;

    // The call in progress.
    bool m_inCall = false;
    int m_guardedPort = 0;
    bool m_connected = false;
    bool m_incoming = false;
    int m_rings = 0;
    QElapsedTimer m_ringClock;

    bool m_faxMode = false;
    FaxAudio m_fax;
    bool m_faxPrimed = false; // the fax's sound has its cushion ahead of the card
    RecordingListener m_recordingListener;

    std::vector<int16_t> m_playing;
    size_t m_playedUpTo = 0;
    bool m_isPlaying = false;

    std::vector<int16_t> m_recorded;
    bool m_isRecording = false;
    size_t m_recordLimit = 0;
    size_t m_silentSamples = 0;

    LineRegistration m_registration = LineRegistration::None;
    QString m_registrationText;
    QElapsedTimer m_retryClock;
    int m_retryDelayMs = 0;
};
