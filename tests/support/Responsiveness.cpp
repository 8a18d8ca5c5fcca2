// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Responsiveness.h"

#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

Responsiveness ClickPagesWhile(QTabWidget& tabs, int first, int second,
                               const std::function<bool()>& running)
{
    Responsiveness seen;
    QTabBar* bar = tabs.tabBar();
    QElapsedTimer beat;
    while (running()) {
        beat.start();
        const int next = tabs.currentIndex() == first ? second : first;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(next).center());
        seen.allTaken = seen.allTaken && tabs.currentIndex() == next;
        QTest::qWait(20);
        seen.slowest = std::max(seen.slowest, beat.elapsed());
        ++seen.clicks;
    }
    return seen;
}
