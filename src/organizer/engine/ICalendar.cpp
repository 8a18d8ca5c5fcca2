// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/ICalendar.h"

#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <libical/ical.h>

#include <memory>

namespace {

QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// libical reports errors through its own global state; none of them may end the program.
void keepLibicalErrorsQuiet()
{
    static const bool quiet = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    Q_UNUSED(quiet);
}

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// ---------------------------------------------------------------------------------------------
// The file's shape, checked before libical reads it (libical takes a file cut short for a
// whole one): every BEGIN has its END, and the lines where events and tasks begin.

struct Shape {
    QString error;
    QList<int> eventLines;
    QList<int> taskLines;
};

Shape shapeOf(const QByteArray& text)
{
    Shape shape;
    struct Open {
        QByteArray name;
        int line;
    };
    QList<Open> open;
    int calendars = 0;
    int number = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++number;
        if (raw.startsWith(' ') || raw.startsWith('\t'))
            continue; // a folded line goes on
        const QByteArray line = raw.trimmed().toUpper();
        if (line.isEmpty())
            continue;
        if (open.isEmpty()) {
            if (line != "BEGIN:VCALENDAR") {
                shape.error = QStringLiteral("Строка %1: это не файл iCalendar (ожидалась "
                                             "строка BEGIN:VCALENDAR).")
                                  .arg(number);
                return shape;
            }
            ++calendars;
            open.append({"VCALENDAR", number});
        } else if (line.startsWith("BEGIN:")) {
            const QByteArray name = line.mid(6).trimmed();
            if (open.size() == 1 && name == "VEVENT")
                shape.eventLines << number;
            if (open.size() == 1 && name == "VTODO")
                shape.taskLines << number;
            open.append({name, number});
        } else if (line.startsWith("END:")) {
            const QByteArray name = line.mid(4).trimmed();
            if (name != open.constLast().name) {
                shape.error =
                    QStringLiteral("Строка %1: END:%2 не закрывает BEGIN:%3 из строки "
                                   "%4: файл повреждён.")
                        .arg(number)
                        .arg(QString::fromLatin1(name), QString::fromLatin1(open.constLast().name))
                        .arg(open.constLast().line);
                return shape;
            }
            open.removeLast();
        }
    }
    if (!open.isEmpty())
        shape.error = QStringLiteral("Файл обрывается: у BEGIN:%1 из строки %2 нет конца. "
                                     "Возможно, файл загружен не полностью.")
                          .arg(QString::fromLatin1(open.constLast().name))
                          .arg(open.constLast().line);
    else if (calendars == 0)
        shape.error = QStringLiteral("В файле нет календаря iCalendar.");
    return shape;
}

// ---------------------------------------------------------------------------------------------
// Times.

// The zone a property's times are in: UTC, a VTIMEZONE of the file, a zone the system knows by
// the name, or none (a floating time, the same everywhere).
struct Zone {
    bool utc = false;
    icaltimezone* file = nullptr;
    QTimeZone system;
};

struct Moment {
    QDate date;
    QTime time; // invalid for a whole day
    bool isValid() const { return date.isValid(); }
    bool operator==(const Moment&) const = default;
};

Zone zoneOf(icalproperty* property, const icaltimetype& t, icalcomponent* calendar)
{
    Zone zone;
    if (icaltime_is_utc(t)) {
        zone.utc = true;
        return zone;
    }
    icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* name = tzid ? icalparameter_get_tzid(tzid) : nullptr;
    if (!name || !*name)
        return zone;
    if (calendar)
        zone.file = icalcomponent_get_timezone(calendar, name);
    if (!zone.file) {
        const QByteArray id(name);
        zone.system = QTimeZone(id);
        if (!zone.system.isValid())
            zone.system = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(id));
    }
    return zone;
}

Moment localMoment(const icaltimetype& t, const Zone& zone)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return {};
    const QDate day(t.year, t.month, t.day);
    if (t.is_date)
        return {day, QTime()};
    const QTime time(t.hour, t.minute, t.second);
    if (!day.isValid() || !time.isValid())
        return {};
    QDateTime local;
    if (zone.utc) {
        local = QDateTime(day, time, QTimeZone::utc()).toLocalTime();
    } else if (zone.file) {
        icaltimetype plain = t;
        plain.zone = nullptr;
        local =
            QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(plain, zone.file)));
    } else if (zone.system.isValid()) {
        local = QDateTime(day, time, zone.system).toLocalTime();
    } else {
        local = QDateTime(day, time);
    }
    return {local.date(), QTime(local.time().hour(), local.time().minute())};
}

