// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/core/ConfigTable.h"

#include "platform/files/FileUtil.h"
#include "platform/text/TextCodec.h"
#include "shell/core/TableLayouts.h"

#include <QDir>
#include <QFileInfo>

namespace ConfigTable {

namespace {

// Stores the message if the caller gave somewhere to put it, and returns false in either case, so
// a failing step can report and leave in one statement. A null error pointer is allowed.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

// The comparison is exact and case-sensitive, so these names must stay spelled as in the table
// layouts, PASSWORDOU included. Read unwraps and Write wraps whatever is listed here; a field
// added to the list changes how its value is stored.
bool IsSecretField(const QString& field)
{
    return field == QStringLiteral("FPHONEPWD") || field == QStringLiteral("ICQPWD") ||
           field == QStringLiteral("PASSWORDIN") || field == QStringLiteral("PASSWORDOU");
}

bool EnsureExists(AppState& state, QString* error)
{
    // Only a missing file is created; one that exists is left unopened, whatever it holds.
    if (!QFileInfo::exists(state.paths.CfgTable)) {
        QString reason;
        if (!dbf::OpenTable(state.TableCfg, state.paths.CfgTable, state.MainPassword,
                            &ConfigTableLayout(), &reason))
            return fail(error, reason);
        // Read refuses a table without records, so the new table gets its one blank record here.
        const bool ok = state.TableCfg.append() && state.TableCfg.post();
        // Fetched before the table is closed, so that closing can't replace the message of a
        // failed append or post.
        reason = state.TableCfg.errorString();
        dbf::CloseTable(state.TableCfg);
        if (!ok)
            return fail(error, reason);
    }
    // No record is added here: an empty table stands for having no mail accounts.
    if (!QFileInfo::exists(state.paths.MailCfgTable)) {
        QString reason;
        const bool ok = dbf::OpenTable(state.TableCfg, state.paths.MailCfgTable, state.MainPassword,
                                       &MailConfigTableLayout(), &reason);
        dbf::CloseTable(state.TableCfg);
        if (!ok)
            return fail(error, reason);
    }
    return true;
}

bool Read(AppState& state, const QString& password, const QStringList& fields,
          QHash<QString, QString>* values, QString* error)
{
    // The shared TableCfg object also serves other tables, so every path that gets past the
    // opening closes it before returning.
    dbf::DbfTable& table = state.TableCfg;
    QString reason;
    if (!dbf::OpenTable(table, state.paths.CfgTable, password, nullptr, &reason))
        return fail(error, reason);
    // Record numbers start at 1, and the single configuration record is the first.
    if (table.recordCount() == 0 || !table.setRecNo(1)) {
        dbf::CloseTable(table);
        return fail(error, QStringLiteral("Table %1 has no record").arg(state.paths.CfgTable));
    }
    for (const QString& field : fields) {
        // Values go into the caller's hash one at a time, so a failure here or in unwrapping
        // leaves the earlier fields in it. Use the hash only when the result is true.
        if (!table.hasField(field)) {
            dbf::CloseTable(table);
            return fail(
                error, QStringLiteral("Table %1 has no field %2").arg(state.paths.CfgTable, field));
        }
        QString value = TrimBlanks(table.asString(field));
        // The blanks that pad the field are gone by now, so unwrapping sees just the stored text;
        // value is both its input and its output.
        if (IsSecretField(field) && !state.secrets.unwrap(value, &value, &reason)) {
            dbf::CloseTable(table);
            return fail(error, reason);
        }
        values->insert(field, value);
    }
    dbf::CloseTable(table);
    return true;
}

bool ReadText(AppState& state, const QString& field, QString* value, QString* error)
{
    QHash<QString, QString> values;
    if (!Read(state, state.MainPassword, {field}, &values, error))
        return false;
    *value = values.value(field);
    return true;
}

// Fields that are not passed keep their contents, because the existing record is edited, not
// replaced. All values go into one post, so a failure at any field cancels the whole edit.
bool Write(AppState& state, const QList<QPair<QString, QString>>& values, QString* error)
{
    dbf::DbfTable& table = state.TableCfg;
    QString reason;
    if (!dbf::OpenTable(table, state.paths.CfgTable, state.MainPassword, nullptr, &reason))
        return fail(error, reason);
    // An empty table gets a new record; otherwise record 1 is edited. Either way the table is in
    // an editing state before the first setString.
    bool ok = table.recordCount() > 0 ? table.setRecNo(1) && table.edit() : table.append();
    for (const auto& [field, value] : values) {
        if (!ok)
            break;
        QString stored = TrimBlanks(value);
        // A wrapping failure leaves at once, because its message is in reason and the table's own
        // error text would overwrite it below.
        if (IsSecretField(field) && !state.secrets.wrap(stored, &stored, &reason)) {
            table.cancel();
            dbf::CloseTable(table);
            return fail(error, reason);
        }
        ok = table.setString(field, stored);
    }
    ok = ok && table.post();
    // Taken before cancel and close, which could otherwise change the table's error text.
    reason = table.errorString();
    if (!ok)
        table.cancel();
    dbf::CloseTable(table);
    if (!ok)
        return fail(error, reason);
    return true;
}

bool ReadListFilters(AppState& state, const QString& password, QString* error)
{
    QHash<QString, QString> v;
    if (!Read(state, password,
              {QStringLiteral("CNTCFILTS"), QStringLiteral("CNTCFILTA"),
               QStringLiteral("CNTCFILTB"), QStringLiteral("TASKFILTS"),
               QStringLiteral("TASKFILTB"), QStringLiteral("MAILCFGNZ")},
              &v, error))
        return false;
    // State is touched only after all six fields were read, so a failed read keeps the filters
    // already in force. toInt gives 0 for a blank or non-numeric value.
    state.CntcFilterCategory = v.value(QStringLiteral("CNTCFILTS"));
    state.CntcFilterLetter = v.value(QStringLiteral("CNTCFILTA"));
    state.CntcFilterArchive = v.value(QStringLiteral("CNTCFILTB")).toInt();
    state.TaskFilterProject = v.value(QStringLiteral("TASKFILTS"));
    state.TaskFilterArchive = v.value(QStringLiteral("TASKFILTB")).toInt();
    state.MailCfgPosition = v.value(QStringLiteral("MAILCFGNZ")).toInt();
    return true;
}

bool WriteListFilters(AppState& state, QString* error)
{
    // Numbers travel as text, like every value passed to Write; an archive filter of 1 is sent as
    // "1".
    return Write(state,
                 {{QStringLiteral("CNTCFILTS"), state.CntcFilterCategory},
                  {QStringLiteral("CNTCFILTA"), state.CntcFilterLetter},
                  {QStringLiteral("CNTCFILTB"), QString::number(state.CntcFilterArchive)},
                  {QStringLiteral("TASKFILTS"), state.TaskFilterProject},
                  {QStringLiteral("TASKFILTB"), QString::number(state.TaskFilterArchive)}},
                 error);
}

} // namespace ConfigTable

// Four of the seven entries share TableCfg, so those tables can't be open side by side and have to
// be handled in turn. The order must match the layouts array in ChangeMainPassword.
QList<dbf::RekeyItem> ProtectedTables(AppState& state)
{
    const DataPaths& p = state.paths;
    return {{p.CfgTable, &state.TableCfg},      {p.MailCfgTable, &state.TableCfg},
            {p.ContactTable, &state.TableCntc}, {p.TaskTable, &state.TableTask},
            {p.EventTable, &state.TableEvent},  {p.CategoryTable, &state.TableCfg},
            {p.ProjectTable, &state.TableCfg}};
}

bool ChangeMainPassword(AppState& state, const QString& newPassword,
                        const dbf::RekeyProgress& progress, QString* error)
{
    // Paired with ProtectedTables by index: layouts[i] creates tables.at(i). Adding, removing or
    // moving a table means changing both lists together.
    const dbf::TableLayout* layouts[] = {
        &ConfigTableLayout(), &MailConfigTableLayout(), &ContactTableLayout(), &TaskTableLayout(),
        &EventTableLayout(),  &CategoryTableLayout(),   &ProjectTableLayout()};
    const QList<dbf::RekeyItem> tables = ProtectedTables(state);
    // Comes before the loop because it gives a new configuration table its record; the loop would
    // create that table empty.
    if (!ConfigTable::EnsureExists(state, error))
        return false;
    for (int i = 0; i < tables.size(); ++i) {
        if (QFileInfo::exists(tables.at(i).path))
            continue;
        QString reason;
        // A missing table is created under the old password, since the re-key below opens all
        // seven with that one.
        const bool ok = dbf::OpenTable(*tables.at(i).table, tables.at(i).path, state.MainPassword,
                                       layouts[i], &reason);
        dbf::CloseTable(*tables.at(i).table);
        if (!ok) {
            if (error)
                *error = reason;
            return false;
        }
    }
    // The organizer tables are normally open for the whole run and must be released before their
    // files are re-enciphered. They stay closed even if the re-key then fails.
    for (const dbf::RekeyItem& item : tables)
        dbf::CloseTable(*item.table);
    QDir().mkpath(state.paths.TempFolder);
    // A password of blanks only becomes the empty one; otherwise surrounding blanks are dropped,
    // as " abc " becomes "abc".
    const QString password = IsBlank(newPassword) ? QString() : TrimBlanks(newPassword);
    if (!dbf::RekeyTables(tables, state.MainPassword, password, state.paths.TempFolder, progress,
                          error))
        return false;
    // Changed only after the re-key has succeeded, so on failure the password in force is still
    // the old one.
    state.MainPassword = password;
    return true;
}
