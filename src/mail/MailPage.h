// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

// The "E-Mail" page.
class MailPage : public PageFrame {
    Q_OBJECT
public:
    explicit MailPage(QWidget* parent = nullptr);
};