Moment momentOf(icalproperty* property, icalcomponent* calendar,
                icaltimetype (*get)(const icalproperty*))
{
    if (!property)
        return {};
    const icaltimetype t = get(property);
    return localMoment(t, zoneOf(property, t, calendar));
}

QString hhmm(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

int minutesOf(const QString& text)
{
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm"));
    return time.isValid() ? time.hour() * 60 + time.minute() : -1;
}

qint64 dayNumber(const QDate& day)
{
    return day.year() * 10000 + day.month() * 100 + day.day();
}

// ---------------------------------------------------------------------------------------------
// Properties.

QString textOf(icalproperty* property)
{
    if (!property)
        return {};
    icalvalue* value = icalproperty_get_value(property);
    if (value && icalvalue_isa(value) == ICAL_TEXT_VALUE)
        return QString::fromUtf8(icalvalue_get_text(value)).trimmed();
    char* text = icalproperty_get_value_as_string_r(property);
    const QString result = QString::fromUtf8(text).trimmed();
    icalmemory_free_buffer(text);
    return result;
}

QString textOf(icalcomponent* component, icalproperty_kind kind)
{
    return textOf(icalcomponent_get_first_property(component, kind));
}

QString extraOf(icalcomponent* component, const char* name)
{
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char* x = icalproperty_get_x_name(p);
        if (x && qstricmp(x, name) == 0)
            return textOf(p);
    }
    return {};
}

QStringList categoriesOf(icalcomponent* component)
{
    QStringList categories;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_CATEGORIES_PROPERTY)) {
        for (const QString& category : textOf(p).split(u',')) {
            if (!category.trimmed().isEmpty() && !categories.contains(category.trimmed()))
                categories << category.trimmed();
        }
    }
    return categories;
}

int priorityOf(icalcomponent* component)
{
    icalproperty* p = icalcomponent_get_first_property(component, ICAL_PRIORITY_PROPERTY);
    return p ? ImportanceOfPriority(icalproperty_get_priority(p)) : 0;
}

void appendLine(QString& text, const QString& line)
{
    if (line.isEmpty())
        return;
    if (!text.isEmpty())
        text += u'\n';
    text += line;
}

// ---------------------------------------------------------------------------------------------
// Reading events.

class CalendarReader {
public:
    CalendarReader(ImportPlan& plan, const QDateTime& now)
        : m_plan(plan)
        , m_first(now.date())
        , m_end(now.date().addMonths(12))
    {}

    void readEvent(icalcomponent* event, icalcomponent* calendar, int line);
    void readTask(icalcomponent* task, icalcomponent* calendar, int line);
    // The occurrences changed apart from their series, by UID and the moment they replace.
    void noteOverride(icalcomponent* event, icalcomponent* calendar);

private:
    bool inWindow(const QDate& day) const { return day >= m_first && day < m_end; }
    QList<Moment> occurrences(icalcomponent* event, icalcomponent* calendar, icalproperty* dtstart,
                              bool* capped);
    void skip(int line, const QString& title, const QString& reason)
    {
        ImportItem item;
        item.line = line;
        item.title = title;
        item.status = ImportItem::Status::Skipped;
        item.reason = QStringLiteral("строка %1: %2").arg(line).arg(reason);
        m_plan.items.append(item);
    }

    ImportPlan& m_plan;
    QDate m_first;
    QDate m_end;
    QSet<QString> m_overrides; // "uid|yyyyMMddhhmm"
};

QString overrideKey(const QString& uid, const Moment& moment)
{
    return uid + u'|' + moment.date.toString(QStringLiteral("yyyyMMdd")) +
           (moment.time.isValid() ? moment.time.toString(QStringLiteral("hhmm")) : QString());
}

void CalendarReader::noteOverride(icalcomponent* event, icalcomponent* calendar)
{
    icalproperty* id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    if (!id)
        return;
    const Moment moment = momentOf(id, calendar, icalproperty_get_recurrenceid);
    if (moment.isValid())
        m_overrides.insert(overrideKey(QString::fromUtf8(icalcomponent_get_uid(event)), moment));
}

