// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/PageFrame.h"

// The "Имя" page.
class OwnerPage : public PageFrame {
    Q_OBJECT
public:
    explicit OwnerPage(QWidget* parent = nullptr);
};
