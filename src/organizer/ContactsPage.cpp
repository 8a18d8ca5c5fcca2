// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ContactsPage.h"

ContactsPage::ContactsPage(QWidget* parent)
    : PageFrame(QStringLiteral("ContactsPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarCont"),
                 PageStatusBar::CentredNumbers | PageStatusBar::WithGauge);
}
