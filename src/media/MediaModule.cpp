// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/MediaModule.h"

#include "media/PlayerPage.h"
#include "media/RadioPage.h"

namespace {

constexpr int kTopPage = 3;

} // namespace

QList<ModulePage> MediaModule::createPages(QWidget* window)
{
    Q_UNUSED(window);
    return {{kTopPage, 0, QStringLiteral("Плайер"), new PlayerPage},
            {kTopPage, 1, QStringLiteral("Радио"), new RadioPage}};
}
