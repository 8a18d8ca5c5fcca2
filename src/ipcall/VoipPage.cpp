// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/VoipPage.h"

VoipPage::VoipPage(QWidget* parent)
    : PageFrame(QStringLiteral("VoipPage"), parent)
{
    addSettingsButton(QStringLiteral("ToolButtonTuneVoIP"), QStringLiteral("Настройка VoIP"));
}
