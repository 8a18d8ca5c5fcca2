// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

// The music player and the Internet radio, under "Медиа".
class MediaModule : public Module {
public:
    QList<ModulePage> createPages(QWidget* window) override;
};