QList<Moment> CalendarReader::occurrences(icalcomponent* event, icalcomponent* calendar,
                                          icalproperty* dtstart, bool* capped)
{
    constexpr int kMostOccurrences = 1000;
    constexpr int kMostSteps = 500000;
    const icaltimetype start = icalproperty_get_dtstart(dtstart);
    const Zone zone = zoneOf(dtstart, start, calendar);
    const QString uid = QString::fromUtf8(icalcomponent_get_uid(event));

    QList<Moment> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        excluded << momentOf(p, calendar, icalproperty_get_exdate);
    auto isExcluded = [&](const Moment& moment) {
        for (const Moment& out : std::as_const(excluded)) {
            if (out.date == moment.date && (!out.time.isValid() || out.time == moment.time))
                return true;
        }
        return m_overrides.contains(overrideKey(uid, moment));
    };

    QList<Moment> found;
    auto add = [&](const Moment& moment) {
        if (!moment.isValid() || !inWindow(moment.date) || isExcluded(moment) ||
            found.contains(moment))
            return;
        if (found.size() >= kMostOccurrences) {
            *capped = true;
            return;
        }
        found << moment;
    };

    bool anyRule = false;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
        anyRule = true;
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
        if (!it)
            continue;
        // A series begun long ago is taken up a little before the window rather than at its
        // start (which a COUNT forbids: the count runs from the start).
        if (rule.count == 0 && start.year < m_first.year() - 1) {
            icaltimetype from = start;
            from.year = m_first.year() - 1;
            from.month = m_first.month();
            from.day = 1;
            icalrecur_iterator_set_start(it, from);
        }
        int steps = 0;
        for (icaltimetype next = icalrecur_iterator_next(it);
             !icaltime_is_null_time(next) && steps < kMostSteps && !*capped;
             next = icalrecur_iterator_next(it), ++steps) {
            const Moment moment = localMoment(next, zone);
            if (moment.isValid() && moment.date >= m_end)
                break;
            add(moment);
        }
        icalrecur_iterator_free(it);
    }
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        anyRule = true;
        const icaldatetimeperiodtype date = icalproperty_get_rdate(p);
        if (!icaltime_is_null_time(date.time))
            add(localMoment(date.time, zoneOf(p, date.time, calendar)));
    }
    if (anyRule) {
        // RDATE adds to the series, whose first occurrence is DTSTART itself.
        add(localMoment(start, zone));
        std::sort(found.begin(), found.end(), [](const Moment& a, const Moment& b) {
            return a.date != b.date ? a.date < b.date : a.time < b.time;
        });
    }
    return found;
}

