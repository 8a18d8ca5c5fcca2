// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/PadPage.h"

PadPage::PadPage(QWidget* parent)
    : PageFrame(QStringLiteral("PadPage"), parent)
{
    addSettingsButton(QStringLiteral("ToolButton155"), QStringLiteral("Настройка ответа с пульта"));
}
