// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListExchange.h"

#include "core/AppState.h"
#include "core/Background.h"
#include "organizer/ListPage.h"
#include "organizer/OrganizerState.h"
#include "organizer/OrganizerTables.h"
#include "organizer/TContact.h"
#include "organizer/TImportPreview.h"
#include "organizer/engine/ICalendar.h"
#include "platform/clock/Clock.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/TableLayer.h"
#include "ui/prompts/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>

namespace {

QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

struct Committed {
    bool ok = false;
    QString error;
    ImportOutcome outcome;
};

struct Exported {
    int written = 0;
    int left = 0; // records a file of the kind cannot hold
    QString error;
};

// Reads the records (every one when `records` is empty) and writes the file.
Exported writeExport(ExchangeKind kind, const QString& tablePath, const QString& password,
                     const QList<std::uint32_t>& records, VCardVersion version,
                     const QDateTime& now, const QString& path)
{
    Exported result;
    dbf::DbfTable table;
    if (!table.open(tablePath, password)) {
        result.error = table.errorString();
        return result;
    }
    QList<RecordValues> values;
    auto take = [&] {
        if (!table.isDeleted())
            values << RecordValuesOf(table);
    };
    if (records.isEmpty()) {
        const std::uint32_t count = table.recordCount();
        for (std::uint32_t recno = 1; recno <= count; ++recno) {
            if (table.setRecNo(recno))
                take();
        }
    } else {
        for (const std::uint32_t recno : records) {
            if (table.setRecNo(recno))
                take();
        }
    }
    QByteArray bytes;
    switch (kind) {
    case ExchangeKind::Contacts:
        for (const RecordValues& contact : std::as_const(values))
            bytes += ContactVCard(contact, version);
        result.written = int(values.size());
        break;
    case ExchangeKind::Events:
        bytes = EventsCalendar(values, now, &result.left);
        result.written = int(values.size()) - result.left;
        break;
    case ExchangeKind::Tasks:
        bytes = TasksCalendar(values, now, &result.left);
        result.written = int(values.size()) - result.left;
        break;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        result.error = QStringLiteral("Файл %1 не записывается: %2").arg(path, file.errorString());
    return result;
}

} // namespace

ListExchange::ListExchange(ListPage& page, OrganizerState& state, ExchangeKind kind)
    : QObject(&page)
    , m_page(page)
    , m_state(state)
    , m_kind(kind)
{}

ImportTarget ListExchange::target() const
{
    const DataPaths& paths = m_state.app.paths;
    ImportTarget target;
    target.password = m_state.app.MainPassword;
    switch (m_kind) {
    case ExchangeKind::Contacts:
        target.tablePath = paths.ContactTable;
        target.layout = &ContactTableLayout();
        target.pickListPath = paths.CategoryTable;
        target.pickLayout = &CategoryTableLayout();
        target.photoSide = TContact::PhotoSide(paths.IniFile);
        break;
    case ExchangeKind::Events:
        target.tablePath = paths.EventTable;
        target.layout = &EventTableLayout();
        target.pickListPath = paths.ProjectTable;
        target.pickLayout = &ProjectTableLayout();
        break;
    case ExchangeKind::Tasks:
        target.tablePath = paths.TaskTable;
        target.layout = &TaskTableLayout();
        target.pickListPath = paths.ProjectTable;
        target.pickLayout = &ProjectTableLayout();
        break;
    }
    return target;
}

QString ListExchange::noun() const
{
    switch (m_kind) {
    case ExchangeKind::Contacts:
        return s(u"контактов");
    case ExchangeKind::Events:
        return s(u"событий");
    case ExchangeKind::Tasks:
        return s(u"задач");
    }
    return QString();
}

QString ListExchange::caption() const
{
    return s(u"Импорт ") + noun();
}

void ListExchange::start()
{
    m_busy = true;
    m_page.setEnabled(false);
}

void ListExchange::finish()
{
    m_busy = false;
    m_page.setEnabled(true);
    emit finished();
}

void ListExchange::importFile()
{
    if (m_busy)
        return;
    const QString filter = m_kind == ExchangeKind::Contacts
                               ? s(u"Контакты vCard (*.vcf *.vcard);;Все файлы (*)")
                               : s(u"Календарь iCalendar (*.ics *.ical *.ifb);;Все файлы (*)");
    const QString path =
        Prompter::current().openFile({caption(), QDir::homePath(), filter, &m_page});
    if (!path.isEmpty())
        importPath(path);
}

void ListExchange::importPath(const QString& path)
{
    if (m_busy)
        return;
    const QFileInfo info(path);
    if (!info.isFile()) {
        Prompter::current().inform(QStringLiteral("Файл %1 не найден.").arg(path), caption(),
                                   PromptIcon::Warning, &m_page);
        return;
    }
    if (info.size() > kMaxImportFileBytes) {
        Prompter::current().inform(
            QStringLiteral("Файл %1 слишком велик для импорта: %2 МБ (можно не больше %3 МБ).")
                .arg(info.fileName())
                .arg((info.size() + 1024 * 1024 - 1) / (1024 * 1024))
                .arg(kMaxImportFileBytes / (1024 * 1024)),
            caption(), PromptIcon::Warning, &m_page);
        return;
    }
    start();
    auto* watcher = new QFutureWatcher<ImportPlan>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        showPlan(watcher->result());
    });
    watcher->setFuture(
        RunInBackground<ImportPlan>([kind = m_kind, path, target = target(),
                                     now = Clock::current().now()](QPromise<ImportPlan>& promise) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                ImportPlan failed;
                failed.kind = kind;
                failed.error =
                    QStringLiteral("Файл %1 не читается: %2").arg(path, file.errorString());
                promise.addResult(failed);
                return;
            }
            promise.addResult(PlanImport(kind, file.read(kMaxImportFileBytes + 1), target, now));
        }));
}

