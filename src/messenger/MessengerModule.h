// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

// The ICQ messenger, under "Связь".
class MessengerModule : public Module {
public:
    QList<ModulePage> createPages(QWidget* window) override;
};
