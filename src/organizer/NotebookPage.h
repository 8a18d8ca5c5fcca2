// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/PageFrame.h"

// The "Блокнот" page.
class NotebookPage : public PageFrame {
    Q_OBJECT
public:
    explicit NotebookPage(QWidget* parent = nullptr);
};
