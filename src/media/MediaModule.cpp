// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/MediaModule.h"

#include "core/AppState.h"
#include "media/PlayerPage.h"
#include "media/RadioPage.h"
#include "platform/audio/SoundCard.h"
#include "ui/prompts/Prompter.h"

#include <cstdlib>

namespace {

constexpr int kTopPage = 3;

} // namespace

MediaModule::MediaModule(AppState& app)
    : endProcess([](int code) { std::exit(code); })
    , m_app(app)
{}

QList<ModulePage> MediaModule::createPages(QWidget* window)
{
    m_window = window;
    m_radio = new RadioPage;
    return {{kTopPage, 0, QStringLiteral("Плайер"), new PlayerPage},
            {kTopPage, 1, QStringLiteral("Радио"), m_radio}};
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
