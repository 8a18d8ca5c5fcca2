// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfFilter.h"
#include "platform/dbf/DbfTable.h"

#include <QDate>
#include <QString>

// The archive modes of the contact and task lists.
enum class ArchiveMode { All = 0, ArchivedOnly = 1, CurrentOnly = 2 };

// The contact list's filter: archive state, then the category (a prefix, so longer category
// names that begin with it match too), then the first letter of the surname. The category is a
// value, never text to parse. Blank parts give no condition.
dbf::Filter ContactListFilter(const QString& category, const QString& letter, int archive);

// The task list's filter: archive state, then the project (a prefix).
dbf::Filter TaskListFilter(const QString& project, int archive);

// The diary's filter: the events of one day ("DATE=" and the day as yyyymmdd).
dbf::Filter EventDayFilter(const QDate& day);

// Puts a list filter in force: an empty filter switches filtering off; one that cannot be used
// leaves the list unfiltered, without a message. True when the filter is in force.
bool ApplyListFilter(dbf::DbfTable& table, const dbf::Filter& filter);
