// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The computer's sound input and output, through GStreamer.

// Where sound comes from and goes to, as GStreamer element descriptions: the system's default
// devices, or elements that stand in for them where there is no sound card (tests).
struct SoundDevices {
    QString source = QStringLiteral("autoaudiosrc");
    QString sink = QStringLiteral("autoaudiosink");

    static const SoundDevices& current();
    static void install(const SoundDevices& devices);
};

struct SoundPipeline;

// Whether the sound output in use can be made; when not, the engine's error code.
bool SoundOutputAvailable(int* code);
// Whether the sound output leads somewhere it is heard: false, with the reason, when it cannot
// open or when the desktop's default output found neither a sound server nor a sound card and
// fell back to throwing the sound away.
bool SoundOutputHeard(QString* why);

// Plays one sound file on the sound card at a time, in the background.
class WavePlayer : public QObject {
    Q_OBJECT
public:
    explicit WavePlayer(QObject* parent = nullptr);
    ~WavePlayer() override;

    // Starts playing; false with a message in *error when the file is missing or cannot be
    // played.
    bool play(const QString& path, QString* error);
    // Stops a playback early; `finished` is not emitted.
    void stop();
    bool isPlaying() const { return m_pipeline != nullptr; }

signals:
    // The playback reached the end of the file.
    void finished();
    // The playback broke off.
    void failed(const QString& error);

private:
    void poll();

    std::unique_ptr<SoundPipeline> m_pipeline;
    QTimer m_poll;
};

// A sound file opened for playing on the sound card (MP3, WAV, Ogg, FLAC, ... whatever GStreamer
// decodes): length and position in milliseconds, play, pause and resume, stop, seek.
class MediaPlayer {
public:
    MediaPlayer();
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Opens the file ready to play (at its start, not playing); false with the reason.
    bool open(const QString& path, QString* error);
    void close();
    bool isOpen() const { return m_pipeline != nullptr; }
    const QString& fileName() const { return m_path; }

    // The length as last known; 0 while the stream does not know it yet.
    qint64 length() const { return m_length; }
    qint64 position() const;
    bool isPlaying() const { return m_state == State::Playing; }
    bool isPaused() const { return m_state == State::Paused; }
    // Reads what the stream has said since the last call: its end, a failure while playing, a
    // new length (a file without a length in its head is measured as it plays). True when the
    // length changed.
    bool update();
    // True once the file has played to its end.
    bool atEnd();
    // Why the playing broke off, empty while it goes on.
    const QString& failure() const { return m_failure; }

    bool play(QString* error);
    // Pauses, or resumes when paused.
    bool pause(QString* error);
    // Halts playback where it is; Play goes on from there.
    bool stop(QString* error);
    bool seek(qint64 milliseconds, QString* error);

    // The GStreamer version and whether it is new enough (1.20 or newer), for the start-up check.
    static bool CheckEngine(QString* version, QString* error);

private:
    enum class State { Closed, Ready, Playing, Paused, Stopped };
    bool requireOpen(QString* error) const;
    bool setState(int gstState, QString* error);

    std::unique_ptr<SoundPipeline> m_pipeline;
    QString m_path;
    qint64 m_length = 0;
    State m_state = State::Closed;
    bool m_ended = false;
    bool m_lengthStale = false;
    QString m_failure;
};

// Plays sound as it comes, at the line's format (8000 Hz 16-bit mono), on the sound card:
// a call heard while it is recorded.
class SoundStream {
public:
    SoundStream();
    ~SoundStream();

    bool start(QString* error);
    void write(const int16_t* samples, size_t count);
    // Plays out what was written and closes.
    void stop();
    // Closes at once, dropping what was not played yet: nothing waits for the card (a call
    // that has ended).
    void close();
    bool isOpen() const { return m_pipeline != nullptr; }

private:
    std::unique_ptr<SoundPipeline> m_pipeline;
};

// The sound card's input as it comes, at the line's format (8000 Hz 16-bit mono), read a piece
// at a time from another thread (a call's sound thread): the microphone of a call taken at the
// computer. Only the latest moment is kept, so that what is read is never far behind.
class SoundCapture {
public:
    // The most kept waiting to be read; older sound is dropped.
    static constexpr size_t kLongestWaiting = 8000 / 5;

    SoundCapture();
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    bool start(QString* error);
    void stop();
    bool isOpen() const { return m_pipeline != nullptr; }
    // Up to `count` samples of what came since the last read; any thread. The number read.
    size_t read(int16_t* samples, size_t count);

private:
    struct Waiting;
    std::unique_ptr<SoundPipeline> m_pipeline;
    std::shared_ptr<Waiting> m_waiting;
};

// Records from the sound card's input at the line's format, 8000 Hz 16-bit mono, in the
// background.
class WaveRecorder {
public:
    WaveRecorder();
    ~WaveRecorder();

    bool start(QString* error);
    // Stops and hands over what was recorded (nothing when not recording).
    std::vector<int16_t> stop();
    bool isRecording() const { return m_pipeline != nullptr; }

private:
    struct Captured {
        std::mutex lock;
        std::vector<int16_t> samples;
    };

    std::unique_ptr<SoundPipeline> m_pipeline;
    std::shared_ptr<Captured> m_captured;
};
