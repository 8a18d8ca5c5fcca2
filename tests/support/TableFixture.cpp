// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TableFixture.h"

#include "platform/dbf/DbfTable.h"

// Writes each test record as append, field setters, then post, and stops at the first step that
// fails; records posted before that are not taken back.
bool AppendRecords(dbf::DbfTable& table, const QList<TestRecord>& records)
{
    for (const TestRecord& record : records) {
        if (!table.append())
            return false;
        for (const auto& [field, value] : record) {
            // Only an int goes to setInteger; a qlonglong or a double would be stored as text.
            const bool ok = value.typeId() == QMetaType::Int
                                ? table.setInteger(field, value.toInt())
                                : table.setString(field, value.toString());
            if (!ok)
                return false;
        }
        if (!table.post())
            return false;
    }
    return true;
}
