// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/PhonePage.h"

PhonePage::PhonePage(QWidget* parent)
    : PageFrame(QStringLiteral("PhonePage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarPhone"), PageStatusBar::CentredNumbers);
    addSettingsButton(QStringLiteral("ToolButtonTunePhone"),
                      QStringLiteral("Настройка автоотвечика"));
    addSettingsButton(QStringLiteral("ToolButtonTuneModem"), QStringLiteral("Настройка модема"));
    addSettingsButton(QStringLiteral("ToolButtonTuneAnswer"),
                      QStringLiteral("Настройка ответов автоотвечика"));
}
