// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/RadioPage.h"

RadioPage::RadioPage(QWidget* parent)
    : PageFrame(QStringLiteral("RadioPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarRadio"), PageStatusBar::Plain);
}
