// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/TableLayer.h"

#include "platform/files/FileUtil.h"
#include "platform/text/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace dbf {

namespace {

// Opens table files for the rest of the program and moves a group of tables to a new password
// together. RekeyTables takes a list of Copy records through four passes, copyTable, stage, backUp
// and replace, and each pass finishes for the whole list before the next begins. A Copy notes the
// files made so far, so one rollback serves a failure in any pass. OpenTable first consults a
// process-wide map of reserved paths, filled by TableReservation objects, while the re-key opens
// its sources through the inner openTable, which skips that check.
bool fail(QString* error, const QString& message)
{
    // The caller may pass no place for the reason. The constant false lets a failing step report
    // and return in one statement.
    if (error)
        *error = message;
    return false;
}

// The tables held by re-keys, by their full path, with how many reservations hold each.
struct Reservations {
    std::mutex mutex;
    // Read and changed only under the mutex; an entry exists only while its count is above zero.
    QHash<QString, int> held;
};

Reservations& reservations()
{
    // Built on first use, which the language makes safe even when two threads arrive together.
    static Reservations all;
    return all;
}

QString reservedName(const QString& path)
{
    // Works on the text of the path, so the file need not exist: "data/../t.dbf" and "t.dbf" give
    // one key. Reserving and asking must both go through here, or the keys would not match.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool openTable(DbfTable& table, const QString& path, const QString& password,
               const TableLayout* layout, QString* error)
{
    // The object is closed before anything can fail, so a failed open never leaves it on its
    // previous file.
    CloseTable(table);
    if (!QFileInfo::exists(path)) {
        if (!layout || layout->fields.isEmpty())
            return fail(error, QStringLiteral("Таблицы %1 нет").arg(path));
        QString reason;
        if (!DbfTable::create(path, layout->level, layout->fields, password, &reason))
            return fail(error, reason);
    }
    if (layout)
        table.setReadBufferSize(layout->readBuffer);
    if (!table.open(path, IsBlank(password) ? QString() : TrimBlanks(password)))
        return fail(error, table.errorString());
    return true;
}

// The files of one table: the table itself and, when it has one, its memo file.
QStringList tableFiles(const QString& path)
{
    // The table's path is listed unchecked, the memo's only when the file is there.
    QStringList files{path};
    const QString memo = MemoPathFor(path);
    if (QFileInfo::exists(memo))
        files << memo;
    return files;
}

void removeFiles(const QStringList& files)
{
    // Results are ignored: a name in the list may already have been moved away, and that is no
    // error here.
    for (const QString& file : files)
        QFile::remove(file);
}

// Each list grows only after its step has succeeded for a file, so the rollback can work from the
// lists whichever step failed.
struct Copy {
    QString original;    // the table's path
    QString temporary;   // the copy in the temporary folder
    QStringList staged;  // the copy's files beside the original, not yet in place
    QStringList backups; // hard links to the original files while they are replaced
    QStringList replaced;
};

// Copies one table under the new key into a new file in the temporary folder.
bool copyTable(const RekeyItem& item, int index, const QString& oldPassword,
               const QString& newPassword, const QString& tempFolder, const RekeyProgress& progress,
               Copy* copy, QString* error)
{
    DbfTable& source = *item.table;
    QString reason;
    // The re-key's own reservation does not keep it out.
    if (!openTable(source, item.path, oldPassword, nullptr, &reason))
        return fail(error, reason);
    // An open can succeed and still leave the table not writable. The re-key treats that as a key
    // other than the old password's and stops before any copy exists.
    if (!source.isWritable()) {
        CloseTable(source);
        return fail(error,
                    QStringLiteral("Таблица %1 зашифрована не действующим паролем").arg(item.path));
    }
    QList<FieldDef> fields;
    for (const Field& field : source.fields())
        fields << field;

    // Both paths are noted before the file is created, so that a half-made copy can still be found
    // and removed by the rollback.
    copy->original = item.path;
    copy->temporary = UniqueTempName(WithTrailingSlash(tempFolder) + QStringLiteral("temp.dbf"));
    if (!DbfTable::create(copy->temporary, Level::Dbase7, fields, newPassword, &reason)) {
        CloseTable(source);
        return fail(error, reason);
    }
    DbfTable target;
    if (!target.open(copy->temporary, newPassword)) {
        CloseTable(source);
        return fail(error, target.errorString());
    }

    // Every record in file order, those marked as deleted too, so that record numbers stay.
    const std::uint32_t count = source.recordCount();
    target.beginBulkAppend();
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (progress.record && !progress.record(index, recno, count)) {
            CloseTable(source);
            return fail(error, QStringLiteral("Перешифрование %1 прервано").arg(item.path));
        }
        if (progress.yield)
            progress.yield();
        // The chain stops at its first failing step. The deletion mark comes after post(), when
        // the new record is already stored.
        const bool ok = source.setRecNo(recno) && target.append() && source.copyRecordTo(target) &&
                        target.post() && (!source.isDeleted() || target.deleteRecord());
        if (!ok) {
            const QString why =
                !source.errorString().isEmpty() ? source.errorString() : target.errorString();
            CloseTable(source);
            return fail(error, why);
        }
    }
    // The amendment runs only after the bulk append has ended well, while the copy is still open;
    // its own reason then takes the place of the table's.
    bool finished = target.endBulkAppend();
    QString why = target.errorString();
    if (finished && item.amend)
        finished = item.amend(target, &why);
    // Both tables are closed before the later passes move and rename their files.
    target.close();
    CloseTable(source);
    if (!finished)
        return fail(error, why);
    return true;
}

