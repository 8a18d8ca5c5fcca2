// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"
#include "media/engine/DirectorySettings.h"

#include <functional>

class AppState;
class PlayerPage;
class RadioPage;
class Services;

// The music player and the Internet radio, under "Медиа". Its start-up step checks the sound
// engine, says once when there is nothing to hear sound on, and loads the station list. The
// radio's station search keeps its cache in RADIO/ of the data folder.
class MediaModule : public Module {
public:
    MediaModule(AppState& app, Services& services);

    QList<ModulePage> createPages(QWidget* window, const PageHosts& hosts = {}) override;
    QList<SequenceStep> startupSteps() override;
    void windowReady() override;

    // Where the radio's station search asks ([RADIO] DIRECTORY).
    DirectorySettings& directorySettings() { return m_directory; }

    // How the program ends when the sound engine cannot start (tests put their own here).
    std::function<void(int code)> endProcess;

private:
    AppState& m_app;
    Services& m_services;
    DirectorySettings m_directory;
    QWidget* m_window = nullptr;
    PlayerPage* m_player = nullptr;
    RadioPage* m_radio = nullptr;
};
