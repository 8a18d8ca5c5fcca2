// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxModule.h"

#include "fax/FaxPage.h"

namespace {

constexpr int kTopPage = 1;

} // namespace

QList<ModulePage> FaxModule::createPages(QWidget* window)
{
    Q_UNUSED(window);
    return {{kTopPage, 1, QStringLiteral("Факс"), new FaxPage}};
}
