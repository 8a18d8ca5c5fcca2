// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/Reminders.h"

#include "core/Services.h"
#include "organizer/OrganizerState.h"
#include "platform/clock/Clock.h"
#include "platform/dbf/DbfTable.h"

#include <QTime>

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// Minutes since midnight of an "hh:nn" text; -1 when it is blank or not a time.
int minutesOf(const QString& text)
{
    const QStringView time = QStringView(text).trimmed();
    auto digit = [&time](int at) {
        const char16_t c = time[at].unicode();
        return c >= u'0' && c <= u'9' ? int(c - u'0') : -100;
    };
    if (time.size() != 5 || time[2] != u':')
        return -1;
    const int hours = digit(0) * 10 + digit(1);
    const int minutes = digit(3) * 10 + digit(4);
    return hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60 ? hours * 60 + minutes : -1;
}

// Two digits of a key, with a leading zero.
void appendTwoDigits(QString& text, int value)
{
    text += QChar(u'0' + value / 10);
    text += QChar(u'0' + value % 10);
}

// A whole number as dBase stores it, right-aligned among blanks; 0 when blank or not one.
qint64 storedNumber(QByteArrayView bytes)
{
    qint64 number = 0;
    for (const char c : bytes) {
        if (c >= '0' && c <= '9')
            number = number * 10 + (c - '0');
        else if (c != ' ' || number != 0)
            return c == ' ' ? number : 0;
    }
    return number;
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
    QString entry;
    entry.reserve(kReminderKeyLength + kSubjectWidth);
    entry += QString::number(DayNumber(day));
    appendTwoDigits(entry, alarm / 60);
    appendTwoDigits(entry, alarm % 60);
    entry += QStringView(event.subject).left(kSubjectWidth);
    return entry.leftJustified(kReminderKeyLength + kSubjectWidth);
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
    const int date = events.fieldIndex(QStringLiteral("DATE"));
    const int time = events.fieldIndex(QStringLiteral("TIME"));
    const int lead = events.fieldIndex(QStringLiteral("BEEP"));
    const int subject = events.fieldIndex(QStringLiteral("TEMA"));
    const qint64 today = DayNumber(now.date());
    // Every record in file order, whatever the list's filter and sort order.
    events.scanRecords([&](std::uint32_t, QByteArrayView record) {
        // Most events are past: their date rules them out before anything else is read.
        const qint64 day = storedNumber(events.fieldBytes(record, date));
        if (day < today || dbf::DbfTable::isDeletedRecord(record))
            return true;
        EventTimes event;
        event.date = DayOfNumber(day);
        event.time = events.fieldText(record, time);
        event.lead = events.fieldText(record, lead);
        event.subject = events.fieldText(record, subject);
        const QString entry = DueReminderEntry(event, now);
        if (!entry.isEmpty())
            list << entry;
        return true;
    });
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

void ReminderFollowsStoredEvent(QStringList& list, const dbf::DbfTable& events,
                                const EventTimes& before, bool added)
{
    UpdateReminderList(list, DueReminderEntry(EventTimesOf(events), Clock::current().now()),
                       ReminderEntryOf(before), added);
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

QDate DayOfReminder(const QString& entry)
{
    return QDate::fromString(entry.left(8), QStringLiteral("yyyyMMdd"));
}

QString EventStartOfReminder(dbf::DbfTable& events, const QString& entry)
{
    const std::optional<ReminderEvent> event = EventOfReminder(events, entry);
    return event ? event->start : QString();
}

std::optional<ReminderEvent> EventOfReminder(dbf::DbfTable& events, const QString& entry)
{
    if (!events.isOpen() || entry.size() < kReminderKeyLength)
        return {};
    const QDate day = DayOfReminder(entry);
    if (!day.isValid())
        return {};
    const int date = events.fieldIndex(QStringLiteral("DATE"));
    const int time = events.fieldIndex(QStringLiteral("TIME"));
    const int lead = events.fieldIndex(QStringLiteral("BEEP"));
    const int subject = events.fieldIndex(QStringLiteral("TEMA"));
    // The event is on the reminder's day, or on the next one when its lead time reaches back
    // over midnight.
    const qint64 first = DayNumber(day);
    const qint64 second = DayNumber(day.addDays(1));
    std::optional<ReminderEvent> found;
    events.scanRecords([&](std::uint32_t recno, QByteArrayView record) {
        const qint64 stored = storedNumber(events.fieldBytes(record, date));
        if ((stored != first && stored != second) || dbf::DbfTable::isDeletedRecord(record))
            return true;
        const EventTimes event{DayOfNumber(stored), events.fieldText(record, time),
                               events.fieldText(record, lead), events.fieldText(record, subject)};
        if (ReminderEntryOf(event) != entry)
            return true;
        found = ReminderEvent{recno, event.date, event.time};
        return false;
    });
    return found;
}

void AnnounceDueReminders(OrganizerState& state,
                          const std::function<void(const QString& entry)>& show)
{
    const QStringList due = TakeDueReminders(state.ReminderList, Clock::current().now());
    // Each entry is gone however it is announced, or when it cannot be.
    NotificationService& notifications = state.services.get<NotificationService>();
    for (const QString& entry : due) {
        std::function<void()> open;
        if (show)
            open = [show, entry] {
                show(entry);
            };
        notifications.AnnounceReminder(
            SubjectOf(entry), EventStartOfReminder(state.TableEvent, entry), std::move(open));
    }
}
