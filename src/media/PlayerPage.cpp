// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/PlayerPage.h"

PlayerPage::PlayerPage(QWidget* parent)
    : PageFrame(QStringLiteral("PlayerPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarPlay"), PageStatusBar::Plain);
}