void ListExchange::showPlan(const ImportPlan& plan)
{
    if (!plan.error.isEmpty()) {
        Prompter::current().inform(plan.error + s(u"\nНичего не добавлено."), caption(),
                                   PromptIcon::Warning, &m_page);
        finish();
        return;
    }
    TImportPreview preview(plan, caption(), &m_page);
    if (Prompter::current().execDialog(preview) != QDialog::Accepted) {
        finish();
        return;
    }
    commit(plan, preview.skipDuplicates());
}

void ListExchange::commit(const ImportPlan& plan, bool skipDuplicates)
{
    auto* watcher = new QFutureWatcher<Committed>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, plan, skipDuplicates] {
        watcher->deleteLater();
        const Committed done = watcher->result();
        if (!done.ok) {
            Prompter::current().inform(
                QStringLiteral("Импорт не удался, ничего не добавлено.\n%1").arg(done.error),
                caption(), PromptIcon::Error, &m_page);
            finish();
            return;
        }
        // The page is enabled again before it shows its list, so that the list gets the focus
        // it had.
        m_busy = false;
        m_page.setEnabled(true);
        if (!done.outcome.addedItems.isEmpty())
            emit imported(plan, done.outcome);
        Prompter::current().inform(ImportSummary(plan, skipDuplicates, done.outcome), caption(),
                                   PromptIcon::Information, &m_page);
        emit finished();
    });
    watcher->setFuture(RunInBackground<Committed>(
        [plan, skipDuplicates, target = target()](QPromise<Committed>& promise) {
            Committed done;
            done.ok = CommitImport(plan, skipDuplicates, target, &done.outcome, &done.error);
            promise.addResult(done);
        }));
}

void ListExchange::exportAll(VCardVersion version)
{
    exportList({}, version);
}

void ListExchange::exportRecords(const QList<std::uint32_t>& records, VCardVersion version)
{
    // Nothing selected is nothing to export (not the whole list).
    if (!records.isEmpty())
        exportList(records, version);
}

void ListExchange::exportList(const QList<std::uint32_t>& records, VCardVersion version)
{
    if (m_busy)
        return;
    const bool contacts = m_kind == ExchangeKind::Contacts;
    const QString what = s(u"Экспорт ") + noun();
    QString name;
    switch (m_kind) {
    case ExchangeKind::Contacts:
        name = QStringLiteral("contacts.vcf");
        break;
    case ExchangeKind::Events:
        name = QStringLiteral("events.ics");
        break;
    case ExchangeKind::Tasks:
        name = QStringLiteral("tasks.ics");
        break;
    }
    const QString filter =
        contacts ? s(u"Контакты vCard (*.vcf)") : s(u"Календарь iCalendar (*.ics)");
    QString path =
        Prompter::current().saveFile({what, QDir::home().filePath(name), filter, &m_page});
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += contacts ? QStringLiteral(".vcf") : QStringLiteral(".ics");
    start();
    auto* watcher = new QFutureWatcher<Exported>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, what, path] {
        watcher->deleteLater();
        const Exported done = watcher->result();
        QString text;
        if (!done.error.isEmpty()) {
            text = done.error;
        } else {
            text = QStringLiteral("Экспортировано: %1 %2 в файл %3.")
                       .arg(done.written)
                       .arg(RecordsWord(m_kind, done.written), QFileInfo(path).fileName());
            if (done.left > 0)
                text += QStringLiteral("\nБез даты не экспортировано: %1.").arg(done.left);
        }
        Prompter::current().inform(
            text, what, done.error.isEmpty() ? PromptIcon::Information : PromptIcon::Error,
            &m_page);
        finish();
    });
    const DataPaths& paths = m_state.app.paths;
    const QString table = contacts                        ? paths.ContactTable
                          : m_kind == ExchangeKind::Tasks ? paths.TaskTable
                                                          : paths.EventTable;
    watcher->setFuture(RunInBackground<Exported>(
        [kind = m_kind, table, password = m_state.app.MainPassword, records, version,
         now = Clock::current().now(), path](QPromise<Exported>& promise) {
            promise.addResult(writeExport(kind, table, password, records, version, now, path));
        }));
}