void CalendarReader::readEvent(icalcomponent* event, icalcomponent* calendar, int line)
{
    const QString subject = textOf(event, ICAL_SUMMARY_PROPERTY);
    const QString shown = subject.isEmpty() ? s(u"(без темы)") : subject;
    icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    const Moment start = momentOf(dtstart, calendar, icalproperty_get_dtstart);
    if (!start.isValid()) {
        skip(line, shown, s(u"у события нет даты начала (DTSTART)"));
        return;
    }
    icalproperty* status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY);
    if (status && icalproperty_get_status(status) == ICAL_STATUS_CANCELLED) {
        skip(line, shown, s(u"событие отменено"));
        return;
    }

    RecordValues v;
    v.insert(QStringLiteral("TEMA"), subject);
    v.insert(QStringLiteral("PLACE"), textOf(event, ICAL_LOCATION_PROPERTY));
    v.insert(QStringLiteral("CONTACT"), textOf(event, ICAL_CONTACT_PROPERTY));
    QString note = textOf(event, ICAL_DESCRIPTION_PROPERTY);
    const QStringList categories = categoriesOf(event);
    QString project;
    if (!categories.isEmpty()) {
        project = categories.first();
        v.insert(QStringLiteral("PROJECT"), project);
        if (categories.size() > 1)
            appendLine(note, s(u"Категории: ") + categories.mid(1).join(QStringLiteral(", ")));
    }
    const int importance = priorityOf(event);
    v.insert(QStringLiteral("IMPORTANT"), importance > 0 ? QString::number(importance) : QString());
    const QString prepare = extraOf(event, "X-MYDVORLIN-PREPARE");
    v.insert(QStringLiteral("PREPARE"), prepare.isEmpty() ? QStringLiteral("0") : prepare);

    // The duration, when the diary's "hh:nn" holds it.
    const int seconds = icaldurationtype_as_int(icalcomponent_get_duration(event));
    const bool wholeDay = !start.time.isValid();
    if (!wholeDay && seconds > 0 && seconds < 24 * 3600) {
        v.insert(QStringLiteral("LONG"), hhmm(seconds / 60));
    } else if (seconds > 24 * 3600 || (!wholeDay && seconds >= 24 * 3600)) {
        const QDateTime end = QDateTime(start.date, wholeDay ? QTime(0, 0) : start.time)
                                  .addSecs(seconds - (wholeDay ? 24 * 3600 : 0));
        appendLine(note,
                   s(u"Окончание: ") + end.toString(wholeDay ? QStringLiteral("dd.MM.yyyy")
                                                             : QStringLiteral("dd.MM.yyyy hh:mm")));
    }

    // The reminder: the first alarm before the start that the diary's lead time can hold.
    if (!wholeDay) {
        for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
             alarm; alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
            icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
            if (!trigger)
                continue;
            const icaltriggertype when = icalproperty_get_trigger(trigger);
            icalparameter* related =
                icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
            if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
                continue;
            int lead = -1;
            if (!icaltime_is_null_time(when.time)) {
                const Moment at = localMoment(when.time, zoneOf(trigger, when.time, calendar));
                if (at.isValid() && at.time.isValid())
                    lead = int(
                        QDateTime(at.date, at.time).secsTo(QDateTime(start.date, start.time)) / 60);
            } else {
                lead = -icaldurationtype_as_int(when.duration) / 60;
            }
            if (lead > 0 && lead < 24 * 60) {
                v.insert(QStringLiteral("BEEP"), hhmm(lead));
                break;
            }
        }
    }
    if (!note.isEmpty())
        v.insert(QStringLiteral("NOTE"), note);

    auto add = [&](const Moment& at) {
        ImportItem item;
        item.line = line;
        item.values = v;
        item.values.insert(QStringLiteral("DATE"), dayNumber(at.date));
        item.values.insert(QStringLiteral("TIME"), at.time.isValid()
                                                       ? at.time.toString(QStringLiteral("hh:mm"))
                                                       : QString());
        item.pickName = project;
        item.title =
            at.date.toString(QStringLiteral("dd.MM.yyyy")) +
            (at.time.isValid() ? u' ' + at.time.toString(QStringLiteral("hh:mm")) : QString()) +
            u' ' + shown;
        m_plan.items.append(item);
    };

    const bool repeats = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) ||
                         icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
    if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
        // One occurrence of a series, changed apart: it counts where the series does.
        if (!inWindow(start.date))
            return;
        add(start);
        return;
    }
    if (!repeats) {
        add(start);
        return;
    }
    bool capped = false;
    const QList<Moment> all = occurrences(event, calendar, dtstart, &capped);
    if (all.isEmpty()) {
        skip(line, shown, s(u"у повторяющегося события нет повторений в ближайшие 12 месяцев"));
        return;
    }
    for (const Moment& at : all)
        add(at);
    m_plan.notes << QStringLiteral("Строка %1: повторяющееся событие «%2» внесено как %3 %4 на "
                                   "ближайшие 12 месяцев%5.")
                        .arg(line)
                        .arg(shown)
                        .arg(all.size())
                        .arg(PluralRu(all.size(), s(u"событие"), s(u"события"), s(u"событий")))
                        .arg(capped ? s(u" (дальше повторения не вносились)") : QString());
}

