// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/clock/Clock.h"

// A hand-set clock in force for its lifetime: the clock that was in force comes back when it
// goes, also when a check failed and the test function returned early.
class TestClock : public ManualClock {
public:
    explicit TestClock(const QDateTime& start)
        : ManualClock(start)
        , m_previous(Clock::install(this))
    {}
    ~TestClock() override { Clock::install(m_previous); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

private:
    Clock* m_previous;
};
