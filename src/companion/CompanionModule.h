// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "core/Services.h"

#include <QPointer>

#include <memory>

class AppState;
class DialoguePage;
class OwnerPage;
class SpeechOutput;
class TTune_Event;

// Speaks through the voice the notification settings chose.
class CompanionSpeech : public SpeechService {
public:
    CompanionSpeech(TTune_Event& settings, SpeechOutput& output);
    bool SpeechAvailable() override;
    void Speak(const QString& text) override;

private:
    TTune_Event& m_settings;
    SpeechOutput& m_output;
};

// Announces a reminder as "Звуковая система" chooses: the warning sound, or the subject spoken;
// the other items announce nothing.
class CompanionNotifications : public NotificationService {
public:
    CompanionNotifications(TTune_Event& settings, Services& services);
    void AnnounceReminder(const QString& subject, const QString& start) override;
    bool ShowNotificationSettings() override;
    void PostNotice(const QString& summary, const QString& body) override;

private:
    TTune_Event& m_settings;
    Services& m_services;
};

// The companion: the owner page, the conversation, the voice and the notification settings,
// under "Дворлин". It offers speech and the announcing of reminders to the other subsystems.
class CompanionModule : public Module, public OwnerService {
public:
    CompanionModule(AppState& app, Services& services);
    ~CompanionModule() override;

    QString PhonePassword() override;

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;

    TTune_Event* tuneEvent() const { return m_tuneEvent; }

private:
    AppState& m_app;
    Services& m_services;
    std::unique_ptr<SpeechOutput> m_output;
    QWidget* m_window = nullptr;
    QPointer<OwnerPage> m_ownerPage; // the frame destroys pages before modules
    DialoguePage* m_dialoguePage = nullptr;
    TTune_Event* m_tuneEvent = nullptr;
    std::unique_ptr<CompanionSpeech> m_speech;
    std::unique_ptr<CompanionNotifications> m_notifications;
};
