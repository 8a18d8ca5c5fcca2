// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfTable.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>

#include <QString>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// The fastest of several runs, in seconds: the least disturbed by the rest of the machine.
inline double BestSeconds(const std::function<void()>& work, int repeats = 9)
{
    double fastest = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, took.count());
    }
    return fastest;
}

// The fastest runs of a measure and of its baseline, taken in turns so that both meet the
// machine in the same state: on a shared machine a burst of other work would otherwise land on
// one of them only.
struct MeasureAndBaseline {
    double measured = 1e9;
    double baseline = 1e9;
};
inline MeasureAndBaseline BestSecondsInTurns(const std::function<void()>& work,
                                             const std::function<void()>& baseline,
                                             int repeats = 15)
{
    MeasureAndBaseline best;
    for (int i = 0; i < repeats; ++i) {
        best.measured = std::min(best.measured, BestSeconds(work, 1));
        best.baseline = std::min(best.baseline, BestSeconds(baseline, 1));
    }
    return best;
}

// Reports a measure against its baseline of the same run, beside the target for the ratio.
inline void ReportRatio(benchmark::State& state, double measured, double baseline, double target)
{
    state.counters["ratio"] = measured / baseline;
    state.counters["target"] = target;
    state.counters["ms"] = measured * 1000;
    state.counters["baseline_ms"] = baseline * 1000;
}

// Reads the whole file in 32 KB blocks, as plainly as a program can: the baseline of the
// scans.
inline void ReadWholeFile(const QString& path)
{
    QFile file(path);
    // A baseline that read nothing would make any ratio meaningless.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "Cannot read %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        std::exit(1);
    }
    std::vector<char> buffer(32768);
    qint64 total = 0;
    qint64 got = 0;
    while ((got = file.read(buffer.data(), qint64(buffer.size()))) > 0)
        total += got;
    benchmark::DoNotOptimize(total);
}

// Reads a table's files as plainly as ReadWholeFile: the records and, where there is one, the
// memo file, which a scan reading every field reads too.
inline void ReadTableFiles(const QString& path)
{
    ReadWholeFile(path);
    const QString memo = path.chopped(4) + QStringLiteral(".dbt");
    if (QFile::exists(memo))
        ReadWholeFile(memo);
}

// The seconds std::sort takes over the stored values of one field of every record: the
// baseline of sorting a list. The table is left in file order.
inline double SortFieldValuesSeconds(dbf::DbfTable& table, const QString& field)
{
    table.dropIndexes();
    std::vector<QByteArray> keys;
    for (bool ok = table.first(); ok; ok = table.next())
        keys.push_back(table.asBytes(field));
    return BestSeconds([&] {
        std::vector<QByteArray> copy = keys;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    });
}

// The main function of a benchmark program, with a Qt application object of the given kind;
// windows are drawn offscreen unless a platform is chosen.
template <typename Application> int RunBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
