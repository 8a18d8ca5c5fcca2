// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/PickList.h"

#include "platform/text/TextCodec.h"

#include <algorithm>

namespace {
// Loads, extends and prunes a list of names held in the NAME field of a table. Each operation
// opens a local table object with the stored path, layout and password, and closes it before
// returning. The layout is kept by pointer, so it must outlive the list.
const QString kField = QStringLiteral("NAME");
} // namespace

PickList::PickList(QString path, const dbf::TableLayout& layout, const QString& password)
    : m_path(std::move(path))
    , m_layout(&layout)
    , m_password(password)
{}

bool PickList::load(QStringList* names, QString* error)
{
    // Cleared before opening, so a failed load leaves an empty list, not old names.
    names->clear();
    dbf::DbfTable table;
    if (!dbf::OpenTable(table, m_path, m_password, m_layout, error))
        return false;
    for (bool ok = table.first(); ok; ok = table.next())
        names->append(TrimBlanks(table.asString(kField)));
    dbf::CloseTable(table);
    std::sort(names->begin(), names->end(),
              [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    return true;
}

PickList::AddResult PickList::add(const QString& name, const QStringList& shown, QString* error)
{
    // Compared with the caller's list, not the table, so that list must be current. " Work "
    // counts as a duplicate of "work".
    if (shown.contains(TrimBlanks(name), Qt::CaseInsensitive))
        return AddResult::Duplicate;
    dbf::DbfTable table;
    if (!dbf::OpenTable(table, m_path, m_password, m_layout, error))
        return AddResult::Failed;
    // Each step runs only if the one before succeeded; the name is stored untrimmed.
    const bool ok = table.append() && table.setString(kField, name) && table.post();
    if (!ok && error)
        *error = table.errorString();
    dbf::CloseTable(table);
    return ok ? AddResult::Added : AddResult::Failed;
}

bool PickList::remove(const QString& entry, QString* error)
{
    dbf::DbfTable table;
    if (!dbf::OpenTable(table, m_path, m_password, m_layout, error))
        return false;
    const QString wanted = TrimBlanks(entry);
    // Stays true when no record matches, so removing an absent name succeeds.
    bool ok = true;
    for (bool more = table.first(); more; more = table.next()) {
        if (TrimBlanks(table.asString(kField)) == wanted) {
            // Deleting only marks a record; packing drops it from the file. The scan stops here,
            // as packing shifts the records.
            ok = table.deleteRecord() && table.pack();
            break;
        }
    }
    // The message is read before the table is closed.
    if (!ok && error)
        *error = table.errorString();
    dbf::CloseTable(table);
    return ok;
}
