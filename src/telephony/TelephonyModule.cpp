// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/TelephonyModule.h"

#include "telephony/PhonePage.h"

namespace {

constexpr int kTopPage = 1;

} // namespace

QList<ModulePage> TelephonyModule::createPages(QWidget* window)
{
    Q_UNUSED(window);
    return {{kTopPage, 0, QStringLiteral("Телефон"), new PhonePage}};
}
