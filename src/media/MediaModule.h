// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

#include <functional>

class AppState;
class RadioPage;

// The music player and the Internet radio, under "Медиа". Its start-up step checks the sound
// engine and loads the station list.
class MediaModule : public Module {
public:
    explicit MediaModule(AppState& app);

    QList<ModulePage> createPages(QWidget* window) override;
    QList<SequenceStep> startupSteps() override;

    // How the program ends when the sound engine cannot start (tests put their own here).
    std::function<void(int code)> endProcess;

private:
    AppState& m_app;
    QWidget* m_window = nullptr;
    RadioPage* m_radio = nullptr;
};
