// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock/Clock.h"

namespace {
SystemClock systemClock;
Clock* installedClock = &systemClock;
} // namespace

Clock::~Clock() = default;

Clock& Clock::current()
{
    return *installedClock;
}

Clock* Clock::install(Clock* clock)
{
    Clock* previous = installedClock;
    installedClock = clock ? clock : &systemClock;
    return previous;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

ManualClock::ManualClock(QDateTime start)
    : m_now(start.isValid() ? start : QDateTime(QDate(2026, 1, 1), QTime(12, 0)))
{}
