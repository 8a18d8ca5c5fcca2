// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/PageFrame.h"

// The "Контакты" page.
class ContactsPage : public PageFrame {
    Q_OBJECT
public:
    explicit ContactsPage(QWidget* parent = nullptr);
};
