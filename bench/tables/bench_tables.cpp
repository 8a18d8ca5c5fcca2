// SPDX-License-Identifier: GPL-3.0-or-later
// The table engine on 100 000 events, each measured in pairs with a baseline of the same run (the
// median ratio of the pairs against the target):
//   full scan of every field       vs a raw sequential read of the files     target <= 3
//   the same on a dBase III table  vs the raw read of its two files           target <= 3
//   day filter over the table      vs the raw read of its files               target <= 1.2
//   sort index on TEMA             vs std::sort of the extracted keys         target <= 3
//   re-key (plain -> enciphered)   vs libgcrypt enciphering as many bytes     target <= 4
//   second open of an enciphered table (key cached): absolute, median target < 1 ms
//   delete one record near the start of 50 000 contacts, pack included
//                                  vs a raw rewrite of the table's file bytes target <= 2
//   in-place edit of the indexed TEMA of one record, index open
//                                  vs the same edit without an index         target <= 5
#include "platform/crypto/Gcrypt.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/RawIo.h"
#include "platform/dbf/TableLayer.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gcrypt.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using namespace dbf;

namespace {

constexpr int kEvents = 100000;

const QList<FieldDef> kEventFields = {
    {QStringLiteral("DATE"), 'N', 8, 0},      {QStringLiteral("TIME"), 'C', 5, 0},
    {QStringLiteral("TEMA"), 'C', 80, 0},     {QStringLiteral("PROJECT"), 'C', 40, 0},
    {QStringLiteral("CONTACT"), 'C', 80, 0},  {QStringLiteral("PLACE"), 'C', 80, 0},
    {QStringLiteral("LONG"), 'C', 5, 0},      {QStringLiteral("BEEP"), 'C', 5, 0},
    {QStringLiteral("IMPORTANT"), 'C', 1, 0}, {QStringLiteral("PREPARE"), 'C', 3, 0},
    {QStringLiteral("NOTE"), 'M', 10, 0},
};

struct Data {
    QTemporaryDir dir;
    QString plain;      // event.dbf, plain
    QString enciphered; // the same, enciphered
    QString level3;     // the same, plain, as a dBase III table with its memo file
};

Data& data()
{
    return MadeOnce<Data>([] {
        auto* made = new Data;
        made->plain = made->dir.filePath(QStringLiteral("event.dbf"));
        made->enciphered = made->dir.filePath(QStringLiteral("secret.dbf"));
        made->level3 = made->dir.filePath(QStringLiteral("level3.dbf"));
        for (const QString& path : {made->plain, made->enciphered, made->level3}) {
            const QString password =
                path == made->enciphered ? QStringLiteral("пароль") : QString();
            DbfTable::create(path, path == made->level3 ? Level::Dbase3 : Level::Dbase7,
                             kEventFields, password, nullptr);
            DbfTable table;
            table.open(path, password);
            for (int i = 0; i < kEvents; ++i) {
                table.append();
                table.setInteger(QStringLiteral("DATE"), 20200101 + (i % 2000));
                table.setString(QStringLiteral("TIME"),
                                QStringLiteral("%1:30").arg(i % 24, 2, 10, QLatin1Char('0')));
                table.setString(
                    QStringLiteral("TEMA"),
                    QStringLiteral("Событие номер %1 в списке").arg((i * 7919) % kEvents));
                table.setString(QStringLiteral("PROJECT"), QStringLiteral("Дом"));
                table.setString(QStringLiteral("PLACE"), QStringLiteral("Москва"));
                table.setString(QStringLiteral("BEEP"), QStringLiteral("00:15"));
                if (i % 10 == 0)
                    table.setString(QStringLiteral("NOTE"),
                                    QStringLiteral("Заметка к событию %1").arg(i));
                table.post();
            }
        }
        return made;
    });
}

void fullScan(const QString& path)
{
    DbfTable table;
    table.open(path, QString());
    qsizetype characters = 0;
    const int fields = int(table.fields().size());
    for (bool ok = table.first(); ok; ok = table.next()) {
        for (int i = 0; i < fields; ++i)
            characters += table.asStringView(i).size();
    }
    benchmark::DoNotOptimize(characters);
}

// A full scan of the table against the raw read of its files, in turns.
void FullScanVsRawReadOf(benchmark::State& state, const QString& path)
{
    Pairs pairs;
    for (auto _ : state)
        pairs = TimeInPairs([&] { fullScan(path); }, [&] { ReadTableFiles(path); });
    ReportPairs(state, pairs, 3.0);
}

void FullScanVsRawRead(benchmark::State& state)
{
    FullScanVsRawReadOf(state, data().plain);
}

void FullScanOfLevel3VsRawRead(benchmark::State& state)
{
    FullScanVsRawReadOf(state, data().level3);
}

void DayFilterVsRawRead(benchmark::State& state)
{
    const QString path = data().plain;
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                DbfTable table;
                table.open(path, QString());
                table.setFilterExpression(QStringLiteral("DATE=20201215"));
                table.setFiltered(true);
                int found = 0;
                for (bool ok = table.first(); ok; ok = table.next())
                    found += int(table.asString(2).size() > 0);
                benchmark::DoNotOptimize(found);
            },
            [&] { ReadTableFiles(path); });
    }
    ReportPairs(state, pairs, 1.2);
}