void CalendarReader::readTask(icalcomponent* task, icalcomponent* calendar, int line)
{
    const QString subject = textOf(task, ICAL_SUMMARY_PROPERTY);
    RecordValues v;
    v.insert(QStringLiteral("TEMA"), subject);
    const Moment start = momentOf(icalcomponent_get_first_property(task, ICAL_DTSTART_PROPERTY),
                                  calendar, icalproperty_get_dtstart);
    const Moment due = momentOf(icalcomponent_get_first_property(task, ICAL_DUE_PROPERTY), calendar,
                                icalproperty_get_due);
    if (start.isValid())
        v.insert(QStringLiteral("DATEBEG"), start.date);
    if (due.isValid())
        v.insert(QStringLiteral("DATEEND"), due.date);
    const int importance = priorityOf(task);
    v.insert(QStringLiteral("IMPORTANT"), importance > 0 ? QString::number(importance) : QString());
    icalproperty* percent = icalcomponent_get_first_property(task, ICAL_PERCENTCOMPLETE_PROPERTY);
    icalproperty* status = icalcomponent_get_first_property(task, ICAL_STATUS_PROPERTY);
    const bool completed = status && icalproperty_get_status(status) == ICAL_STATUS_COMPLETED;
    int ready = percent ? std::clamp(icalproperty_get_percentcomplete(percent), 0, 100) : 0;
    if (completed && !percent)
        ready = 100;
    v.insert(QStringLiteral("PREPARE"), QString::number(ready));
    v.insert(QStringLiteral("ARCHIVE"), qint64(completed ? 1 : 0));
    QString note = textOf(task, ICAL_DESCRIPTION_PROPERTY);
    const QStringList categories = categoriesOf(task);
    ImportItem item;
    if (!categories.isEmpty()) {
        v.insert(QStringLiteral("PROJECT"), categories.first());
        item.pickName = categories.first();
        if (categories.size() > 1)
            appendLine(note, s(u"Категории: ") + categories.mid(1).join(QStringLiteral(", ")));
    }
    v.insert(QStringLiteral("PERSONA"), textOf(task, ICAL_CONTACT_PROPERTY));
    v.insert(QStringLiteral("FIRMA"), extraOf(task, "X-MYDVORLIN-FIRMA"));
    for (const char* amount : {"PLANTIME", "PLANMONEY", "FAKTTIME", "FAKTMONEY"}) {
        const QString text =
            extraOf(task, QByteArray(QByteArray("X-MYDVORLIN-") + amount).constData());
        bool number = false;
        const double value = text.toDouble(&number);
        if (number)
            v.insert(QString::fromLatin1(amount), value);
    }
    const QString place = textOf(task, ICAL_LOCATION_PROPERTY);
    if (!place.isEmpty())
        appendLine(note, s(u"Место: ") + place);
    if (!note.isEmpty())
        v.insert(QStringLiteral("NOTE"), note);
    item.line = line;
    item.values = v;
    item.title = subject;
    if (subject.isEmpty()) {
        item.status = ImportItem::Status::Skipped;
        item.title = s(u"(без темы)");
        item.reason = QStringLiteral("строка %1: у задачи нет темы (SUMMARY)").arg(line);
    }
    if (icalcomponent_get_first_property(task, ICAL_RRULE_PROPERTY))
        m_plan.notes << QStringLiteral("Строка %1: повторяющаяся задача «%2» внесена один раз.")
                            .arg(line)
                            .arg(item.title);
    m_plan.items.append(item);
}

// ---------------------------------------------------------------------------------------------
// Writing.

icaltimetype utcTime(const QDateTime& moment)
{
    return icaltime_from_timet_with_zone(time_t(moment.toSecsSinceEpoch()), 0,
                                         icaltimezone_get_utc_timezone());
}

icaltimetype wholeDay(const QDate& day)
{
    icaltimetype t = icaltime_null_date();
    t.year = day.year();
    t.month = day.month();
    t.day = day.day();
    return t;
}

void addText(icalcomponent* component, icalproperty* (*make)(const char*), const QString& text)
{
    if (!text.trimmed().isEmpty())
        icalcomponent_add_property(component, make(text.toUtf8().constData()));
}

void addExtra(icalcomponent* component, const char* name, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    icalproperty* p = icalproperty_new_x(text.toUtf8().constData());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(component, p);
}

icalcomponent* newCalendar(const QDateTime& now)
{
    Q_UNUSED(now);
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//MyDvorlin//Organizer//RU"));
    icalcomponent_add_property(calendar, icalproperty_new_calscale("GREGORIAN"));
    return calendar;
}

void addIdentity(icalcomponent* component, const QDateTime& now)
{
    const QByteArray uid =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@mydvorlin";
    icalcomponent_add_property(component, icalproperty_new_uid(uid.constData()));
    icalcomponent_add_property(component, icalproperty_new_dtstamp(utcTime(now)));
}

