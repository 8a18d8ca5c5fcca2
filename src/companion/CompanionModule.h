// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "companion/engine/DesktopNotifications.h"
#include "core/Module.h"
#include "core/Services.h"

#include <QPointer>

class QDialog;

#include <memory>

class AppState;
class CompanionBirthdays;
class DialoguePage;
class OwnerPage;
class SpeechOutput;
class SpeechSettings;
class TTune_Event;
class VoiceInForce;

// Speaks through the voice the speech settings chose.
class CompanionSpeech : public SpeechService {
public:
    CompanionSpeech(VoiceInForce& voice, SpeechOutput& output);
    bool SpeechAvailable() override;
    void Speak(const QString& text) override;

private:
    VoiceInForce& m_voice;
    SpeechOutput& m_output;
};

// Announces a reminder as "Звуковая система" chooses in the speech settings in force: the
// warning sound, the desktop's message sound, the subject spoken, or the sound file.
class CompanionNotifications : public NotificationService {
public:
    // `workFolder`: where a notice's image is kept while it is up.
    CompanionNotifications(const SpeechSettings& settings, Services& services,
                           const QString& workFolder = QString());
    void AnnounceReminder(const QString& subject, const QString& start,
                          std::function<void()> open) override;
    // The dialog the notification settings open in.
    void setDialog(QDialog* dialog) { m_dialog = dialog; }
    bool ShowNotificationSettings() override;
    void PostNotice(const QString& summary, const QString& body) override;
    quint32 PostActionNotice(const QString& summary, const QString& body, const QByteArray& image,
                             const std::vector<NoticeAction>& actions,
                             std::function<void(const QString& id)> chosen) override;
    void WithdrawNotice(quint32 id) override;
    void PostOpenableNotice(const QString& summary, const QString& body, std::function<void()> open,
                            std::vector<NoticeButton> buttons) override;

private:
    DesktopNotices m_desktop;
    const SpeechSettings& m_settings;
    Services& m_services;
    QDialog* m_dialog = nullptr;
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

    SpeechSettings* speechSettings() const { return m_speechSettings.get(); }
    TTune_Event* tuneEvent() const { return m_tuneEvent; }

private:
    AppState& m_app;
    Services& m_services;
    std::unique_ptr<SpeechOutput> m_output;
    std::unique_ptr<SpeechSettings> m_speechSettings;
    std::unique_ptr<VoiceInForce> m_voice;
    QWidget* m_window = nullptr;
    QPointer<OwnerPage> m_ownerPage; // the frame destroys pages before modules
    DialoguePage* m_dialoguePage = nullptr;
    TTune_Event* m_tuneEvent = nullptr;
    std::unique_ptr<CompanionSpeech> m_speech;
    std::unique_ptr<CompanionNotifications> m_notifications;
    std::unique_ptr<CompanionBirthdays> m_birthdays;
};