// Puts the copy's files beside the original under a name of their own.
bool stage(Copy* copy, QString* error)
{
    // For "orders.dbf" the copy's files become "orders.new.dbf" and "orders.new.dbt". Being in the
    // original's folder, they can later take its place by a plain rename, which does not work
    // across file systems.
    const QFileInfo original(copy->original);
    const QString base = original.path() + u'/' + original.completeBaseName();
    const QStringList from = tableFiles(copy->temporary);
    for (const QString& file : from) {
        const QString target = base + QStringLiteral(".new.") + QFileInfo(file).suffix();
        if (!MoveFile(file, target, error))
            return false;
        copy->staged << target;
    }
    return true;
}

// Keeps a second name for each original file, so that it can be put back.
bool backUp(Copy* copy, QString* error)
{
    for (const QString& file : tableFiles(copy->original)) {
        const QString backup = file + QStringLiteral(".old");
        // A leftover backup has to go first: neither link() nor QFile::copy writes over an
        // existing name.
        QFile::remove(backup);
        // A hard link costs no copying and keeps the old contents alive once the original name is
        // renamed over. Where the file system refuses links, a real copy serves instead.
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(backup).constData()) !=
                0 &&
            !QFile::copy(file, backup))
            return fail(error, QStringLiteral("Не удаётся сохранить копию %1").arg(file));
        copy->backups << backup;
    }
    return true;
}

// Renames the staged files over the originals (the memo file first, then the table).
bool replace(Copy* copy, QString* error)
{
    QStringList staged = copy->staged;
    std::sort(staged.begin(), staged.end(), [](const QString& a, const QString& b) {
        return a.endsWith(QStringLiteral(".dbt")) && !b.endsWith(QStringLiteral(".dbt"));
    });
    const QFileInfo original(copy->original);
    const QString base = original.path() + u'/' + original.completeBaseName();
    for (const QString& file : staged) {
        // The suffix of "orders.new.dbf" is "dbf", so the target is again "orders.dbf"; rename()
        // puts the new file there in one step, with no moment when the name is missing.
        const QString target = base + u'.' + QFileInfo(file).suffix();
        if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) !=
            0)
            return fail(error, QStringLiteral("Cannot move file %1").arg(file));
        copy->replaced << target;
    }
    return true;
}

