// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/DialoguePage.h"

DialoguePage::DialoguePage(QWidget* parent)
    : PageFrame(QStringLiteral("DialoguePage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarUM"), PageStatusBar::Plain);
}
