// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>

// Where the program learns the current date and time: reminders, file names and time stamps ask
// the clock in force, which tests replace with one they set by hand.
class Clock {
public:
    virtual ~Clock();
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    // The clock in force (the system clock unless one was installed).
    static Clock& current();
    // Installs a clock and returns the one that was in force; nullptr restores the system clock.
    static Clock* install(Clock* clock);
};

class SystemClock : public Clock {
public:
    QDateTime now() const override;
};

// A clock that stands still until told otherwise.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = {});
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};
