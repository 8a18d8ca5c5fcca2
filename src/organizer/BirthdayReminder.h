// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>

struct OrganizerState;

// The morning announcement of the contacts' birthdays: once a day, at the first tick of the
// reminder timer from the time the reminder settings give (when they say so at all), the day's
// birthdays are told through the birthday service. The day told is kept in the settings file
// ([CONTACTS] BIRTHDAYSTOLD), so that a second start on the same day does not tell them again.
class BirthdayReminder {
public:
    explicit BirthdayReminder(OrganizerState& state);

    // The reminder timer's tick, by the clock in force.
    void tick();

private:
    OrganizerState& m_state;
    QDate m_looked; // the day already looked at in this run
};
