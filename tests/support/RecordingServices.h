// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"

#include <QStringList>

// Services that only note what they were asked, for tests that look at one subsystem's use of
// another's.
struct RecordingNotifications : NotificationService {
    QStringList announced;
    QStringList starts;
    int settingsShown = 0;
    void AnnounceReminder(const QString& subject, const QString& start) override
    {
        announced << subject;
        starts << start;
    }
    bool ShowNotificationSettings() override
    {
        ++settingsShown;
        return true;
    }
};

struct RecordingWarningSound : WarningSoundService {
    int played = 0;
    void PlayWarningSound() override { ++played; }
};

struct RecordingSpeech : SpeechService {
    bool available = true;
    QStringList spoken;
    bool SpeechAvailable() override { return available; }
    void Speak(const QString& text) override { spoken << text; }
};
