// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/TasksPage.h"

TasksPage::TasksPage(QWidget* parent)
    : PageFrame(QStringLiteral("TasksPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarTask"),
                 PageStatusBar::CentredNumbers | PageStatusBar::WithGauge);
}
