// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

// The "Плайер" page.
class PlayerPage : public PageFrame {
    Q_OBJECT
public:
    explicit PlayerPage(QWidget* parent = nullptr);
};
