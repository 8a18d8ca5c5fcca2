// SPDX-License-Identifier: GPL-3.0-or-later
// The companion on a question table of 20 000 rows: one question matched against every row,
// in pairs with a raw scan of the table's WORDS field in the same run. Target: median ratio <= 2.
#include "companion/DialogueEngine.h"
#include "platform/dbf/TableLayer.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace dbf;

namespace {

constexpr int kRows = 20000;

void MatchVsRawScan(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ping.dbf"));
    DbfTable ping;
    OpenTable(ping, path, QString(), &DialogueTableLayout(), nullptr);
    ping.beginBulkAppend();
    const QStringList vocabulary = {
        QStringLiteral("КАК"),     QStringLiteral("ДЕЛА"),   QStringLiteral("ДОБАВИТЬ"),
        QStringLiteral("КОНТАКТ"), QStringLiteral("ЗАДАЧУ"), QStringLiteral("ПАРОЛЬ"),
        QStringLiteral("ПОЧТА"),   QStringLiteral("ФАКС"),   QStringLiteral("ВРЕМЯ"),
        QStringLiteral("СЕГОДНЯ"), QStringLiteral("ПУЛЬТ"),  QStringLiteral("РАДИО")};
    for (int i = 0; i < kRows; ++i) {
        QStringList words;
        for (int w = 0; w < 6; ++w)
            words << vocabulary.at((i * 7 + w * 5) % vocabulary.size()) + QString::number(i % 97);
        ping.append();
        ping.setInteger(QStringLiteral("ID"), i + 1);
        ping.setString(QStringLiteral("WORDS"), words.join(u' '));
        ping.post();
    }
    ping.endBulkAppend();
    DbfTable pong;
    OpenTable(pong, dir.filePath(QStringLiteral("pong.dbf")), QString(), &DialogueTableLayout(),
              nullptr);
    DialogueEngine engine;
    engine.load(ping, pong, nullptr);

    const int words = ping.fieldIndex(QStringLiteral("WORDS"));
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                benchmark::DoNotOptimize(engine.answer(
                    QStringLiteral("как добавить контакт5 сегодня"), [](int) { return 0; }));
            },
            [&] {
                qsizetype bytes = 0;
                ping.scanRecords([&](std::uint32_t, QByteArrayView record) {
                    bytes += ping.fieldBytes(record, words).size();
                    return true;
                });
                benchmark::DoNotOptimize(bytes);
            });
    }
    ReportPairs(state, pairs, 2.0);
}

} // namespace

BENCHMARK(MatchVsRawScan)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
