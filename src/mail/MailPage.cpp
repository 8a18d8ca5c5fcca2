// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailPage.h"

MailPage::MailPage(QWidget* parent)
    : PageFrame(QStringLiteral("MailPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarEmail"),
                 PageStatusBar::CentredNumbers | PageStatusBar::WithGauge);
    addSettingsButton(QStringLiteral("ToolButtonTuneEmail"), QStringLiteral("Настройка E-Mail"));
}
