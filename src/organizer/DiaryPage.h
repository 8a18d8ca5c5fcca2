// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/PageFrame.h"

// The "Ежедневник" page.
class DiaryPage : public PageFrame {
    Q_OBJECT
public:
    explicit DiaryPage(QWidget* parent = nullptr);
};
