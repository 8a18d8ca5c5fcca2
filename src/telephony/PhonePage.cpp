// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/PhonePage.h"

PhonePage::PhonePage(QWidget* parent)
    : PageFrame(QStringLiteral("PhonePage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarPhone"), PageStatusBar::CentredNumbers);
    m_phoneSettings = addSettingsButton(QStringLiteral("ToolButtonTunePhone"),
                                        QStringLiteral("Настройка автоотвечика"));
    m_modemSettings = addSettingsButton(QStringLiteral("ToolButtonTuneModem"),
                                        QStringLiteral("Настройка модема"));
    addSettingsButton(QStringLiteral("ToolButtonTuneAnswer"),
                      QStringLiteral("Настройка ответов автоотвечика"));
}