void IndexVsSort(benchmark::State& state)
{
    const QString path = data().plain;
    const QString ntx = data().dir.filePath(QStringLiteral("event.ntx"));
    DbfTable table;
    table.open(path, QString());
    const std::vector<QByteArray> keys = FieldValues(table, QStringLiteral("TEMA"));
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs([&] { table.createIndex(ntx, QStringLiteral("TEMA"), false); },
                            [&] { SortCopy(keys); });
    }
    ReportPairs(state, pairs, 3.0);
}

void RekeyVsCipher(benchmark::State& state)
{
    const QString source = data().plain;
    const QString work = data().dir.filePath(QStringLiteral("rekey.dbf"));
    DbfTable table;
    const qint64 bytes =
        QFile(source).size() + QFile(QStringLiteral("%1.dbt").arg(source.chopped(4))).size();
    EnsureGcrypt();
    std::vector<char> buffer(size_t(bytes), 'x');
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                QFile::remove(work);
                QFile::remove(QStringLiteral("%1.dbt").arg(work.chopped(4)));
                QFile::copy(source, work);
                QFile::copy(QStringLiteral("%1.dbt").arg(source.chopped(4)),
                            QStringLiteral("%1.dbt").arg(work.chopped(4)));
                QString error;
                if (!RekeyTable(work, table, QString(), QStringLiteral("новый"), data().dir.path(),
                                {}, &error))
                    FailRun(QStringLiteral("the re-key failed: %1").arg(error));
            },
            [&] {
                gcry_cipher_hd_t handle = nullptr;
                gcry_cipher_open(&handle, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_CFB, 0);
                const char key[32] = {1, 2, 3};
                gcry_cipher_setkey(handle, key, sizeof key);
                gcry_cipher_encrypt(handle, buffer.data(), buffer.size(), nullptr, 0);
                gcry_cipher_close(handle);
            });
    }
    ReportPairs(state, pairs, 4.0);
}

void SecondOpenOfEncipheredTable(benchmark::State& state)
{
    const QString path = data().enciphered;
    {
        DbfTable first;
        first.open(path, QStringLiteral("пароль"));
    }
    // Nothing to interleave with: the target is an absolute time.
    std::vector<double> runs;
    for (auto _ : state) {
        runs = TimeRuns([&] {
            DbfTable table;
            table.open(path, QStringLiteral("пароль"));
            benchmark::DoNotOptimize(table.isWritable());
        });
    }
    ReportRuns(state, runs, 1.0);
}

} // namespace

