// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

class QLabel;
class QToolButton;

// The "Телефон" page.
class PhonePage : public PageFrame {
    Q_OBJECT
public:
    explicit PhonePage(QWidget* parent = nullptr);

    QToolButton* phoneSettingsButton() const { return m_phoneSettings; }
    QToolButton* modemSettingsButton() const { return m_modemSettings; }
    QLabel* lineStateLabel() const { return m_lineState; }

    // How the line stands, at the right of the status bar.
    void showLineState(const QString& state);

private:
    QToolButton* m_phoneSettings = nullptr;
    QToolButton* m_modemSettings = nullptr;
    QLabel* m_lineState = nullptr;
};
