// SPDX-License-Identifier: GPL-3.0-or-later
// Time from the start of the main window to its first idle moment, with 10 000 events, 5 000
// tasks and 5 000 contacts in the data folder and the telephone line set to direct IP calls (the
// splash's minimum left out), in pairs with a bare window with the same empty pages in the same
// run. Target: median ratio <= 2. And a start at login, to the tray, against that start to the
// window.
#include "app/TMyDvorlin.h"
#include "app/TrayIcon.h"
#include "companion/DialoguePage.h"
#include "companion/OwnerPage.h"
#include "fax/FaxPage.h"
#include "homecontrol/CameraPage.h"
#include "homecontrol/PadPage.h"
#include "ipcall/VoipPage.h"
#include "mail/MailPage.h"
#include "media/PlayerPage.h"
#include "media/RadioPage.h"
#include "messenger/IcqPage.h"
#include "organizer/ContactsPage.h"
#include "organizer/DiaryPage.h"
#include "organizer/NotebookPage.h"
#include "organizer/OrganizerTables.h"
#include "organizer/TasksPage.h"
#include "platform/dbf/TableLayer.h"
#include "platform/ini/IniFile.h"
#include "telephony/PhonePage.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <functional>

namespace {

QTemporaryDir& dataFolder()
{
    return MadeOnce<QTemporaryDir>([] {
        auto* made = new QTemporaryDir;
        const DataPaths paths =
            DataPaths::forFolder(made->path(), made->filePath(QStringLiteral("tmp")));
        paths.createStartupFolders();
        const struct {
            QString path;
            const dbf::TableLayout* layout;
            int count;
            QString field;
        } tables[] = {{paths.EventTable, &EventTableLayout(), 10000, QStringLiteral("TEMA")},
                      {paths.TaskTable, &TaskTableLayout(), 5000, QStringLiteral("TEMA")},
                      {paths.ContactTable, &ContactTableLayout(), 5000, QStringLiteral("SURNAME")}};
        for (const auto& t : tables) {
            dbf::DbfTable table;
            dbf::OpenTable(table, t.path, QString(), t.layout, nullptr);
            table.beginBulkAppend();
            for (int i = 0; i < t.count; ++i) {
                table.append();
                table.setString(t.field, QStringLiteral("Запись номер %1").arg(i));
                table.setString(QStringLiteral("NOTE"), QStringLiteral("Заметка %1").arg(i));
                table.post();
            }
            table.endBulkAppend();
        }
        // A line device, as a user who takes calls has one.
        IniFile ini(paths.IniFile);
        ini.writeString(QStringLiteral("MODEM"), QStringLiteral("NAME"),
                        QStringLiteral("Direct IP"));
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        ini.writeInteger(QStringLiteral("SIPLINE"), QStringLiteral("DIRECTPORT"),
                         probe.localPort());
        return made;
    });
}

// Runs the work, then the event loop until it first waits for events; the seconds taken. A
// window that is still busy after a minute fails the run.
double untilFirstIdle(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    QEventLoop loop;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                             &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout,
                     [] { FailRun(QStringLiteral("the window was not idle after 60 s")); });
    limit.start(60000);
    loop.exec();
    QObject::disconnect(connection);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

void StartupVsBareWindow(benchmark::State& state)
{
    const QString folder = dataFolder().path();
    const DataPaths paths = DataPaths::forFolder(folder, folder + QStringLiteral("/tmp"));
    const auto program = [&] {
        std::unique_ptr<TMyDvorlin> window;
        const double took = untilFirstIdle([&] {
            window = std::make_unique<TMyDvorlin>(paths, folder + QStringLiteral("/secret.key"));
            window->show();
        });
        window->close();
        return took;
    };
    const auto bare = [&] {
        std::unique_ptr<QMainWindow> window;
        const double took = untilFirstIdle([&] {
            window = std::make_unique<QMainWindow>();
            window->resize(800, 620);
            auto* top = new QTabWidget;
            window->setCentralWidget(top);
            const QList<QList<QWidget*>> pages = {
                {new DiaryPage, new TasksPage, new ContactsPage, new NotebookPage},
                {new PhonePage, new FaxPage, new MailPage, new VoipPage, new IcqPage},
                {new PadPage, new CameraPage},
                {new PlayerPage, new RadioPage},
                {new OwnerPage, new QWidget, new DialoguePage}};
            for (const auto& group : pages) {
                auto* sub = new QTabWidget;
                for (QWidget* page : group)
                    sub->addTab(page, QStringLiteral("page"));
                top->addTab(sub, QStringLiteral("top"));
            }
            window->show();
        });
        return took;
    };
    // The program's window is "ms", the bare one "baseline_ms".
    Pairs pairs;
    for (auto _ : state)
        pairs = MeasureInPairs(program, bare);
    ReportPairs(state, pairs, 2.0);
}

// A start at login, to the tray, against today's start to the window, on the same data, in
// pairs in the same run. Target: median ratio <= 1 (not slower).
void StartAtLoginVsStartToTheWindow(benchmark::State& state)
{
    const QString folder = dataFolder().path();
    const DataPaths paths = DataPaths::forFolder(folder, folder + QStringLiteral("/tmp"));
    // The desktop has a tray (there is none under the offscreen platform).
    TrayIcon::SetDesktopCheck([] { return true; });
    const auto start = [&](bool atLogin) {
        std::unique_ptr<TMyDvorlin> window;
        const double took = untilFirstIdle([&] {
            window = std::make_unique<TMyDvorlin>(paths, folder + QStringLiteral("/secret.key"));
            if (atLogin)
                window->startInBackground();
            else
                window->show();
        });
        window->quit();
        return took;
    };
    Pairs pairs;
    for (auto _ : state)
        pairs = MeasureInPairs([&] { return start(true); }, [&] { return start(false); });
    ReportPairs(state, pairs, 1.0);
}

} // namespace

BENCHMARK(StartupVsBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StartAtLoginVsStartToTheWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
