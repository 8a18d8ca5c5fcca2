// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/MessengerModule.h"

#include "messenger/IcqPage.h"

namespace {

constexpr int kTopPage = 1;

} // namespace

QList<ModulePage> MessengerModule::createPages(QWidget* window)
{
    Q_UNUSED(window);
    return {{kTopPage, 4, QStringLiteral("ICQ"), new IcqPage}};
}
