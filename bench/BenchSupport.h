// SPDX-License-Identifier: GPL-3.0-or-later
// What every benchmark program shares: the harness that measures a subject against its baseline
// in pairs and reports the median ratio with its spread, the prompter that fails a run on any
// question nobody expected, and the main function.
//
// Counters a benchmark reports (scripts/bench.sh reads them; P is an optional prefix such as
// "round_trip_"):
//   P ratio, P ratio_min, P ratio_max   the median, least and largest ratio of the pairs
//   P target                            the ratio the median must stay under
//   P pairs                             how many pairs were measured
//   P ms, P baseline_ms                 the median of each side (milliseconds of what is measured)
//   P ms, P ms_min, P ms_max, P target_ms, P runs
//                                       an absolute measure: the median of its runs, in ms
//   NAME, NAME_min, NAME_max, NAME_target
//                                       any other measure with a target (e.g. "dropped")
#pragma once

#include "platform/dbf/DbfTable.h"
#include "ui/prompts/Prompter.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QString>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Ending a run that cannot give a figure.

// What runs when the benchmarks end, or when one fails: shared data given up, its temporary
// folders removed. Last registered, first run.
inline std::vector<std::function<void()>>& AtBenchEnd()
{
    static std::vector<std::function<void()>> cleanups;
    return cleanups;
}

inline void RunBenchEndCleanups()
{
    auto& cleanups = AtBenchEnd();
    while (!cleanups.empty()) {
        const std::function<void()> cleanup = std::move(cleanups.back());
        cleanups.pop_back();
        cleanup();
    }
}

// Data a benchmark program makes once and shares between its benchmarks: made at the first use,
// destroyed when the benchmarks end. Call it with a distinct lambda at each place.
template <typename T, typename Make> T& MadeOnce(Make make)
{
    static T* made = [&] {
        T* object = make();
        AtBenchEnd().push_back([object] { delete object; });
        return object;
    }();
    return *made;
}

// Stops the processes this one started (the servers and peers a benchmark talks to), so that a
// failed run leaves none behind: each child by its id, asked to end and then made to.
inline void StopChildProcesses()
{
    const QByteArray self = QByteArray::number(qint64(getpid()));
    std::vector<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1) == self)
            children.push_back(pid);
    }
    // A child that ended is a zombie until reaped: it counts as gone.
    const auto alive = [](pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    };
    for (const pid_t pid : children)
        kill(pid, SIGTERM);
    for (int i = 0; i < 30 && std::any_of(children.begin(), children.end(), alive); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const pid_t pid : children) {
        if (alive(pid))
            kill(pid, SIGKILL);
    }
}

// Ends the program at once with a failure: a benchmark that cannot measure what it says gives no
// figure rather than a wrong one. The reason goes to stderr.
[[noreturn]] inline void FailRun(const QString& why)
{
    std::fprintf(stderr, "Benchmark failed: %s\n", qPrintable(why));
    std::fflush(stderr);
    StopChildProcesses();
    RunBenchEndCleanups();
    std::fflush(stdout);
    std::_Exit(2);
}

// ---------------------------------------------------------------------------------------------
// Questions.

// The prompter of a benchmark run: nobody is there to answer, so a question fails the run (its
// caption and text on stderr) instead of waiting for ever. A benchmark that knows it will be
// asked something says so with an ExpectedQuestion, which answers it as a user would.
class BenchPrompter : public Prompter {
public:
    struct Expected {
        QString caption;
        PromptButton answer;
    };

    static BenchPrompter& instance()
    {
        static BenchPrompter prompter;
        return prompter;
    }
    std::vector<Expected>& expected() { return m_expected; }

