// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace dbf {

// The layout a table object creates its file with when the file is missing.
struct TableLayout {
    Level level = Level::Dbase7;
    QList<FieldDef> fields;
    int readBuffer = 4096;
};

// Opens the table object on the file, first creating the file from the layout when it does not
// exist (a missing file without a layout is an error). A blank password opens the table plain;
// otherwise the password is its key. The table is then on its first record, with no index and
// no filter. A table held by a re-key (below) is not opened: the table object is left as it
// was and the reason says why.
bool OpenTable(DbfTable& table, const QString& path, const QString& password,
               const TableLayout* layout, QString* error);

// Closes the table object when it is open; closing a closed one does nothing.
void CloseTable(DbfTable& table);

// The path of a table's memo file.
QString MemoPathFor(const QString& tablePath);

struct RekeyItem {
    QString path;
    DbfTable* table = nullptr; // the table object used for it; closed afterwards
    // What must go over together with the new key, done in the finished copy (open under the
    // new key) before it takes the original's place; false with the reason fails the re-key.
    std::function<bool(DbfTable& copy, QString* error)> amend;
};

struct RekeyProgress {
    // Called before each record is copied: the table (index into the items), the record and
    // the table's record count. Returning false stops the re-key as a failure.
    std::function<bool(int table, std::uint32_t recno, std::uint32_t count)> record;
    // Called between records so that the window stays responsive.
    std::function<void()> yield;
};

// Re-enciphers the tables under a new password (a blank one makes them plain) as one step:
// every table is copied under the new key into the temporary folder first (record by record in
// file order, deleted records too, memo text and pictures kept, as dBase 7 tables), and the
// originals are replaced only when every copy has succeeded, each by a rename in its own
// folder. Any failure leaves every table as it was, readable under the old password, removes
// the copies and returns false with the reason.
bool RekeyTables(const QList<RekeyItem>& items, const QString& oldPassword,
                 const QString& newPassword, const QString& tempFolder,
                 const RekeyProgress& progress, QString* error);

// While it lives, the tables at these paths belong to a re-key running elsewhere (on a worker
// thread): OpenTable refuses them, so that nothing reads a table that is being replaced or
// writes into one whose copy has already been made. Held on the thread that opens tables.
class TableReservation {
public:
    explicit TableReservation(const QStringList& paths);
    ~TableReservation();
    TableReservation(const TableReservation&) = delete;
    TableReservation& operator=(const TableReservation&) = delete;

private:
    QStringList m_paths;
};
bool IsTableReserved(const QString& path);

// One table on its own.
bool RekeyTable(const QString& path, DbfTable& table, const QString& oldPassword,
                const QString& newPassword, const QString& tempFolder,
                const RekeyProgress& progress, QString* error);

} // namespace dbf
