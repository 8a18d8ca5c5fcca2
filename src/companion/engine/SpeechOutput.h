// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the voice list says about a voice.
struct VoiceDescription {
    QString maker;   // of the engine
    QString product; // the engine and its version
    QString mode;    // the voice's name
    QString speaker; // the voice's identifier
    QString dialect; // its language
    QString style;   // its gender
    int age = 0;     // 0 when not given
};

// Pitch, speed and volume in the units of the settings dialog's sliders, with their maxima.
struct VoiceAttributes {
    quint16 pitch = 0;
    quint32 speed = 0;
    quint32 volume = 0;
    quint32 maxSpeed = 0;
    quint32 maxVolume = 0;
    quint32 maxPitch = 0;
};

// The speech layer, over eSpeak NG: the installed voices, one current voice, its attributes, and
// text queued to be spoken in the background. Without a current voice nothing speaks.
class SpeechOutput {
public:
    // Where speech goes: the default audio output, or (for tests) a buffer of samples.
    enum class Sink { Playback, Capture };
    // The engine's voice data comes from the system, or (for tests) from the folder given.
    explicit SpeechOutput(Sink sink = Sink::Playback, const QString& dataFolder = QString());

    // The voices' names in the engine's order; false when there is none (or no engine).
    bool SpeechEngineList(QStringList* names);
    bool SelectSpeechEngine(int position);
    // The place in that list of the first voice of a language ("ru"); -1 when there is none.
    int VoiceOfLanguage(const QString& language);
    // Queues the text and returns at once; false when there is no current voice.
    bool Speak(const QString& text);
    bool GetVoiceAttributes(VoiceAttributes* attributes) const;
    bool SetVoiceAttributes(const VoiceAttributes& attributes);
    const std::optional<VoiceDescription>& currentVoice() const { return m_current; }

    // Capture sink: waits until everything queued is spoken and hands over the samples.
    QList<short> takeCaptured();
    // Samples per second of what the engine speaks.
    static int capturedRate();

private:
    bool ready() const;

    Sink m_sink;
    QString m_dataFolder;
    std::optional<VoiceDescription> m_current;
    VoiceAttributes m_attributes;
};
