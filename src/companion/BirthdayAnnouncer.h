// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"

class SpeechSettings;

// Tells the contacts' birthdays when the reminder settings say so: seen on the desktop and
// spoken by the companion's voice (without a voice, the warning sound calls the owner to the
// notice).
class CompanionBirthdays : public BirthdayService {
public:
    CompanionBirthdays(const SpeechSettings& settings, Services& services);

    std::optional<QTime> BirthdayTime() override;
    void AnnounceBirthdays(const QString& text) override;

private:
    const SpeechSettings& m_settings;
    Services& m_services;
};
