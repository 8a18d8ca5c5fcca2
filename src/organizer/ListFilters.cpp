// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListFilters.h"

#include "organizer/Reminders.h"
#include "platform/files/FileUtil.h"

namespace {

// Builds the filters that narrow the contact, task and diary lists, and puts a finished filter in
// force on a table. Each builder starts from an empty filter and appends conditions to its "all"
// list. An archive mode other than the two tested, or a blank text, appends nothing, so a filter
// may stay empty, which ApplyListFilter() takes as no filtering.
void addArchive(dbf::Filter& filter, int archive)
{
    if (archive == int(ArchiveMode::ArchivedOnly))
        filter.all.append({QStringLiteral("ARCHIVE"), dbf::Condition::Kind::NumberEquals, 1, {}});
    else if (archive == int(ArchiveMode::CurrentOnly))
        filter.all.append({QStringLiteral("ARCHIVE"), dbf::Condition::Kind::NumberEquals, 0, {}});
}

void addPrefix(dbf::Filter& filter, const QString& field, const QString& value)
{
    if (!IsBlank(value))
        filter.all.append({field, dbf::Condition::Kind::TextBeginsWith, 0, value});
}

} // namespace

dbf::Filter ContactListFilter(const QString& category, const QString& letter, int archive)
{
    dbf::Filter filter;
    addArchive(filter, archive);
    addPrefix(filter, QStringLiteral("CATEGORY"), category);
    addPrefix(filter, QStringLiteral("SURNAME"), letter);
    return filter;
}

dbf::Filter TaskListFilter(const QString& project, int archive)
{
    dbf::Filter filter;
    addArchive(filter, archive);
    addPrefix(filter, QStringLiteral("PROJECT"), project);
    return filter;
}

dbf::Filter EventDayFilter(const QDate& day)
{
    dbf::Filter filter;
    // An eight-digit day fits a double exactly, so equality holds: 3 May 2024 is compared as
    // 20240503.
    filter.all.append(
        {QStringLiteral("DATE"), dbf::Condition::Kind::NumberEquals, double(DayNumber(day)), {}});
    return filter;
}

bool ApplyListFilter(dbf::DbfTable& table, const dbf::Filter& filter)
{
    // The old filter goes out of force first, so the early return below leaves the whole table in
    // view.
    table.setFiltered(false);
    if (filter.isEmpty())
        return false;
    table.setFilter(filter);
    if (!table.setFiltered(true)) {
        table.setFiltered(false);
        return false;
    }
    return true;
}
