// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

class QTabWidget;

// How the window answered while long work ran on: a click on a tab every 20 ms or so.
struct Responsiveness {
    int clicks = 0;
    bool allTaken = true; // every click had changed the page when it returned
    qint64 slowest = 0;   // the longest a click and the wait after it took, in ms
};

// Clicks back and forth between two pages of the tabs, as a user would, while `running` says
// the work goes on.
Responsiveness ClickPagesWhile(QTabWidget& tabs, int first, int second,
                               const std::function<bool()>& running);
