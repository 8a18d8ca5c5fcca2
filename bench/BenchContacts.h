// SPDX-License-Identifier: GPL-3.0-or-later
// A data folder of its own with a big contact table, for the benchmarks that look contacts up:
// made once in a temporary folder, `fill` setting the fields of each new record.
#pragma once

#include "core/AppState.h"
#include "organizer/OrganizerTables.h"
#include "platform/dbf/TableLayer.h"

#include "BenchSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

struct ContactFolder {
    QTemporaryDir dir;
    std::unique_ptr<AppState> app;
};

inline ContactFolder* MakeContactFolder(int contacts,
                                        const std::function<void(dbf::DbfTable&, int)>& fill)
{
    auto* folder = new ContactFolder;
    const DataPaths paths =
        DataPaths::forFolder(folder->dir.path(), folder->dir.filePath(QStringLiteral("tmp")));
    QDir().mkpath(QFileInfo(paths.ContactTable).path());
    folder->app = std::make_unique<AppState>(paths, folder->dir.filePath(QStringLiteral("key")));
    dbf::DbfTable table;
    if (!dbf::OpenTable(table, paths.ContactTable, QString(), &ContactTableLayout(), nullptr))
        FailRun(QStringLiteral("cannot make the contact table in %1").arg(folder->dir.path()));
    table.beginBulkAppend();
    for (int i = 0; i < contacts; ++i) {
        table.append();
        fill(table, i);
        table.post();
    }
    table.endBulkAppend();
    dbf::CloseTable(table);
    return folder;
}
