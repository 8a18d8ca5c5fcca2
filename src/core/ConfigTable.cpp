// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ConfigTable.h"

#include "platform/files/FileUtil.h"
#include "platform/text/TextCodec.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

dbf::FieldDef text(const char* name, int width)
{
    return {QString::fromLatin1(name), 'C', width, 0};
}

dbf::FieldDef number(const char* name, int width)
{
    return {QString::fromLatin1(name), 'N', width, 0};
}

// The table is small: a small read buffer.
constexpr int kSmallBuffer = 4096;
// Wide enough for a wrapped secret of a long password.
constexpr int kSecretWidth = 254;

} // namespace

const dbf::TableLayout& ConfigTableLayout()
{
    static const dbf::TableLayout layout{
        dbf::Level::Dbase7,
        {text("FMAINPWD", 100), text("FPHONEPWD", kSecretWidth), text("CNTCFILTS", 254),
         text("CNTCFILTA", 1), number("CNTCFILTB", 1), text("TASKFILTS", 254),
         number("TASKFILTB", 1), number("MAILCFGNZ", 10), text("ICQUIN", 20),
         text("ICQPWD", kSecretWidth), text("ICQSERVER", 100), text("ICQPORT", 10)},
        kSmallBuffer};
    return layout;
}

namespace ConfigTable {

bool IsSecretField(const QString& field)
{
    return field == QStringLiteral("FPHONEPWD") || field == QStringLiteral("ICQPWD") ||
           field == QStringLiteral("PASSWORDIN") || field == QStringLiteral("PASSWORDOU");
}

bool EnsureExists(AppState& state, QString* error)
{
    if (QFileInfo::exists(state.paths.CfgTable))
        return true;
    QString reason;
    if (!dbf::OpenTable(state.TableCfg, state.paths.CfgTable, state.MainPassword,
                        &ConfigTableLayout(), &reason))
        return fail(error, reason);
    const bool ok = state.TableCfg.append() && state.TableCfg.post();
    reason = state.TableCfg.errorString();
    dbf::CloseTable(state.TableCfg);
    if (!ok)
        return fail(error, reason);
    return true;
}

bool Read(AppState& state, const QString& password, const QStringList& fields,
          QHash<QString, QString>* values, QString* error)
{
    dbf::DbfTable& table = state.TableCfg;
    QString reason;
    if (!dbf::OpenTable(table, state.paths.CfgTable, password, nullptr, &reason))
        return fail(error, reason);
    if (table.recordCount() == 0 || !table.setRecNo(1)) {
        dbf::CloseTable(table);
        return fail(error, QStringLiteral("В таблице %1 нет записи").arg(state.paths.CfgTable));
    }
    for (const QString& field : fields) {
        if (!table.hasField(field)) {
            dbf::CloseTable(table);
            return fail(
                error, QStringLiteral("В таблице %1 нет поля %2").arg(state.paths.CfgTable, field));
        }
        QString value = TrimBlanks(table.asString(field));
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

bool Write(AppState& state, const QList<QPair<QString, QString>>& values, QString* error)
{
    dbf::DbfTable& table = state.TableCfg;
    QString reason;
    if (!dbf::OpenTable(table, state.paths.CfgTable, state.MainPassword, nullptr, &reason))
        return fail(error, reason);
    bool ok = table.recordCount() > 0 ? table.setRecNo(1) && table.edit() : table.append();
    for (const auto& [field, value] : values) {
        if (!ok)
            break;
        QString stored = TrimBlanks(value);
        if (IsSecretField(field) && !state.secrets.wrap(stored, &stored, &reason)) {
            table.cancel();
            dbf::CloseTable(table);
            return fail(error, reason);
        }
        ok = table.setString(field, stored);
    }
    ok = ok && table.post();
    reason = table.errorString();
    if (!ok)
        table.cancel();
    dbf::CloseTable(table);
    if (!ok)
        return fail(error, reason);
    return true;
}

} // namespace ConfigTable

bool ChangeMainPassword(AppState& state, const QString& newPassword,
                        const dbf::RekeyProgress& progress, QString* error)
{
    if (!ConfigTable::EnsureExists(state, error))
        return false;
    QList<dbf::RekeyItem> items;
    for (const ProtectedTable& table : state.protectedTables()) {
        items.append({table.path, table.table});
        if (QFileInfo::exists(table.path))
            continue;
        QString reason;
        const bool ok =
            dbf::OpenTable(*table.table, table.path, state.MainPassword, table.layout, &reason);
        dbf::CloseTable(*table.table);
        if (!ok)
            return fail(error, reason);
    }
    emit state.rekeyStarted();
    for (const dbf::RekeyItem& item : std::as_const(items))
        dbf::CloseTable(*item.table);
    QDir().mkpath(state.paths.TempFolder);
    const QString password = IsBlank(newPassword) ? QString() : TrimBlanks(newPassword);
    const bool changed = dbf::RekeyTables(items, state.MainPassword, password,
                                          state.paths.TempFolder, progress, error);
    if (changed)
        state.MainPassword = password;
    emit state.rekeyFinished(changed);
    return changed;
}
