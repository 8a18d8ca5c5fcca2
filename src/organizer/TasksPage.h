// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/PageFrame.h"

// The "Задачи" page.
class TasksPage : public PageFrame {
    Q_OBJECT
public:
    explicit TasksPage(QWidget* parent = nullptr);
};
