// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

// Sending, receiving, viewing and converting faxes, under "Связь".
class FaxModule : public Module {
public:
    QList<ModulePage> createPages(QWidget* window) override;
};
