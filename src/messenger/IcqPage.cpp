// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/IcqPage.h"

IcqPage::IcqPage(QWidget* parent)
    : PageFrame(QStringLiteral("IcqPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarICQ"), PageStatusBar::CentredNumbers);
    addSettingsButton(QStringLiteral("ToolButtonTuneICQ"), QStringLiteral("Настройка ICQ"));
}
