// SPDX-License-Identifier: GPL-3.0-or-later
// A phone's address book of 5 000 contacts brought in from one vCard file, measured in pairs with
// a baseline of the same run (the median ratio of the pairs against the target):
//   the whole import into an empty table (the file read, the plan made against the tables, every
//   contact written as one step, the category list grown)
//                                      vs the same file read and decoded alone   target <= 3
// The cards are as a phone exports them: vCard 3.0, name, two numbers, often an e-mail, a
// birthday, a category, a note now and then, and a small photo on one card in fifty.
#include "organizer/OrganizerTables.h"
#include "organizer/engine/Exchange.h"
#include "organizer/engine/VCard.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

namespace {

constexpr int kContacts = 5000;

struct Data {
    QTemporaryDir dir;
    QString file;
};

QByteArray smallPhoto()
{
    QImage image(48, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 4, 128));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return jpeg;
}

Data& data()
{
    return MadeOnce<Data>([] {
        auto* d = new Data;
        const QString photo = QString::fromLatin1(smallPhoto().toBase64());
        const QStringList categories = {QStringLiteral("Семья"), QStringLiteral("Друзья"),
                                        QStringLiteral("Работа"), QStringLiteral("Соседи"),
                                        QStringLiteral("Дача")};
        QByteArray cards;
        for (int i = 0; i < kContacts; ++i) {
            cards += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
            cards += VCardLine(QStringLiteral("N"),
                               QStringLiteral("Фамилия%1;Имя%2;Отчество;;").arg(i).arg(i % 97));
            cards += VCardLine(QStringLiteral("FN"),
                               QStringLiteral("Имя%1 Фамилия%2").arg(i % 97).arg(i));
            cards += VCardLine(QStringLiteral("TEL;TYPE=CELL"),
                               QStringLiteral("+7 916 %1").arg(i, 7, 10, QLatin1Char('0')));
            cards += VCardLine(QStringLiteral("TEL;TYPE=HOME,VOICE"),
                               QStringLiteral("+7 495 %1").arg(i, 7, 10, QLatin1Char('0')));
            if (i % 2 == 0)
                cards += VCardLine(QStringLiteral("EMAIL;TYPE=INTERNET,HOME"),
                                   QStringLiteral("person%1@example.ru").arg(i));
            if (i % 3 == 0)
                cards += VCardLine(QStringLiteral("BDAY"),
                                   QStringLiteral("19%1-%2-%3")
                                       .arg(50 + i % 50)
                                       .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                       .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            cards += VCardLine(QStringLiteral("CATEGORIES"), categories.at(i % categories.size()));
            if (i % 5 == 0)
                cards += VCardLine(QStringLiteral("NOTE"),
                                   EscapeVCardText(QStringLiteral("Заметка о контакте %1, "
                                                                  "позвонить после обеда.")
                                                       .arg(i)));
            if (i % 50 == 0)
                cards += VCardLine(QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG"), photo);
            cards += "END:VCARD\r\n";
        }
        d->file = d->dir.filePath(QStringLiteral("contacts.vcf"));
        QFile file(d->file);
        if (!file.open(QIODevice::WriteOnly) || file.write(cards) != cards.size())
            FailRun(QStringLiteral("cannot write %1").arg(d->file));
        return d;
    });
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        FailRun(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

// Each import goes into a data folder of its own, with empty tables.
int g_turn = 0;

ImportTarget freshTarget()
{
    const QString folder = data().dir.filePath(QStringLiteral("turn%1").arg(g_turn++));
    QDir().mkpath(folder + QStringLiteral("/BASE"));
    QDir().mkpath(folder + QStringLiteral("/DICT"));
    ImportTarget target;
    target.tablePath = folder + QStringLiteral("/BASE/contact.dbf");
    target.layout = &ContactTableLayout();
    target.pickListPath = folder + QStringLiteral("/DICT/category.dbf");
    target.pickLayout = &CategoryTableLayout();
    return target;
}

void ImportVsRead(benchmark::State& state)
{
    const QString path = data().file;
    int added = 0;
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs(
            [&] {
                const ImportTarget target = freshTarget();
                return WallSeconds([&] {
                    const ImportPlan plan =
                        PlanImport(ExchangeKind::Contacts, readFile(path), target, QDateTime());
                    ImportOutcome outcome;
                    QString error;
                    if (!CommitImport(plan, true, target, &outcome, &error))
                        FailRun(error);
                    added = int(outcome.addedItems.size());
                });
            },
            [&] {
                return WallSeconds([&] {
                    const VCardFile read = ReadVCards(readFile(path));
                    benchmark::DoNotOptimize(read.cards.size());
                });
            },
            {5, 20.0, 30});
    }
    if (added != kContacts)
        FailRun(QStringLiteral("%1 contacts added, not %2").arg(added).arg(kContacts));
    ReportPairs(state, pairs, 3);
    state.counters["contacts"] = added;
}

} // namespace

BENCHMARK(ImportVsRead)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunBenchmarks<QGuiApplication>(argc, argv);
}
