// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/engine/Exchange.h"

#include <QDateTime>

// The diary's events and the tasks as iCalendar (RFC 5545), through libical.
//
// An event (VEVENT) gives its date and start time, converted to local time (from UTC or from
// its time zone, the file's VTIMEZONE or the system's zone of that name), DTEND or DURATION as
// its duration, SUMMARY, LOCATION, DESCRIPTION, CATEGORIES (the first one the project),
// PRIORITY as the importance, CONTACT, and a VALARM with a trigger before the start as the lead
// time of its reminder. The diary holds single events: one that repeats (RRULE, RDATE, less
// EXDATE and the occurrences changed apart) comes in as its occurrences over the next twelve
// months. A task (VTODO) gives SUMMARY, DTSTART, DUE, PRIORITY, PERCENT-COMPLETE, STATUS
// COMPLETED as the archive mark, CATEGORIES as its project and DESCRIPTION as its notes.
//
// What the program keeps beyond the standard (an event's readiness, a task's organisation and
// amounts) is written as X-MYDVORLIN- properties, which other programs leave alone.

// The events (kind Events) or tasks (Tasks) of a file; the other kind is counted in the notes.
// `now` is where the twelve months of repeating events begin.
ImportPlan ReadCalendarItems(const QByteArray& bytes, ExchangeKind kind, const QDateTime& now);

// One calendar of the events or of the tasks (every value of each record), in UTF-8, with times
// in UTC. Records without what a calendar needs (an event without a date) are left out and
// counted in *left.
QByteArray EventsCalendar(const QList<RecordValues>& events, const QDateTime& now, int* left);
QByteArray TasksCalendar(const QList<RecordValues>& tasks, const QDateTime& now, int* left);

// The importance 1 to 5 of an iCalendar PRIORITY (1 the highest, 9 the lowest; 0 none gives 0)
// and back; the one way after the other gives the importance again.
int ImportanceOfPriority(int priority);
int PriorityOfImportance(int importance);
