// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/BirthdayAnnouncer.h"

#include "companion/engine/SpeechSettings.h"

CompanionBirthdays::CompanionBirthdays(const SpeechSettings& settings, Services& services)
    : m_settings(settings)
    , m_services(services)
{}

std::optional<QTime> CompanionBirthdays::BirthdayTime()
{
    const SpeechValues& inForce = m_settings.values();
    if (!inForce.birthdays || !inForce.birthdayTime.isValid())
        return std::nullopt;
    return inForce.birthdayTime;
}

void CompanionBirthdays::AnnounceBirthdays(const QString& text)
{
    m_services.get<NotificationService>().PostNotice(QStringLiteral("Дни рождения"), text);
    SpeechService& speech = m_services.get<SpeechService>();
    if (speech.SpeechAvailable())
        speech.Speak(text);
    else
        m_services.get<WarningSoundService>().PlayWarningSound();
}
