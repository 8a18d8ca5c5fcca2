// SPDX-License-Identifier: GPL-3.0-or-later
// The contact list on 50 000 contacts: choosing a category and a letter and painting the first
// screen of the grid, in pairs with a raw read of the table's files in the same run.
// Target: median ratio <= 1.5. Scrolling one screen down reads only the rows that come into view
// ("rows_read_on_scroll" against "rows_on_screen").
#include "../tests/support/TestOrganizer.h"
#include "organizer/ContactsPage.h"
#include "organizer/OrganizerTables.h"
#include "platform/dbf/TableLayer.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

namespace {

constexpr int kContacts = 50000;

struct Folder {
    QTemporaryDir dir;
    DataPaths paths = DataPaths::forFolder(dir.path(), dir.filePath(QStringLiteral("tmp")));
};

Folder& folder()
{
    return MadeOnce<Folder>([] {
        auto* f = new Folder;
        f->paths.createStartupFolders();
        const QStringList surnames = {
            QStringLiteral("Иванов"),  QStringLiteral("Кузнецов"), QStringLiteral("Смирнов"),
            QStringLiteral("Попов"),   QStringLiteral("Ёлкин"),    QStringLiteral("Климов"),
            QStringLiteral("Морозов"), QStringLiteral("Волков"),   QStringLiteral("Алексеев"),
            QStringLiteral("Лебедев"), QStringLiteral("Козлов"),   QStringLiteral("Новиков")};
        const QStringList categories = {QStringLiteral("Дом"), QStringLiteral("Работа"),
                                        QStringLiteral("Друзья"), QStringLiteral("Дом отдыха")};
        dbf::DbfTable table;
        dbf::OpenTable(table, f->paths.ContactTable, QString(), &ContactTableLayout(), nullptr);
        table.beginBulkAppend();
        for (int i = 0; i < kContacts; ++i) {
            table.append();
            table.setString(QStringLiteral("SURNAME"),
                            surnames.at((i * 7) % surnames.size()) + QString::number(i));
            table.setString(QStringLiteral("NAME"), QStringLiteral("Пётр"));
            table.setString(QStringLiteral("PHONEHOME"), QStringLiteral("+7 495 %1").arg(i));
            table.setString(QStringLiteral("EMAILHOME"), QStringLiteral("user%1@mail.ru").arg(i));
            table.setString(QStringLiteral("ADRESSHOME"),
                            QStringLiteral("Москва, улица Ленина, дом %1").arg(i % 300));
            table.setString(QStringLiteral("CATEGORY"), categories.at(i % categories.size()));
            table.setInteger(QStringLiteral("ARCHIVE"), i % 5 == 0 ? 1 : 0);
            if (i % 10 == 0)
                table.setString(QStringLiteral("NOTE"), QStringLiteral("Заметка %1").arg(i));
            table.post();
        }
        table.endBulkAppend();
        return f;
    });
}

void FilterAndFirstScreenVsRawRead(benchmark::State& state)
{
    Folder& f = folder();
    TestOrganizer app(f.paths, f.dir.filePath(QStringLiteral("secret.key")));
    dbf::OpenTable(app.TableCntc, f.paths.ContactTable, QString(), &ContactTableLayout(), nullptr);
    ContactsPage page;
    page.resize(1000, 700);
    page.show();
    page.attach(app);
    QTableView* grid = page.grid();

    // Each choice is measured on its own, coming from the unfiltered list, and in each pair the
    // slowest of the three counts: an unfiltered list alone would hide what a filter costs.
    const struct {
        const char16_t* category;
        const char16_t* letter;
        int archive;
    } choices[] = {{u"Дом", u"К", 0}, {u"Работа", u"", 2}, {u"", u"Ё", 1}};
    auto choose = [&](const char16_t* category, const char16_t* letter, int archive) {
        app.CntcFilterCategory = QString::fromUtf16(category);
        app.CntcFilterLetter = QString::fromUtf16(letter);
        app.CntcFilterArchive = archive;
        page.applyFilter();
        benchmark::DoNotOptimize(grid->viewport()->grab());
    };
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs(
            [&] {
                double slowest = 0;
                for (const auto& choice : choices) {
                    choose(u"", u"", 0);
                    slowest = std::max(slowest, WallSeconds([&] {
                                           choose(choice.category, choice.letter, choice.archive);
                                       }));
                }
                return slowest;
            },
            [&] { return WallSeconds([&] { ReadTableFiles(f.paths.ContactTable); }); });
    }

    // One screen down from the top of the unfiltered list.
    app.CntcFilterCategory.clear();
    app.CntcFilterLetter.clear();
    app.CntcFilterArchive = 0;
    page.applyFilter();
    grid->viewport()->grab();
    const int onScreen = grid->rowAt(grid->viewport()->height() - 1) - grid->rowAt(0) + 1;
    const int readBefore = page.model()->recordsRead();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + onScreen);
    grid->viewport()->grab();

    ReportPairs(state, pairs, 1.5);
    state.counters["rows_on_screen"] = onScreen;
    state.counters["rows_read_on_scroll"] = page.model()->recordsRead() - readBefore;
}

} // namespace

BENCHMARK(FilterAndFirstScreenVsRawRead)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
