// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxPage.h"

FaxPage::FaxPage(QWidget* parent)
    : PageFrame(QStringLiteral("FaxPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarFax"), PageStatusBar::CentredNumbers);
    addSettingsButton(QStringLiteral("ToolButton141"), QStringLiteral("Настройка факса"));
    addSettingsButton(QStringLiteral("ToolButtonTuneConvert"),
                      QStringLiteral("Настройка конвертера"));
    addSettingsButton(QStringLiteral("ToolButton153"), QStringLiteral("Настройка модема"));
}
