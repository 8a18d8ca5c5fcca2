// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ConfigTable.h"

#include "core/Background.h"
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

namespace {

// A re-key as it runs: the tables with table objects of its own, so that it needs nothing of
// the shared state wherever it runs.
struct RekeyPlan {
    QList<dbf::RekeyItem> items;
    std::vector<std::unique_ptr<dbf::DbfTable>> tables;
    QString oldPassword;
    QString newPassword;
    QString tempFolder;

    QStringList paths() const
    {
        QStringList all;
        for (const dbf::RekeyItem& item : items)
            all << item.path;
        return all;
    }
    bool run(const dbf::RekeyProgress& progress, QString* error) const
    {
        return dbf::RekeyTables(items, oldPassword, newPassword, tempFolder, progress, error);
    }
};

// Makes the missing tables, announces the re-key and closes the shared table objects.
bool prepareRekey(AppState& state, const QString& newPassword, RekeyPlan* plan, QString* error)
{
    if (!ConfigTable::EnsureExists(state, error))
        return false;
    plan->oldPassword = state.MainPassword;
    plan->newPassword = IsBlank(newPassword) ? QString() : TrimBlanks(newPassword);
    plan->tempFolder = state.paths.TempFolder;
    for (const ProtectedTable& table : state.protectedTables()) {
        if (!QFileInfo::exists(table.path)) {
            QString reason;
            const bool ok =
                dbf::OpenTable(*table.table, table.path, state.MainPassword, table.layout, &reason);
            dbf::CloseTable(*table.table);
            if (!ok)
                return fail(error, reason);
        }
        auto own = std::make_unique<dbf::DbfTable>();
        if (table.layout)
            own->setReadBufferSize(table.layout->readBuffer);
        dbf::RekeyItem item{table.path, own.get(), {}};
        if (table.path == state.paths.CfgTable) {
            // The stored main password goes with the key: whenever the program stops, the next
            // start's password gate finds the one the tables are under.
            item.amend = [password = plan->newPassword](dbf::DbfTable& copy, QString* why) {
                const QString field = QStringLiteral("FMAINPWD");
                if (!copy.hasField(field) || copy.recordCount() == 0)
                    return true;
                if (copy.setRecNo(1) && copy.edit() && copy.setString(field, password) &&
                    copy.post())
                    return true;
                *why = copy.errorString();
                return false;
            };
        }
        plan->items.append(item);
        plan->tables.push_back(std::move(own));
    }
    emit state.rekeyStarted();
    for (const ProtectedTable& table : state.protectedTables())
        dbf::CloseTable(*table.table);
    QDir().mkpath(state.paths.TempFolder);
    return true;
}

void finishRekey(AppState& state, bool changed, const QString& password)
{
    if (changed)
        state.MainPassword = password;
    emit state.rekeyFinished(changed);
}

} // namespace

bool ChangeMainPassword(AppState& state, const QString& newPassword,
                        const dbf::RekeyProgress& progress, QString* error)
{
    RekeyPlan plan;
    if (!prepareRekey(state, newPassword, &plan, error))
        return false;
    bool changed = false;
    {
        const dbf::TableReservation reserved(plan.paths());
        changed = plan.run(progress, error);
    }
    finishRekey(state, changed, plan.newPassword);
    return changed;
}

MainPasswordChange::MainPasswordChange(AppState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
{
    connect(&m_watcher, &QFutureWatcher<RekeyOutcome>::progressValueChanged, this,
            &MainPasswordChange::progress);
    connect(&m_watcher, &QFutureWatcher<RekeyOutcome>::finished, this, &MainPasswordChange::end);
}

MainPasswordChange::~MainPasswordChange() = default;

bool MainPasswordChange::start(const QString& newPassword, QString* error)
{
    if (m_running)
        return fail(error, QStringLiteral("Главный пароль уже меняется"));
    auto plan = std::make_shared<RekeyPlan>();
    if (!prepareRekey(m_state, newPassword, plan.get(), error))
        return false;
    m_reservation = std::make_unique<dbf::TableReservation>(plan->paths());
    m_password = plan->newPassword;
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_running = true;
    m_watcher.setFuture(
        RunInBackground<RekeyOutcome>([plan, cancel = m_cancel](QPromise<RekeyOutcome>& promise) {
            promise.setProgressRange(0, 100);
            const int tables = int(plan->items.size());
            dbf::RekeyProgress progress;
            progress.record = [&](int table, std::uint32_t recno, std::uint32_t count) {
                if (*cancel)
                    return false;
                // Each table an equal part of the whole.
                const double done = table + (count ? double(recno) / count : 1.0);
                promise.setProgressValue(int(done * 100 / tables));
                return true;
            };
            RekeyOutcome outcome;
            outcome.changed = plan->run(progress, &outcome.error);
            promise.addResult(outcome);
        }));
    return true;
}

void MainPasswordChange::cancel()
{
    if (m_cancel)
        *m_cancel = true;
}

void MainPasswordChange::end()
{
    const RekeyOutcome outcome =
        m_watcher.future().resultCount() > 0 ? m_watcher.result() : RekeyOutcome{};
    const bool cancelled = !outcome.changed && m_cancel && *m_cancel;
    m_running = false;
    // The tables are free again before anyone hears that they may be opened.
    m_reservation.reset();
    finishRekey(m_state, outcome.changed, m_password);
    emit finished(outcome.changed, cancelled, outcome.error);
}
