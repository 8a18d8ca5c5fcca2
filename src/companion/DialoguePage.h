// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/PageFrame.h"

// The "Диалог" page.
class DialoguePage : public PageFrame {
    Q_OBJECT
public:
    explicit DialoguePage(QWidget* parent = nullptr);
};
