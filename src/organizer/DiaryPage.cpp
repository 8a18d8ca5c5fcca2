// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/DiaryPage.h"

DiaryPage::DiaryPage(QWidget* parent)
    : PageFrame(QStringLiteral("DiaryPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarEvent"),
                 PageStatusBar::CentredNumbers | PageStatusBar::WithGauge);
    addSettingsButton(QStringLiteral("ToolButtonTuneEvent"),
                      QStringLiteral("Настройка оповещения"));
}
