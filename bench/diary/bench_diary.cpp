// SPDX-License-Identifier: GPL-3.0-or-later
// The diary on 100 000 events, each measured against a baseline of the same run:
//   building the reminder list        vs a raw sequential read of the table file   target <= 1.5
//   sorting the list by a column      vs std::sort of the column's keys           target <= 3
//   one find through the whole list   vs a raw sequential read of the table file   target <= 2
#include "organizer/ListCommands.h"
#include "organizer/OrganizerTables.h"
#include "organizer/Reminders.h"
#include "platform/dbf/TableLayer.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using namespace dbf;

namespace {

constexpr int kEvents = 100000;

struct Data {
    QTemporaryDir dir;
    QString path;
};

Data& data()
{
    static Data* made = [] {
        auto* d = new Data;
        d->path = d->dir.filePath(QStringLiteral("event.dbf"));
        DbfTable table;
        OpenTable(table, d->path, QString(), &EventTableLayout(), nullptr);
        table.beginBulkAppend();
        // Ten years of events, most of them past; a few hundred still to come.
        const QDate first(2017, 1, 1);
        for (int i = 0; i < kEvents; ++i) {
            table.append();
            const QDate day = first.addDays(i / 27);
            table.setInteger(QStringLiteral("DATE"),
                             day.year() * 10000 + day.month() * 100 + day.day());
            table.setString(QStringLiteral("TIME"), QStringLiteral("%1:%2")
                                                        .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                                                        .arg(i % 4 * 15, 2, 10, QLatin1Char('0')));
            table.setString(
                QStringLiteral("TEMA"),
                QStringLiteral("Встреча номер %1 по проекту").arg((i * 7919) % kEvents));
            table.setString(QStringLiteral("PROJECT"), QStringLiteral("Дом"));
            table.setString(QStringLiteral("PLACE"), QStringLiteral("Москва, офис"));
            table.setString(QStringLiteral("BEEP"), QStringLiteral("00:15"));
            table.post();
        }
        table.endBulkAppend();
        return d;
    }();
    return *made;
}

double rawRead()
{
    return BestSeconds([] { ReadWholeFile(data().path); });
}

void ReminderListVsRawRead(benchmark::State& state)
{
    DbfTable table;
    OpenTable(table, data().path, QString(), &EventTableLayout(), nullptr);
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0));
    double measured = 0;
    qsizetype entries = 0;
    for (auto _ : state)
        measured = BestSeconds([&] { entries = BuildReminderList(table, now).size(); });
    state.counters["entries"] = double(entries);
    ReportRatio(state, measured, rawRead(), 1.5);
}

void SortVsStdSort(benchmark::State& state)
{
    DbfTable table;
    OpenTable(table, data().path, QString(), &EventTableLayout(), nullptr);
    const QString index = data().dir.filePath(QStringLiteral("event.ntx"));
    double measured = 0;
    for (auto _ : state) {
        measured = BestSeconds(
            [&] {
                // From file order: one press sorts descending, and the list is read anew.
                ListSort sort;
                table.dropIndexes();
                SortList(table, sort, QStringLiteral("TEMA"), 1, index, nullptr);
                benchmark::DoNotOptimize(table.visibleRecords().size());
            },
            5);
    }
    ReportRatio(state, measured, SortFieldValuesSeconds(table, QStringLiteral("TEMA")), 3.0);
}

void FindVsRawRead(benchmark::State& state)
{
    DbfTable table;
    OpenTable(table, data().path, QString(), &EventTableLayout(), nullptr);
    double measured = 0;
    for (auto _ : state) {
        measured = BestSeconds([&] {
            // A word that is nowhere: the search goes through the whole list.
            table.first();
            benchmark::DoNotOptimize(FindInList(table, QStringLiteral("TEMA"),
                                                QStringLiteral("совещание"), FindOptions{}));
        });
    }
    ReportRatio(state, measured, rawRead(), 2.0);
}

} // namespace

BENCHMARK(ReminderListVsRawRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SortVsStdSort)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FindVsRawRead)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
