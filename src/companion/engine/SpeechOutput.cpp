// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/engine/SpeechOutput.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QMutex>

namespace {

// The slider positions of the settings dialog and the engine's own scales. The middle of each
// slider is the engine's normal speech: speed 75 is 175 words a minute (0 is the slowest, 80,
// 150 the fastest, 450; straight lines in between), pitch 100 is the engine's 50 (pitch / 2).
// Volume is the engine's own 0-200, 100 being normal.
constexpr quint32 kMaxSpeed = 150;
constexpr quint32 kMaxPitch = 200;
constexpr quint32 kMaxVolume = 200;

int engineRate(quint32 speed)
{
    speed = std::min(speed, kMaxSpeed);
    const int middle = int(kMaxSpeed / 2);
    if (int(speed) <= middle)
        return espeakRATE_MINIMUM + int(speed) * (espeakRATE_NORMAL - espeakRATE_MINIMUM) / middle;
    return espeakRATE_NORMAL +
           (int(speed) - middle) * (espeakRATE_MAXIMUM - espeakRATE_NORMAL) / middle;
}

int enginePitch(quint32 pitch)
{
    return int(std::min<quint32>(pitch, kMaxPitch) / 2);
}

// The engine is one per process: it is started once, for the sink asked first.
QMutex captureLock;
QList<short> captured;

int captureSamples(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0) {
        QMutexLocker locker(&captureLock);
        captured.append(QList<short>(samples, samples + count));
    }
    return 0;
}

bool startEngine(SpeechOutput::Sink sink, const QString& dataFolder)
{
    static const bool started = [sink, &dataFolder] {
        // The engine's own initializer ends the process when its data is missing; this one
        // reports it, and the program goes on without a voice.
        const QByteArray folder = dataFolder.toLocal8Bit();
        espeak_ng_InitializePath(folder.isEmpty() ? nullptr : folder.constData());
        espeak_ng_ERROR_CONTEXT context = nullptr;
        if (espeak_ng_Initialize(&context) != ENS_OK) {
            espeak_ng_ClearErrorContext(&context);
            return false;
        }
        const espeak_ng_OUTPUT_MODE output = sink == SpeechOutput::Sink::Capture
                                                 ? ENOUTPUT_MODE_SYNCHRONOUS
                                                 : ENOUTPUT_MODE_SPEAK_AUDIO;
        if (espeak_ng_InitializeOutput(output, 0, nullptr) != ENS_OK)
            return false;
        if (sink == SpeechOutput::Sink::Capture)
            espeak_SetSynthCallback(captureSamples);
        return true;
    }();
    return started;
}

const espeak_VOICE* const* installedVoices()
{
    return espeak_ListVoices(nullptr);
}

QString dialectOf(const espeak_VOICE* voice)
{
    // A priority byte, then the language name; the first one is the voice's own.
    return voice->languages && voice->languages[0] ? QString::fromUtf8(voice->languages + 1)
                                                   : QString();
}

} // namespace

SpeechOutput::SpeechOutput(Sink sink, const QString& dataFolder)
    : m_sink(sink)
    , m_dataFolder(dataFolder)
{
    m_attributes.speed = kMaxSpeed / 2;
    m_attributes.pitch = kMaxPitch / 2;
    m_attributes.volume = kMaxVolume / 2;
}

bool SpeechOutput::ready() const
{
    return startEngine(m_sink, m_dataFolder);
}

bool SpeechOutput::SpeechEngineList(QStringList* names)
{
    names->clear();
    if (!ready())
        return false;
    for (const espeak_VOICE* const* voice = installedVoices(); voice && *voice; ++voice)
        names->append(QString::fromUtf8((*voice)->name));
    return !names->isEmpty();
}

int SpeechOutput::VoiceOfLanguage(const QString& language)
{
    if (!ready())
        return -1;
    int position = 0;
    for (const espeak_VOICE* const* voice = installedVoices(); voice && *voice;
         ++voice, ++position) {
        if (dialectOf(*voice).compare(language, Qt::CaseInsensitive) == 0)
            return position;
    }
    return -1;
}

bool SpeechOutput::SelectSpeechEngine(int position)
{
    // The earlier voice is gone whatever happens next.
    m_current.reset();
    if (!ready() || position < 0)
        return false;
    const espeak_VOICE* const* voices = installedVoices();
    int count = 0;
    while (voices && voices[count])
        ++count;
    if (position >= count)
        return false;
    const espeak_VOICE* voice = voices[position];
    if (espeak_SetVoiceByName(voice->identifier ? voice->identifier : voice->name) != EE_OK &&
        espeak_SetVoiceByName(voice->name) != EE_OK)
        return false;
    VoiceDescription description;
    description.maker = QStringLiteral("eSpeak NG");
    description.product = QStringLiteral("eSpeak NG ") + QString::fromUtf8(espeak_Info(nullptr));
    description.mode = QString::fromUtf8(voice->name);
    description.speaker = QString::fromUtf8(voice->identifier);
    description.dialect = dialectOf(voice);
    description.style = voice->gender == 1   ? QStringLiteral("мужской")
                        : voice->gender == 2 ? QStringLiteral("женский")
                                             : QString();
    description.age = voice->age;
    m_current = description;
    // A new voice speaks at the speed and pitch in force, not the engine's defaults.
    SetVoiceAttributes(m_attributes);
    return true;
}

bool SpeechOutput::Speak(const QString& text)
{
    if (!m_current)
        return false;
    const QByteArray utf8 = text.toUtf8();
    return espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                        espeakCHARS_UTF8, nullptr, nullptr) == EE_OK;
}

bool SpeechOutput::GetVoiceAttributes(VoiceAttributes* attributes) const
{
    if (!m_current)
        return false;
    *attributes = m_attributes;
    attributes->maxSpeed = kMaxSpeed;
    attributes->maxPitch = kMaxPitch;
    attributes->maxVolume = kMaxVolume;
    return true;
}

bool SpeechOutput::SetVoiceAttributes(const VoiceAttributes& attributes)
{
    if (!m_current)
        return false;
    m_attributes.volume = std::min(attributes.volume, kMaxVolume);
    m_attributes.pitch = quint16(std::min<quint32>(attributes.pitch, kMaxPitch));
    m_attributes.speed = std::min(attributes.speed, kMaxSpeed);
    espeak_SetParameter(espeakVOLUME, int(m_attributes.volume), 0);
    espeak_SetParameter(espeakPITCH, enginePitch(m_attributes.pitch), 0);
    espeak_SetParameter(espeakRATE, engineRate(m_attributes.speed), 0);
    return true;
}

int SpeechOutput::capturedRate()
{
    return espeak_ng_GetSampleRate();
}

QList<short> SpeechOutput::takeCaptured()
{
    espeak_Synchronize();
    QMutexLocker locker(&captureLock);
    return std::exchange(captured, {});
}
