// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

// The "Телефон" page.
class PhonePage : public PageFrame {
    Q_OBJECT
public:
    explicit PhonePage(QWidget* parent = nullptr);
};
