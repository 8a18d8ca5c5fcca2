// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

class QToolButton;

// The "Телефон" page.
class PhonePage : public PageFrame {
    Q_OBJECT
public:
    explicit PhonePage(QWidget* parent = nullptr);

    QToolButton* phoneSettingsButton() const { return m_phoneSettings; }
    QToolButton* modemSettingsButton() const { return m_modemSettings; }

private:
    QToolButton* m_phoneSettings = nullptr;
    QToolButton* m_modemSettings = nullptr;
};