QByteArray text(icalcomponent* calendar)
{
    char* written = icalcomponent_as_ical_string_r(calendar);
    QByteArray bytes(written);
    icalmemory_free_buffer(written);
    return bytes;
}

QString str(const RecordValues& values, const char* field)
{
    return values.value(QString::fromLatin1(field)).toString().trimmed();
}

} // namespace

int ImportanceOfPriority(int priority)
{
    if (priority <= 0 || priority > 9)
        return 0;
    static const int importance[] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5};
    return importance[priority];
}

int PriorityOfImportance(int importance)
{
    return importance >= 1 && importance <= 5 ? importance * 2 - 1 : 0;
}

ImportPlan ReadCalendarItems(const QByteArray& bytes, ExchangeKind kind, const QDateTime& now)
{
    keepLibicalErrorsQuiet();
    ImportPlan plan;
    plan.kind = kind;
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (text.contains('\0')) {
        plan.error = QStringLiteral("Это не файл iCalendar: в нём двоичные данные.");
        return plan;
    }
    const Shape shape = shapeOf(text);
    if (!shape.error.isEmpty()) {
        plan.error = shape.error;
        return plan;
    }
    Component root(icalparser_parse_string(text.constData()));
    if (!root) {
        plan.error = QStringLiteral("Файл iCalendar не читается.");
        return plan;
    }
    QList<icalcomponent*> calendars;
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars << root.get();
    } else {
        for (icalcomponent* c =
                 icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
             c; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars << c;
    }
    CalendarReader reader(plan, now);
    const icalcomponent_kind wanted =
        kind == ExchangeKind::Tasks ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT;
    const QList<int>& lines = kind == ExchangeKind::Tasks ? shape.taskLines : shape.eventLines;
    int others = 0;
    // The occurrences changed apart first, so that their series leave them out.
    for (icalcomponent* calendar : std::as_const(calendars)) {
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
             c; c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            reader.noteOverride(c, calendar);
    }
    int index = 0;
    for (icalcomponent* calendar : std::as_const(calendars)) {
        others += icalcomponent_count_components(
            calendar, kind == ExchangeKind::Tasks ? ICAL_VEVENT_COMPONENT : ICAL_VTODO_COMPONENT);
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, wanted); c;
             c = icalcomponent_get_next_component(calendar, wanted)) {
            const int line = lines.value(index++);
            if (kind == ExchangeKind::Tasks)
                reader.readTask(c, calendar, line);
            else
                reader.readEvent(c, calendar, line);
            if (plan.items.size() > kMaxImportRecords) {
                plan.items.clear();
                plan.notes.clear();
                plan.error = QStringLiteral("В файле больше %1 записей: разделите его на части.")
                                 .arg(kMaxImportRecords);
                return plan;
            }
        }
    }
    if (others > 0)
        plan.notes << (kind == ExchangeKind::Tasks
                           ? QStringLiteral("В файле ещё %1 %2: их импортируют на странице "
                                            "«Ежедневник».")
                                 .arg(others)
                                 .arg(PluralRu(others, s(u"событие"), s(u"события"), s(u"событий")))
                           : QStringLiteral("В файле ещё %1 %2: их импортируют на странице "
                                            "«Задачи».")
                                 .arg(others)
                                 .arg(PluralRu(others, s(u"задача"), s(u"задачи"), s(u"задач"))));
    if (plan.items.isEmpty() && others == 0)
        plan.error = kind == ExchangeKind::Tasks ? s(u"В файле нет ни одной задачи (VTODO).")
                                                 : s(u"В файле нет ни одного события (VEVENT).");
    return plan;
}

