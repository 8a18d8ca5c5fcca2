// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/Reminders.h"

#include "platform/clock/Clock.h"
#include "platform/dbf/DbfTable.h"
#include "shell/core/AppState.h"

#include <QTime>

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// Minutes since midnight of an "hh:nn" text; -1 when it is blank or not a time.
int minutesOf(const QString& text)
{
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm"));
    return time.isValid() ? time.hour() * 60 + time.minute() : -1;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

int DayNumber(const QDate& day)
{
    return day.isValid() ? day.year() * 10000 + day.month() * 100 + day.day() : 0;
}

QDate DayOfNumber(qint64 number)
{
    return QDate(int(number / 10000), int(number / 100 % 100), int(number % 100));
}

EventTimes EventTimesOf(const dbf::DbfTable& events)
{
    EventTimes event;
    event.date = DayOfNumber(events.asInteger(QStringLiteral("DATE")));
    event.time = events.asString(QStringLiteral("TIME")).trimmed();
    event.lead = events.asString(QStringLiteral("BEEP")).trimmed();
    event.subject = events.asString(QStringLiteral("TEMA"));
    return event;
}

QString ReminderKey(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyyMMddhhmm"));
}

QString SubjectOf(const QString& entry)
{
    return entry.mid(kReminderKeyLength).trimmed();
}

QString ReminderEntryOf(const EventTimes& event)
{
    const int start = minutesOf(event.time);
    const int lead = minutesOf(event.lead);
    if (!event.date.isValid() || start < 0 || lead < 0)
        return {};
    QDate day = event.date;
    int alarm = start - lead;
    if (alarm < 0) {
        // The lead time is longer than the start time: the reminder falls on the day before.
        alarm += kMinutesPerDay;
        day = day.addDays(-1);
    }
    const QString subject = event.subject.left(kSubjectWidth).leftJustified(kSubjectWidth);
    return day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral("%1%2")
               .arg(alarm / 60, 2, 10, QLatin1Char('0'))
               .arg(alarm % 60, 2, 10, QLatin1Char('0')) +
           subject;
}

QString DueReminderEntry(const EventTimes& event, const QDateTime& now)
{
    if (!event.date.isValid() || event.date < now.date() || isBlank(event.time) ||
        isBlank(event.lead) || event.lead.trimmed() == QStringLiteral("00:00"))
        return {};
    const QString entry = ReminderEntryOf(event);
    if (entry.isEmpty())
        return {};
    // For an event of today a reminder already past is none; the key compares as text.
    if (event.date == now.date() &&
        QStringView(entry).left(kReminderKeyLength) < QStringView(ReminderKey(now)))
        return {};
    return entry;
}

QStringList BuildReminderList(dbf::DbfTable& events, const QDateTime& now)
{
    QStringList list;
    if (!events.isOpen())
        return list;
    const std::uint32_t count = events.recordCount();
    const int date = events.fieldIndex(QStringLiteral("DATE"));
    const int time = events.fieldIndex(QStringLiteral("TIME"));
    const int lead = events.fieldIndex(QStringLiteral("BEEP"));
    const int subject = events.fieldIndex(QStringLiteral("TEMA"));
    const qint64 today = DayNumber(now.date());
    QByteArray record;
    // Read by record number without moving the list, so neither its filter nor its sort order
    // counts.
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (!events.readRecord(recno, &record) || dbf::DbfTable::isDeletedRecord(record))
            continue;
        // Most events are past: the date alone rules them out before anything else is read.
        const qint64 day = events.fieldText(record, date).toLongLong();
        if (day < today)
            continue;
        EventTimes event;
        event.date = DayOfNumber(day);
        event.time = events.fieldText(record, time);
        event.lead = events.fieldText(record, lead);
        event.subject = events.fieldText(record, subject);
        const QString entry = DueReminderEntry(event, now);
        if (!entry.isEmpty())
            list << entry;
    }
    return list;
}

void UpdateReminderList(QStringList& list, const QString& fresh, const QString& before, bool added)
{
    const qsizetype old = before.isEmpty() ? -1 : list.indexOf(before);
    if (fresh.isEmpty()) {
        if (old >= 0)
            list.removeAt(old);
    } else if (added || old < 0) {
        list << fresh;
    } else {
        list[old] = fresh;
    }
}

QStringList TakeDueReminders(QStringList& list, const QDateTime& now)
{
    const QString key = ReminderKey(now);
    QStringList due;
    for (qsizetype i = 0; i < list.size();) {
        if (QStringView(list.at(i)).left(kReminderKeyLength) == key) {
            due << list.takeAt(i);
        } else {
            ++i;
        }
    }
    return due;
}

void AnnounceDueReminders(AppState& state)
{
    const QStringList due = TakeDueReminders(state.ReminderList, Clock::current().now());
    for (const QString& entry : due) {
        // The entry is gone however it is announced, or when it cannot be.
        if (state.SoundSystem == 0) {
            if (state.PlayWarningSound)
                state.PlayWarningSound();
        } else if (state.SoundSystem == 2) {
            if (state.SpeechAvailable && state.SpeechAvailable() && state.Speak)
                state.Speak(SubjectOf(entry));
        }
    }
}
