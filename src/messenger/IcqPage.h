// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

// The "ICQ" page.
class IcqPage : public PageFrame {
    Q_OBJECT
public:
    explicit IcqPage(QWidget* parent = nullptr);
};