QByteArray EventsCalendar(const QList<RecordValues>& events, const QDateTime& now, int* left)
{
    keepLibicalErrorsQuiet();
    Component calendar(newCalendar(now));
    int without = 0;
    for (const RecordValues& e : events) {
        const qint64 number = e.value(QStringLiteral("DATE")).toLongLong();
        const QDate day(int(number / 10000), int(number / 100 % 100), int(number % 100));
        if (!day.isValid()) {
            ++without;
            continue;
        }
        icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        addIdentity(event, now);
        const int start = minutesOf(str(e, "TIME"));
        if (start >= 0)
            icalcomponent_add_property(event, icalproperty_new_dtstart(utcTime(
                                                  QDateTime(day, QTime(start / 60, start % 60)))));
        else
            icalcomponent_add_property(event, icalproperty_new_dtstart(wholeDay(day)));
        const int length = minutesOf(str(e, "LONG"));
        if (start >= 0 && length > 0)
            icalcomponent_add_property(
                event, icalproperty_new_duration(icaldurationtype_from_int(length * 60)));
        addText(event, icalproperty_new_summary, str(e, "TEMA"));
        addText(event, icalproperty_new_location, str(e, "PLACE"));
        addText(event, icalproperty_new_contact, str(e, "CONTACT"));
        addText(event, icalproperty_new_categories, str(e, "PROJECT"));
        addText(event, icalproperty_new_description, e.value(QStringLiteral("NOTE")).toString());
        const int priority = PriorityOfImportance(str(e, "IMPORTANT").toInt());
        if (priority > 0)
            icalcomponent_add_property(event, icalproperty_new_priority(priority));
        const QString prepare = str(e, "PREPARE");
        if (!prepare.isEmpty() && prepare != u"0")
            addExtra(event, "X-MYDVORLIN-PREPARE", prepare);
        const int lead = minutesOf(str(e, "BEEP"));
        if (start >= 0 && lead > 0) {
            icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            const QString subject = str(e, "TEMA");
            icalcomponent_add_property(
                alarm, icalproperty_new_description(
                           (subject.isEmpty() ? s(u"Напоминание") : subject).toUtf8().constData()));
            icaltriggertype trigger;
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_from_int(-lead * 60);
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
            icalcomponent_add_component(event, alarm);
        }
        icalcomponent_add_component(calendar.get(), event);
    }
    if (left)
        *left = without;
    return text(calendar.get());
}

QByteArray TasksCalendar(const QList<RecordValues>& tasks, const QDateTime& now, int* left)
{
    keepLibicalErrorsQuiet();
    Component calendar(newCalendar(now));
    for (const RecordValues& t : tasks) {
        icalcomponent* task = icalcomponent_new(ICAL_VTODO_COMPONENT);
        addIdentity(task, now);
        addText(task, icalproperty_new_summary, str(t, "TEMA"));
        const QDate start = t.value(QStringLiteral("DATEBEG")).toDate();
        const QDate due = t.value(QStringLiteral("DATEEND")).toDate();
        if (start.isValid())
            icalcomponent_add_property(task, icalproperty_new_dtstart(wholeDay(start)));
        if (due.isValid())
            icalcomponent_add_property(task, icalproperty_new_due(wholeDay(due)));
        const int priority = PriorityOfImportance(str(t, "IMPORTANT").toInt());
        if (priority > 0)
            icalcomponent_add_property(task, icalproperty_new_priority(priority));
        const int ready = std::clamp(str(t, "PREPARE").toInt(), 0, 100);
        icalcomponent_add_property(task, icalproperty_new_percentcomplete(ready));
        const bool archived = t.value(QStringLiteral("ARCHIVE")).toLongLong() == 1;
        icalcomponent_add_property(task,
                                   icalproperty_new_status(archived    ? ICAL_STATUS_COMPLETED
                                                           : ready > 0 ? ICAL_STATUS_INPROCESS
                                                                       : ICAL_STATUS_NEEDSACTION));
        addText(task, icalproperty_new_categories, str(t, "PROJECT"));
        addText(task, icalproperty_new_contact, str(t, "PERSONA"));
        addText(task, icalproperty_new_description, t.value(QStringLiteral("NOTE")).toString());
        addExtra(task, "X-MYDVORLIN-FIRMA", str(t, "FIRMA"));
        for (const char* amount : {"PLANTIME", "PLANMONEY", "FAKTTIME", "FAKTMONEY"}) {
            const QVariant value = t.value(QString::fromLatin1(amount));
            if (value.isValid() && !value.isNull() && value.toDouble() != 0)
                addExtra(task, QByteArray(QByteArray("X-MYDVORLIN-") + amount).constData(),
                         QString::number(value.toDouble(), 'f', 2));
        }
        icalcomponent_add_component(calendar.get(), task);
    }
    if (left)
        *left = 0;
    return text(calendar.get());
}
