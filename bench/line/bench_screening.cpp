// SPDX-License-Identifier: GPL-3.0-or-later
// The call filter's decision at a call's arrival, for an unknown caller: the contact looked up
// among 50 000 contacts (ContactNumbers over contact.dbf, made once in a temporary folder) and
// CallScreen::decide under 10 000 blocked entries (half exact numbers, half prefixes), in pairs
// in the same run with the same call under the rules of a filter that is off (decide() takes
// the same path with no entries, the contact still looked up). Figures:
// - "ratio": the median of the pairs' ratios, screened over unscreened (target <= 40: the
//   prefixes are compared one by one);
// - "decision_ms": the median time of one screened decision (target 1 ms; a call may wait
//   100 ms before the line must answer or ring);
// - "rebuild_ms": the first decision after the contact list changed, which reads the index of
//   the contacts anew: once a change of the list, not once a call (target 200 ms).
#include "organizer/ContactNumbers.h"
#include "telephony/engine/CallScreening.h"

#include "../BenchContacts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

constexpr int kContacts = 50000;
constexpr int kBlocked = 10000;
// Nobody's number, covered by no entry.
const QString kCaller = QStringLiteral("+7 (812) 555-00-00");

struct Data {
    std::unique_ptr<ContactFolder> contacts;
    ScreeningRules rules;
};

Data& data()
{
    return MadeOnce<Data>([] {
        auto* d = new Data;
        d->contacts.reset(MakeContactFolder(kContacts, [](dbf::DbfTable& table, int i) {
            table.setString(QStringLiteral("SURNAME"), QStringLiteral("Фамилия%1").arg(i));
            table.setString(QStringLiteral("NAME"), QStringLiteral("Имя"));
            table.setString(QStringLiteral("CATEGORY"),
                            i % 2 ? QStringLiteral("Работа") : QStringLiteral("Семья"));
            table.setString(QStringLiteral("PHONEHOME"),
                            QStringLiteral("+7 (495) %1").arg(i, 7, 10, QLatin1Char('0')));
            table.setString(QStringLiteral("MOBILEWORK"),
                            QStringLiteral("8 916 %1").arg(i, 7, 10, QLatin1Char('0')));
        }));

        d->rules.known = KnownCallers::ChosenCategories;
        d->rules.knownCategories = {QStringLiteral("Семья")};
        for (int i = 0; i < kBlocked / 2; ++i) {
            d->rules.blocked << BlockedEntry{
                QStringLiteral("8 (903) %1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("")};
            d->rules.blocked << BlockedEntry{
                QStringLiteral("+7 9%1*").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("")};
        }
        return d;
    });
}

ContactFinder FinderOf(ContactNumbers& numbers)
{
    return [&numbers](const QString& number) -> std::optional<ScreenedContact> {
        if (const std::optional<ContactCard> card = numbers.ContactForNumber(number))
            return ScreenedContact{card->name, card->category};
        return std::nullopt;
    };
}

void Check(const ScreeningVerdict& verdict)
{
    if (verdict.treatment != CallerTreatment::Unknown || !verdict.contactName.isEmpty())
        FailRun(QStringLiteral("the caller is not unknown"));
}

void DecisionVsFilterOff(benchmark::State& state)
{
    ContactNumbers numbers(*data().contacts->app);
    if (QString error; !numbers.rebuild(&error))
        FailRun(error);
    const ContactFinder contacts = FinderOf(numbers);
    CallScreen screened;
    screened.setRules(data().rules);
    CallScreen off;
    off.setRules(ScreeningRules::Off());
    // The filter does what it is measured for.
    if (!screened.blockedBy(QStringLiteral("89030004999")) ||
        !screened.blockedBy(QStringLiteral("+79049991234")) ||
        screened.decide(QStringLiteral("84950000002"), contacts).treatment !=
            CallerTreatment::Known)
        FailRun(QStringLiteral("the rules do not block or let through as built"));
    // One decision is too short for the clock: each side is a hundred of them.
    constexpr int kDecisions = 100;
    const auto decisions = [&](const CallScreen& screen) {
        return WallSeconds([&] {
                   for (int i = 0; i < kDecisions; ++i)
                       Check(screen.decide(kCaller, contacts));
               }) /
               kDecisions;
    };
    Pairs pairs;
    for (auto _ : state)
        pairs = MeasureInPairs([&] { return decisions(screened); }, [&] { return decisions(off); });
    ReportPairs(state, pairs, 40);
    ReportRuns(state, pairs.subject, 1.0, "decision_");
    state.counters["numbers"] = double(numbers.size()); // two a contact
    state.counters["entries"] = double(data().rules.blocked.size());
}

void FirstDecisionAfterAChange(benchmark::State& state)
{
    CallScreen screened;
    screened.setRules(data().rules);
    std::vector<double> runs;
    for (auto _ : state)
        runs = TimeRuns(
            [&] {
                // A new index object reads the table at its first lookup, as one does after
                // the contact list changed.
                ContactNumbers numbers(*data().contacts->app);
                Check(screened.decide(kCaller, FinderOf(numbers)));
            },
            Turns{5, 10.0, 20});
    ReportRuns(state, runs, 200, "rebuild_");
}

} // namespace

BENCHMARK(DecisionVsFilterOff)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FirstDecisionAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
