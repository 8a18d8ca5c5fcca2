// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

// The "VoIP" page.
class VoipPage : public PageFrame {
    Q_OBJECT
public:
    explicit VoipPage(QWidget* parent = nullptr);
};
