// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

// The telephone line, the answering machine, remote control, greetings and dialing, under "Связь".
class TelephonyModule : public Module {
public:
    QList<ModulePage> createPages(QWidget* window) override;
};
