// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

// The "Радио" page.
class RadioPage : public PageFrame {
    Q_OBJECT
public:
    explicit RadioPage(QWidget* parent = nullptr);
};