void restore(const Copy& copy)
{
    // Also right for files not yet replaced: when both names are links to the same file, rename()
    // does nothing, and the backup name is left for giveUp to remove.
    for (const QString& backup : copy.backups) {
        const QString file = backup.chopped(4); // without ".old"
        ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(file).constData());
    }
}

} // namespace

bool OpenTable(DbfTable& table, const QString& path, const QString& password,
               const TableLayout* layout, QString* error)
{
    // Asked before the object is touched, since the inner openTable begins by closing it.
    if (IsTableReserved(path))
        return fail(
            error, QStringLiteral("Таблица %1 недоступна, пока меняется главный пароль").arg(path));
    return openTable(table, path, password, layout, error);
}

TableReservation::TableReservation(const QStringList& paths)
{
    Reservations& all = reservations();
    std::lock_guard guard(all.mutex);
    for (const QString& path : paths) {
        m_paths << reservedName(path);
        // Counted, not just marked: with two reservations on one path the count is 2, and the
        // table stays refused until both are gone.
        ++all.held[m_paths.last()];
    }
}

TableReservation::~TableReservation()
{
    Reservations& all = reservations();
    std::lock_guard guard(all.mutex);
    for (const QString& path : std::as_const(m_paths)) {
        auto held = all.held.find(path);
        if (held != all.held.end() && --held.value() <= 0)
            all.held.erase(held);
    }
}

bool IsTableReserved(const QString& path)
{
    Reservations& all = reservations();
    std::lock_guard guard(all.mutex);
    return !all.held.isEmpty() && all.held.contains(reservedName(path));
}

void CloseTable(DbfTable& table)
{
    if (table.isOpen())
        table.close();
}

QString MemoPathFor(const QString& tablePath)
{
    // Only the last suffix is replaced: "data/a.b.dbf" gives "data/a.b.dbt".
    const QFileInfo info(tablePath);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dbt");
}

bool RekeyTables(const QList<RekeyItem>& items, const QString& oldPassword,
                 const QString& newPassword, const QString& tempFolder,
                 const RekeyProgress& progress, QString* error)
{
    QList<Copy> copies;
    // Usable after any pass, because the lists of passes not reached are empty. Originals are put
    // back before the backups are deleted; in the other order there would be nothing to restore
    // from.
    auto giveUp = [&](const QString& reason) {
        for (const Copy& copy : copies) {
            restore(copy);
            removeFiles(tableFiles(copy.temporary));
            removeFiles(copy.staged);
            removeFiles(copy.backups);
        }
        return fail(error, reason);
    };

    QString reason;
    for (int i = 0; i < items.size(); ++i) {
        Copy copy;
        const bool ok = copyTable(items.at(i), i, oldPassword, newPassword, tempFolder, progress,
                                  &copy, &reason);
        // Added before the result is looked at, so that the failed table's own temporary file is
        // cleaned up too.
        copies << copy;
        if (!ok)
            return giveUp(reason);
    }
    // By reference, here and below: the passes must fill the lists of the very elements that
    // giveUp walks.
    for (Copy& copy : copies) {
        if (!stage(&copy, &reason))
            return giveUp(reason);
    }
    for (Copy& copy : copies) {
        if (!backUp(&copy, &reason))
            return giveUp(reason);
    }
    // The first pass that changes the originals; by now every table has its staged files and its
    // backups.
    for (Copy& copy : copies) {
        if (!replace(&copy, &reason))
            return giveUp(reason);
    }
    // Past this point nothing can be rolled back, so the backups go only after the last table is
    // replaced.
    for (const Copy& copy : copies)
        removeFiles(copy.backups);
    return true;
}

bool RekeyTable(const QString& path, DbfTable& table, const QString& oldPassword,
                const QString& newPassword, const QString& tempFolder,
                const RekeyProgress& progress, QString* error)
{
    return RekeyTables({{path, &table, {}}}, oldPassword, newPassword, tempFolder, progress, error);
}

} // namespace dbf
