// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/MediaModule.h"

#include "core/AppState.h"
#include "core/Services.h"
#include "media/PlayerPage.h"
#include "media/RadioPage.h"
#include "platform/audio/SoundCard.h"
#include "ui/prompts/Prompter.h"

#include <cstdlib>

namespace {

constexpr int kTopPage = 3;

// What the user is told when sound leads nowhere, and what to do about it.
QString NoSoundOutputText(const QString& why)
{
    return QStringLiteral("Звук некуда выводить (%1): музыка, радио, приветствия и звонки через "
                          "компьютер будут без звука. Запустите звуковой сервер (PipeWire или "
                          "PulseAudio) или подключите звуковую карту и перезапустите программу.")
        .arg(why);
}

} // namespace

MediaModule::MediaModule(AppState& app, Services& services)
    : endProcess([](int code) { std::exit(code); })
    , m_app(app)
    , m_services(services)
    , m_directory(app.paths.IniFile)
{}

QList<ModulePage> MediaModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_radio = new RadioPage(hosts(kTopPage));
    m_radio->setDirectory(&m_directory, m_app.paths.AppFolder + QStringLiteral("RADIO/"));
    m_player = new PlayerPage(hosts(kTopPage));
    return {{kTopPage, 0, QStringLiteral("Плайер"), m_player},
            {kTopPage, 1, QStringLiteral("Радио"), m_radio}};
}

// An output that can be made may still lead nowhere (no sound server, no sound card): the
// program goes on, for the telephone line needs none, but says so once the window is up.
void MediaModule::windowReady()
{
    QString why;
    if (SoundOutputHeard(&why))
        return;
    const QString text = NoSoundOutputText(why);
    qWarning("%s", qPrintable(text));
    m_services.get<NotificationService>().PostNotice(QStringLiteral("Нет вывода звука"), text);
    if (m_player)
        m_player->showNotice(QStringLiteral("Нет вывода звука: ") + why);
}

QList<SequenceStep> MediaModule::startupSteps()
{
    return {
        // The sound engine: GStreamer 1.20 or newer, with an output to play on. Without it the
        // program cannot go on, and ends at once with the messages the engine's failures have
        // always had.
        {{14, 1},
         [this](QStringList&) {
             QString version;
             QString error;
             if (!MediaPlayer::CheckEngine(&version, &error)) {
                 MessageRequest request;
                 request.text = QStringLiteral("An incorrect version of BASS.DLL was loaded");
                 request.icon = PromptIcon::Error;
                 Prompter::current().message(request);
                 endProcess(EXIT_FAILURE);
                 return;
             }
             int code = 0;
             if (!SoundOutputAvailable(&code)) {
                 MessageRequest request;
                 request.text =
                     QStringLiteral("Can't initialize device\r\n(error code: %1)").arg(code);
                 request.owner = m_window;
                 Prompter::current().message(request);
                 endProcess(EXIT_FAILURE);
                 return;
             }
         }},
        // The station list, when there is one.
        {{15, 1},
         [this](QStringList&) {
             if (m_radio)
                 m_radio->loadStations(m_app.paths.StationList);
         }},
    };
}
