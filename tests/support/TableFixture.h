// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace dbf {
class DbfTable;
}

// A record as a test writes it: field names with their values (text, or a whole number).
using TestRecord = QList<std::pair<QString, QVariant>>;

// Appends the records to an open table, each stored at once; false when one could not be.
bool AppendRecords(dbf::DbfTable& table, const QList<TestRecord>& records);
