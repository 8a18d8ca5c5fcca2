// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/OwnerPage.h"

#include <QProgressBar>
#include <QVBoxLayout>

OwnerPage::OwnerPage(QWidget* parent)
    : PageFrame(QStringLiteral("OwnerPage"), parent)
{
    // Shown across the foot of the page while the tables are re-enciphered.
    auto* gauge = MakeGauge(QStringLiteral("GaugeMain"), this);
    gauge->setMinimumWidth(0);
    gauge->setMaximumWidth(QWIDGETSIZE_MAX);
    content()->addStretch(1);
    content()->addWidget(gauge);
}
