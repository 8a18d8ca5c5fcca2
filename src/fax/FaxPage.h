// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

// The "Факс" page.
class FaxPage : public PageFrame {
    Q_OBJECT
public:
    explicit FaxPage(QWidget* parent = nullptr);
};