    PromptButton message(const MessageRequest& request) override
    {
        for (const Expected& expected : m_expected) {
            if (expected.caption == request.caption)
                return expected.answer;
        }
        unexpected("message", request.caption, request.text);
    }
    std::optional<QString> input(const InputRequest& request) override
    {
        unexpected("input", request.caption, request.label);
    }
    QString openFile(const FileRequest& request) override
    {
        unexpected("open file", request.caption, request.path);
    }
    QStringList openFiles(const FileRequest& request) override
    {
        unexpected("open files", request.caption, request.path);
    }
    QString saveFile(const FileRequest& request) override
    {
        unexpected("save file", request.caption, request.path);
    }
    QString folder(const FileRequest& request) override
    {
        unexpected("folder", request.caption, request.path);
    }
    std::optional<QFont> font(const QFont&, QWidget*) override
    {
        unexpected("font", QString(), QString());
    }
    std::optional<QColor> colour(const QColor&, QWidget*) override
    {
        unexpected("colour", QString(), QString());
    }
    bool print(QPrinter&, QWidget*) override { unexpected("print", QString(), QString()); }
    int execDialog(QDialog& dialog) override;

private:
    [[noreturn]] static void unexpected(const char* kind, const QString& caption,
                                        const QString& text)
    {
        FailRun(QStringLiteral("a question nobody answers (%1) «%2»: %3")
                    .arg(QLatin1String(kind), caption, text));
    }

    std::vector<Expected> m_expected;
};

inline int BenchPrompter::execDialog(QDialog& dialog)
{
    unexpected("dialog", dialog.windowTitle(), dialog.objectName());
}

