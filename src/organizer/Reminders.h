// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace dbf {
class DbfTable;
}

// Event dates are kept as the number yyyymmdd; 0 for no date.
int DayNumber(const QDate& day);
QDate DayOfNumber(qint64 number);

// What a reminder is made of: an event's date, start time ("hh:nn"), lead time ("hh:nn") and
// subject. A blank date is an invalid QDate.
struct EventTimes {
    QDate date;
    QString time;
    QString lead;
    QString subject;
};

// The times of the current record of the event table.
EventTimes EventTimesOf(const dbf::DbfTable& events);

// A reminder entry is the day it is due (yyyymmdd), the time of day (hhnn) and the subject as
// the table stores it (cut or padded to the field's 80 characters), with nothing between.
// The first twelve characters are its key.
constexpr int kReminderKeyLength = 12;
constexpr int kSubjectWidth = 80;
QString ReminderKey(const QDateTime& moment);
QString SubjectOf(const QString& entry);

// The entry of the reminder of an event by the reminder-time rule alone: the start time minus
// the lead time, on the previous day when the lead time is longer than the start time. Empty
// when the date or a time cannot be read.
QString ReminderEntryOf(const EventTimes& event);

// The entry when the event is due for a reminder at `now`: a date not before today, a start
// time, a lead time other than 00:00, and for today a reminder not already past. Else empty.
QString DueReminderEntry(const EventTimes& event, const QDateTime& now);

// Every due reminder of the table, in file order, whatever the list's filter and order.
QStringList BuildReminderList(dbf::DbfTable& events, const QDateTime& now);

// Brings the list up to date after an event was saved: `fresh` is the stored event's due entry
// (empty when none), `before` the entry of the values it had when the editor opened.
void UpdateReminderList(QStringList& list, const QString& fresh, const QString& before, bool added);

// The same after the current record of the event table was stored, by the clock in force;
// `before` holds the values the record had before the change.
void ReminderFollowsStoredEvent(QStringList& list, const dbf::DbfTable& events,
                                const EventTimes& before, bool added);

// Removes and returns the entries due in the minute of `now`, in list order.
QStringList TakeDueReminders(QStringList& list, const QDateTime& now);

// The event a reminder entry stands for: its record, its date and its start time ("hh:mm").
struct ReminderEvent {
    std::uint32_t record = 0;
    QDate date;
    QString start;
};
// Nothing when no event of the table gives that entry.
std::optional<ReminderEvent> EventOfReminder(dbf::DbfTable& events, const QString& entry);
// The start time of that event; empty when there is none.
QString EventStartOfReminder(dbf::DbfTable& events, const QString& entry);
// The day a reminder entry is due on; invalid when the entry has no date.
QDate DayOfReminder(const QString& entry);

struct OrganizerState;

// The reminder timer's tick: announces and removes the reminders due in the current minute of
// the clock in force, through the notification service. A click on a reminder's notice calls
// `show` with its entry (nothing is called without it).
void AnnounceDueReminders(OrganizerState& state,
                          const std::function<void(const QString& entry)>& show = {});
