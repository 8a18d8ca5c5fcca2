// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/PageFrame.h"

// The "Пульт" page.
class PadPage : public PageFrame {
    Q_OBJECT
public:
    explicit PadPage(QWidget* parent = nullptr);
};