// While it lives, a message box with this caption is answered with `answer`; any other question
// still fails the run.
class ExpectedQuestion {
public:
    ExpectedQuestion(const QString& caption, PromptButton answer)
    {
        BenchPrompter::instance().expected().push_back({caption, answer});
    }
    ~ExpectedQuestion() { BenchPrompter::instance().expected().pop_back(); }
    ExpectedQuestion(const ExpectedQuestion&) = delete;
    ExpectedQuestion& operator=(const ExpectedQuestion&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Measuring.

// How many times a comparison runs: at least `least` pairs (or runs), more while the next one
// still fits in `seconds`, never more than `most`. A first pair, not counted, warms the files'
// cache and the code up unless `warmUp` is off (for measures long and alike from the first).
struct Turns {
    int least = 5;
    double seconds = 2.0;
    int most = 500;
    bool warmUp = true;
};

// The seconds the work takes on the wall clock.
inline double WallSeconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Calls `turn` as `turns` say: turn(-1) for the warm-up, then turn(0), turn(1), ... Returns how
// many counted turns ran.
inline int RunTurns(const std::function<void(int)>& turn, const Turns& turns)
{
    if (turns.warmUp)
        turn(-1);
    const auto start = std::chrono::steady_clock::now();
    int done = 0;
    while (done < turns.most) {
        if (done >= turns.least) {
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            if (spent.count() + spent.count() / done > turns.seconds)
                break;
        }
        turn(done);
        ++done;
    }
    return done;
}

// The two sides of a comparison, one value of each a pair.
struct Pairs {
    std::vector<double> subject;
    std::vector<double> baseline;

    void add(double measured, double base)
    {
        subject.push_back(measured);
        baseline.push_back(base);
    }
    std::vector<double> ratios() const
    {
        std::vector<double> result;
        for (size_t i = 0; i < subject.size(); ++i) {
            // A baseline that took no time measured nothing.
            if (!(baseline[i] > 0))
                FailRun(QStringLiteral("a baseline measured nothing (%1)").arg(baseline[i]));
            result.push_back(subject[i] / baseline[i]);
        }
        return result;
    }
};

// The subject and its baseline in turns, each pair in the other order from the one before, so
// that a burst of other work on the machine, or what one side leaves in a cache, lands on both
// sides alike. Each function returns its own measure (seconds, CPU seconds, ...).
inline Pairs MeasureInPairs(const std::function<double()>& subject,
                            const std::function<double()>& baseline, const Turns& turns = {})
{
    Pairs pairs;
    RunTurns(
        [&](int turn) {
            double measured = 0;
            double base = 0;
            if (turn % 2 == 0) {
                measured = subject();
                base = baseline();
            } else {
                base = baseline();
                measured = subject();
            }
            if (turn >= 0)
                pairs.add(measured, base);
        },
        turns);
    return pairs;
}

// The same, each side timed on the wall clock.
inline Pairs TimeInPairs(const std::function<void()>& subject,
                         const std::function<void()>& baseline, const Turns& turns = {})
{
    return MeasureInPairs([&] { return WallSeconds(subject); },
                          [&] { return WallSeconds(baseline); }, turns);
}

// Runs of a measure with an absolute target.
inline std::vector<double> MeasureRuns(const std::function<double()>& measure,
                                       const Turns& turns = {})
{
    std::vector<double> values;
    RunTurns(
        [&](int turn) {
            const double value = measure();
            if (turn >= 0)
                values.push_back(value);
        },
        turns);
    return values;
}

inline std::vector<double> TimeRuns(const std::function<void()>& work, const Turns& turns = {})
{
    return MeasureRuns([&] { return WallSeconds(work); }, turns);
}

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    if (values.empty())
        FailRun(QStringLiteral("a measure without a single run"));
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// Reports a comparison: the median of the pairs' ratios with the least and the largest, the
// target for the median, and the median of each side in milliseconds.
inline void ReportPairs(benchmark::State& state, const Pairs& pairs, double target,
                        const std::string& prefix = {})
{
    const Spread ratio = SpreadOf(pairs.ratios());
    state.counters[prefix + "ratio"] = ratio.median;
    state.counters[prefix + "ratio_min"] = ratio.min;
    state.counters[prefix + "ratio_max"] = ratio.max;
    state.counters[prefix + "target"] = target;
    state.counters[prefix + "pairs"] = double(pairs.subject.size());
    state.counters[prefix + "ms"] = SpreadOf(pairs.subject).median * 1000;
    state.counters[prefix + "baseline_ms"] = SpreadOf(pairs.baseline).median * 1000;
}

// Reports runs in seconds against an absolute target in milliseconds for their median.
inline void ReportRuns(benchmark::State& state, const std::vector<double>& seconds, double targetMs,
                       const std::string& prefix = {})
{
    const Spread spread = SpreadOf(seconds);
    state.counters[prefix + "ms"] = spread.median * 1000;
    state.counters[prefix + "ms_min"] = spread.min * 1000;
    state.counters[prefix + "ms_max"] = spread.max * 1000;
    state.counters[prefix + "target_ms"] = targetMs;
    state.counters[prefix + "runs"] = double(seconds.size());
}

// Reports a count that no run may exceed (samples dropped): the worst run against the target,
// with the least and the largest.
inline void ReportWorst(benchmark::State& state, const std::string& name,
                        const std::vector<double>& values, double target)
{
    const Spread spread = SpreadOf(values);
    state.counters[name] = spread.max;
    state.counters[name + "_min"] = spread.min;
    state.counters[name + "_max"] = spread.max;
    state.counters[name + "_target"] = target;
}

// ---------------------------------------------------------------------------------------------
// Baselines.

// Reads the whole file in 32 KB blocks, as plainly as a program can: the baseline of the
// scans.
inline void ReadWholeFile(const QString& path)
{
    QFile file(path);
    // A baseline that read nothing would make any ratio meaningless.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        FailRun(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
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

// The stored values of one field of every record, in file order (the table's indexes dropped):
// what the baseline of sorting a list sorts.
inline std::vector<QByteArray> FieldValues(dbf::DbfTable& table, const QString& field)
{
    table.dropIndexes();
    std::vector<QByteArray> keys;
    for (bool ok = table.first(); ok; ok = table.next())
        keys.push_back(table.asBytes(field));
    return keys;
}

// std::sort over a copy of the values: the baseline of sorting a list.
inline void SortCopy(const std::vector<QByteArray>& keys)
{
    std::vector<QByteArray> copy = keys;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
}

// ---------------------------------------------------------------------------------------------

// The main function of a benchmark program, with a Qt application object of the given kind;
// windows are drawn offscreen unless a platform is chosen. Questions fail the run.
template <typename Application> int RunBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    Prompter* previous = Prompter::install(&BenchPrompter::instance());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RunBenchEndCleanups();
    Prompter::install(previous);
    return 0;
}
