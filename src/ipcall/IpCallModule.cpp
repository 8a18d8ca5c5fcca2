// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/IpCallModule.h"

#include "ipcall/VoipPage.h"

namespace {

constexpr int kTopPage = 1;

} // namespace

QList<ModulePage> IpCallModule::createPages(QWidget* window)
{
    Q_UNUSED(window);
    return {{kTopPage, 3, QStringLiteral("VoIP"), new VoipPage}};
}
