// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/CompanionModule.h"

#include "companion/engine/DesktopNotifications.h"

#include "companion/BirthdayAnnouncer.h"
#include "companion/DialoguePage.h"
#include "companion/OwnerPage.h"
#include "companion/TTune_Event.h"
#include "companion/engine/SpeechOutput.h"
#include "companion/engine/SpeechSettings.h"
#include "core/AppState.h"
#include "ui/prompts/Prompter.h"

namespace {

constexpr int kTopPage = 4; // "Дворлин"

enum SoundSystem { InternalSpeaker = 0, StandardSound = 1, SpeechEngine = 2, SoundFile = 3 };

} // namespace

CompanionSpeech::CompanionSpeech(VoiceInForce& voice, SpeechOutput& output)
    : m_voice(voice)
    , m_output(output)
{}

bool CompanionSpeech::SpeechAvailable()
{
    return m_voice.available();
}

void CompanionSpeech::Speak(const QString& text)
{
    m_output.Speak(text);
}

CompanionNotifications::CompanionNotifications(const SpeechSettings& settings, Services& services,
                                               const QString& workFolder)
    : m_desktop(QDBusConnection::sessionBus(), workFolder)
    , m_settings(settings)
    , m_services(services)
{}

void CompanionNotifications::AnnounceReminder(const QString& subject, const QString& start,
                                              std::function<void()> open)
{
    // Seen on the desktop whatever is heard: the sound may have no device to play on. A click
    // on the notice shows the event.
    PostOpenableNotice(subject.trimmed(),
                       start.isEmpty() ? QStringLiteral("Напоминание")
                                       : QStringLiteral("Напоминание: начало в ") + start,
                       std::move(open), {});
    const SpeechValues& inForce = m_settings.values();
    switch (inForce.soundSystem) {
    case InternalSpeaker:
        m_services.get<WarningSoundService>().PlayWarningSound();
        break;
    case StandardSound:
        m_services.get<WarningSoundService>().PlayMessageSound();
        break;
    case SoundFile:
        // A file that is gone or cannot be played still leaves the warning sound.
        if (inForce.soundFile.isEmpty() ||
            !m_services.get<WarningSoundService>().PlaySoundFile(inForce.soundFile))
            m_services.get<WarningSoundService>().PlayWarningSound();
        break;
    case SpeechEngine: {
        SpeechService& speech = m_services.get<SpeechService>();
        if (speech.SpeechAvailable())
            speech.Speak(subject);
        break;
    }
    default:
        break;
    }
}

void CompanionNotifications::PostNotice(const QString& summary, const QString& body)
{
    // Through the notices with actions, so that every notice reaches the desktop in the order
    // posted.
    m_desktop.post(summary, body, QByteArray(), {}, nullptr, DesktopNotices::Look::Notice);
}

quint32 CompanionNotifications::PostActionNotice(const QString& summary, const QString& body,
                                                 const QByteArray& image,
                                                 const std::vector<NoticeAction>& actions,
                                                 std::function<void(const QString& id)> chosen)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const NoticeAction& action : actions)
        pairs.emplace_back(action.id, action.label);
    return m_desktop.post(summary, body, image, pairs, std::move(chosen));
}

void CompanionNotifications::WithdrawNotice(quint32 id)
{
    m_desktop.withdraw(id);
}

void CompanionNotifications::PostOpenableNotice(const QString& summary, const QString& body,
                                                std::function<void()> open,
                                                std::vector<NoticeButton> buttons)
{
    if (!open && buttons.empty()) {
        PostNotice(summary, body);
        return;
    }
    // The click on the notice is the action "default"; the buttons are numbered. A desktop
    // that shows no buttons shows the notice and its text as it is.
    std::vector<std::pair<QString, QString>> actions;
    if (open)
        actions.emplace_back(QStringLiteral("default"), QStringLiteral("Открыть"));
    for (size_t n = 0; n < buttons.size(); ++n)
        actions.emplace_back(QStringLiteral("button%1").arg(n), buttons[n].label);
    m_desktop.post(
        summary, body, QByteArray(), actions,
        [open = std::move(open), buttons = std::move(buttons)](const QString& action) {
            if (action == QStringLiteral("default")) {
                if (open)
                    open();
                return;
            }
            for (size_t n = 0; n < buttons.size(); ++n) {
                if (action == QStringLiteral("button%1").arg(n) && buttons[n].clicked)
                    buttons[n].clicked();
            }
        },
        DesktopNotices::Look::Notice);
}

bool CompanionNotifications::ShowNotificationSettings()
{
    if (!m_dialog)
        return false;
    Prompter::current().execDialog(*m_dialog);
    return true;
}

CompanionModule::CompanionModule(AppState& app, Services& services)
    : m_app(app)
    , m_services(services)
    , m_output(std::make_unique<SpeechOutput>())
{
    m_services.offer<OwnerService>(*this);
}

CompanionModule::~CompanionModule()
{
    m_services.withdraw<OwnerService>(*this);
    if (m_speech)
        m_services.withdraw<SpeechService>(*m_speech);
    if (m_notifications)
        m_services.withdraw<NotificationService>(*m_notifications);
    if (m_birthdays)
        m_services.withdraw<BirthdayService>(*m_birthdays);
}

QString CompanionModule::PhonePassword()
{
    return m_ownerPage ? m_ownerPage->phonePassword().trimmed() : QString();
}

QList<ModulePage> CompanionModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_ownerPage = new OwnerPage(hosts(kTopPage));
    m_dialoguePage = new DialoguePage(hosts(kTopPage));
    return {{kTopPage, 0, QStringLiteral("Имя"), m_ownerPage},
            {kTopPage, 2, QStringLiteral("Диалог"), m_dialoguePage}};
}

QList<SequenceStep> CompanionModule::startupSteps()
{
    return {
        // The notification settings choose the voice for the run; reminders and the companion
        // speak through it.
        {{3, 1},
         [this](QStringList&) {
             m_speechSettings = std::make_unique<SpeechSettings>(m_app.paths.IniFile);
             m_voice = std::make_unique<VoiceInForce>(*m_speechSettings, *m_output);
             m_tuneEvent = new TTune_Event(*m_speechSettings, *m_voice, *m_output, m_window);
             m_speech = std::make_unique<CompanionSpeech>(*m_voice, *m_output);
             m_notifications = std::make_unique<CompanionNotifications>(
                 *m_speechSettings, m_services,
                 m_app.paths.TempFolder + QStringLiteral("notices/"));
             m_notifications->setDialog(m_tuneEvent);
             m_services.offer<SpeechService>(*m_speech);
             m_services.offer<NotificationService>(*m_notifications);
             m_birthdays = std::make_unique<CompanionBirthdays>(*m_speechSettings, m_services);
             m_services.offer<BirthdayService>(*m_birthdays);
         }},
        // The owner's data and passwords.
        {{4, 3},
         [this](QStringList& failures) {
             QString error;
             if (!m_ownerPage->attach(m_app, &error))
                 failures << error;
         }},
        // The companion's word tables.
        {{12},
         [this](QStringList& failures) {
             QString error;
             if (!m_dialoguePage->attach(m_app.paths, m_services, &error))
                 failures << error;
         }},
    };
}