BENCHMARK(FullScanVsRawRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FullScanOfLevel3VsRawRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DayFilterVsRawRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexVsSort)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RekeyVsCipher)->Iterations(1)->Unit(benchmark::kMillisecond);
void DeleteWithPackVsRawRewrite(benchmark::State& state)
{
    // Twenty text fields, about as wide as a contact.
    QList<FieldDef> fields;
    for (int i = 0; i < 20; ++i)
        fields.append({QStringLiteral("F%1").arg(i), 'C', i % 2 ? 30 : 50, 0});
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("contact.dbf"));
    const QString work = dir.filePath(QStringLiteral("work.dbf"));
    {
        DbfTable::create(original, Level::Dbase7, fields, QString(), nullptr);
        DbfTable table;
        table.open(original, QString());
        table.beginBulkAppend();
        for (int i = 0; i < 50000; ++i) {
            table.append();
            for (int f = 0; f < 20; f += 3)
                table.setString(QStringLiteral("F%1").arg(f), QStringLiteral("Значение %1").arg(i));
            table.post();
        }
        table.endBulkAppend();
    }
    auto fresh = [&] {
        QFile::remove(work);
        QFile::copy(original, work);
    };
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs(
            [&] {
                fresh();
                const double took = WallSeconds([&] {
                    DbfTable table;
                    table.open(work, QString());
                    table.setRecNo(2);
                    table.deleteRecord();
                    table.pack();
                });
                // A pack that did nothing would make the ratio meaningless.
                DbfTable packed;
                if (!packed.open(work, QString()) || packed.recordCount() != 49999)
                    FailRun(QStringLiteral("the pack did not take: %1").arg(packed.errorString()));
                return took;
            },
            [&] {
                fresh();
                return WallSeconds([&] {
                    // Every byte read and written back in place, in the blocks a pack uses.
                    QFile file(work);
                    file.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
                    const int fd = file.handle();
                    QByteArray block(256 * 1024, Qt::Uninitialized);
                    const qint64 size = file.size();
                    for (qint64 at = 0; at < size; at += block.size()) {
                        const qint64 n = std::min<qint64>(block.size(), size - at);
                        io::preadAll(fd, block.data(), n, at);
                        io::pwriteAll(fd, block.constData(), n, at);
                    }
                });
            });
    }
    ReportPairs(state, pairs, 2.0);
}

void EditOfIndexedFieldVsUnindexed(benchmark::State& state)
{
    // Two copies of the events, one sorted on the field the edits change.
    const QString indexed = data().dir.filePath(QStringLiteral("indexed.dbf"));
    const QString unindexed = data().dir.filePath(QStringLiteral("unindexed.dbf"));
    for (const QString& copy : {indexed, unindexed}) {
        QFile::remove(copy);
        QFile::copy(data().plain, copy);
        QString memo = copy;
        memo.replace(QStringLiteral(".dbf"), QStringLiteral(".dbt"));
        QFile::remove(memo);
        QFile::copy(QString(data().plain).replace(QStringLiteral(".dbf"), QStringLiteral(".dbt")),
                    memo);
    }
    DbfTable sorted;
    DbfTable plain;
    if (!sorted.open(indexed, QString()) || !plain.open(unindexed, QString()) ||
        !sorted.createIndex(data().dir.filePath(QStringLiteral("indexed.ntx")),
                            QStringLiteral("TEMA"), false))
        FailRun(QStringLiteral("the tables cannot be opened: %1").arg(sorted.errorString()));
    // The same run of edits on both: records all over the table, each given a subject that
    // puts it anywhere in the order.
    auto edits = [](DbfTable& table, std::uint32_t seed) {
        return [&table, seed]() mutable {
            for (int i = 0; i < 200; ++i) {
                seed = seed * 1103515245u + 12345u;
                const std::uint32_t recno = 1 + (seed >> 8) % kEvents;
                seed = seed * 1103515245u + 12345u;
                const QString subject =
                    QStringLiteral("Событие номер %1 в списке").arg((seed >> 8) % kEvents);
                if (!table.setRecNo(recno) || !table.edit() ||
                    !table.setString(QStringLiteral("TEMA"), subject) || !table.post())
                    FailRun(QStringLiteral("an edit failed: %1").arg(table.errorString()));
            }
        };
    };
    // Each side goes on through its own run of edits from pair to pair; both runs are the same.
    Pairs pairs;
    for (auto _ : state)
        pairs = TimeInPairs(edits(sorted, 7), edits(plain, 7));
    ReportPairs(state, pairs, 5.0);
}

BENCHMARK(DeleteWithPackVsRawRewrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EditOfIndexedFieldVsUnindexed)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SecondOpenOfEncipheredTable)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
