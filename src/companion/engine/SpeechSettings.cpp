// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/engine/SpeechSettings.h"

#include "companion/engine/SpeechOutput.h"
#include "platform/ini/IniFile.h"

#include <algorithm>

namespace {

const QString kVoiceSection = QStringLiteral("SS1");
const QString kSoundSection = QStringLiteral("SOUND");

} // namespace

SpeechSettings::SpeechSettings(const QString& iniFile, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    const IniFile ini(m_iniFile);
    SpeechValues read;
    read.soundSystem = ini.readInteger(kSoundSection, QStringLiteral("SYSTEM"), 0);
    read.soundFile = ini.readString(kSoundSection, QStringLiteral("FILE"));
    read.voice = ini.readInteger(kVoiceSection, QStringLiteral("ENGINE"), -1);
    read.speed = ini.readInteger(kVoiceSection, QStringLiteral("SPEED"), read.speed);
    read.pitch = ini.readInteger(kVoiceSection, QStringLiteral("PITCH"), read.pitch);
    read.birthdays = ini.readBool(kSoundSection, QStringLiteral("BIRTHDAYS"), read.birthdays);
    const QTime told = QTime::fromString(
        ini.readString(kSoundSection, QStringLiteral("BIRTHDAYTIME")), QStringLiteral("hh:mm"));
    if (told.isValid())
        read.birthdayTime = told;
    setRead(read);
}

bool SpeechSettings::save(QString* error)
{
    IniFile ini(m_iniFile);
    const SpeechValues& now = values();
    return ini.writeInteger(kVoiceSection, QStringLiteral("SPEED"), now.speed, error) &&
           ini.writeInteger(kVoiceSection, QStringLiteral("PITCH"), now.pitch, error) &&
           ini.writeInteger(kVoiceSection, QStringLiteral("ENGINE"), now.voice, error) &&
           ini.writeInteger(kSoundSection, QStringLiteral("SYSTEM"), now.soundSystem, error) &&
           ini.writeString(kSoundSection, QStringLiteral("FILE"), now.soundFile, error) &&
           ini.writeBool(kSoundSection, QStringLiteral("BIRTHDAYS"), now.birthdays, error) &&
           ini.writeString(kSoundSection, QStringLiteral("BIRTHDAYTIME"),
                           now.birthdayTime.toString(QStringLiteral("hh:mm")), error);
}

VoiceInForce::VoiceInForce(SpeechSettings& settings, SpeechOutput& output, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_output(output)
{
    connect(&m_settings, &SettingsArea::changed, this, &VoiceInForce::follow);
}

void VoiceInForce::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (!m_output.SpeechEngineList(&m_voices) || m_voices.isEmpty())
        return;
    const int saved = m_settings.values().voice;
    if (saved < 0 || saved >= m_voices.size()) {
        const int position = std::max(0, m_output.VoiceOfLanguage(QStringLiteral("ru")));
        m_settings.change([position](SpeechValues& values) { values.voice = position; });
    }
    follow();
}

bool VoiceInForce::available()
{
    load();
    return !m_voices.isEmpty();
}

void VoiceInForce::follow()
{
    if (m_voices.isEmpty())
        return;
    const SpeechValues& now = m_settings.values();
    // A selection that fails leaves no voice until another one is chosen.
    if (now.voice != m_chosen && now.voice >= 0 && now.voice < m_voices.size()) {
        m_chosen = now.voice;
        if (m_output.SelectSpeechEngine(now.voice))
            emit voiceChosen();
    }
    VoiceAttributes attributes;
    if (!m_output.GetVoiceAttributes(&attributes))
        return;
    attributes.speed = quint32(now.speed);
    attributes.pitch = quint16(now.pitch);
    m_output.SetVoiceAttributes(attributes);
}
