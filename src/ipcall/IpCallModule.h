// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

// Calls over IP, under "Связь".
class IpCallModule : public Module {
public:
    QList<ModulePage> createPages(QWidget* window) override;
};
