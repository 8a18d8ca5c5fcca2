// SPDX-License-Identifier: GPL-3.0-or-later
// The diary on 100 000 events, each measured in pairs with a baseline of the same run (the median
// ratio of the pairs against the target):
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
    return MadeOnce<Data>([] {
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
    });
}

void rawRead()
{
    ReadWholeFile(data().path);
}

void ReminderListVsRawRead(benchmark::State& state)
{
    DbfTable table;
    OpenTable(table, data().path, QString(), &EventTableLayout(), nullptr);
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0));
    qsizetype entries = 0;
    Pairs pairs;
    for (auto _ : state)
        pairs = TimeInPairs([&] { entries = BuildReminderList(table, now).size(); }, rawRead);
    state.counters["entries"] = double(entries);
    ReportPairs(state, pairs, 1.5);
}

void SortVsStdSort(benchmark::State& state)
{
    DbfTable table;
    OpenTable(table, data().path, QString(), &EventTableLayout(), nullptr);
    const QString index = data().dir.filePath(QStringLiteral("event.ntx"));
    const std::vector<QByteArray> keys = FieldValues(table, QStringLiteral("TEMA"));
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                // From file order: one press sorts descending, and the list is read anew.
                ListSort sort;
                table.dropIndexes();
                SortList(table, sort, QStringLiteral("TEMA"), 1, index, nullptr);
                benchmark::DoNotOptimize(table.visibleRecords().size());
            },
            [&] { SortCopy(keys); });
    }
    ReportPairs(state, pairs, 3.0);
}

void FindVsRawRead(benchmark::State& state)
{
    DbfTable table;
    OpenTable(table, data().path, QString(), &EventTableLayout(), nullptr);
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                // A word that is nowhere: the search goes through the whole list.
                table.first();
                benchmark::DoNotOptimize(FindInList(table, QStringLiteral("TEMA"),
                                                    QStringLiteral("совещание"), FindOptions{}));
            },
            rawRead);
    }
    ReportPairs(state, pairs, 2.0);
}

} // namespace

BENCHMARK(ReminderListVsRawRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SortVsStdSort)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FindVsRawRead)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
