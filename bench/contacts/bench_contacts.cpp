// SPDX-License-Identifier: GPL-3.0-or-later
// The caller's name from 50 000 contacts, measured in pairs with a baseline of the same run (the
// median ratio of the pairs against the target):
//   one lookup of a number            vs one linear scan of the table for it    target <= 0.01
//                                                    (and the median lookup under 1 ms, "lookup_")
//   reading the index after an edit   vs one linear scan of the table           target <= 3
#include "core/AppState.h"
#include "organizer/ContactNumbers.h"
#include "organizer/OrganizerTables.h"
#include "platform/dbf/TableLayer.h"
#include "platform/text/PhoneNumbers.h"

#include "../BenchContacts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace dbf;

namespace {

constexpr int kContacts = 50000;

QString NumberOf(int i)
{
    return QStringLiteral("+7 (495) %1-%2-%3")
        .arg(100 + i / 10000, 3, 10, QLatin1Char('0'))
        .arg(i / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(i % 100, 2, 10, QLatin1Char('0'));
}

ContactFolder& data()
{
    return MadeOnce<ContactFolder>([] {
        return MakeContactFolder(kContacts, [](DbfTable& table, int i) {
            table.setString(QStringLiteral("SURNAME"), QStringLiteral("Фамилия%1").arg(i));
            table.setString(QStringLiteral("NAME"), QStringLiteral("Имя"));
            table.setString(QStringLiteral("PHONEHOME"), NumberOf(i));
            table.setString(QStringLiteral("MOBILEWORK"),
                            QStringLiteral("8 916 %1").arg(i, 7, 10, QLatin1Char('0')));
        });
    });
}

// What a lookup would cost without the index: every record read and its numbers compared.
bool ScanFor(const QString& number)
{
    const QString wanted = PhoneNumberKey(number);
    DbfTable table;
    OpenTable(table, data().app->paths.ContactTable, QString(), nullptr, nullptr);
    QList<int> fields;
    for (const QString& field : ContactNumbers::NumberFields())
        fields << table.fieldIndex(field);
    bool found = false;
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t recno = 1; recno <= count && !found; ++recno) {
        table.setRecNo(recno);
        for (int field : std::as_const(fields))
            found = found || PhoneNumberKey(table.asStringView(field)) == wanted;
    }
    CloseTable(table);
    return found;
}

void LookupVsScan(benchmark::State& state)
{
    ContactNumbers numbers(*data().app);
    numbers.rebuild();
    // The last contact: the scan reads the whole table for it.
    const QString calling = QStringLiteral("8 495 %1").arg(NumberOf(kContacts - 1).mid(9));
    // One lookup is too short for the clock: each subject is a thousand of them.
    constexpr int kLookups = 1000;
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs(
            [&] {
                return WallSeconds([&] {
                           for (int i = 0; i < kLookups; ++i)
                               benchmark::DoNotOptimize(numbers.ContactNameForNumber(calling));
                       }) /
                       kLookups;
            },
            [&] { return WallSeconds([&] { benchmark::DoNotOptimize(ScanFor(calling)); }); });
    }
    ReportPairs(state, pairs, 0.01);
    ReportRuns(state, pairs.subject, 1.0, "lookup_");
    state.counters["found"] = numbers.ContactNameForNumber(calling).has_value() ? 1 : 0;
}

void RebuildVsScan(benchmark::State& state)
{
    ContactNumbers numbers(*data().app);
    Pairs pairs;
    for (auto _ : state)
        pairs = TimeInPairs([&] { numbers.rebuild(); },
                            [&] { benchmark::DoNotOptimize(ScanFor(QStringLiteral("0"))); });
    ReportPairs(state, pairs, 3);
    state.counters["entries"] = double(numbers.size());
}

} // namespace

BENCHMARK(LookupVsScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RebuildVsScan)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
