// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Program.h"

#include "app/SignalWatcher.h"
#include "app/SkinCatalog.h"
#include "app/TInfoStart.h"
#include "app/TMyDvorlin.h"
#include "app/engine/SingleInstance.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/DataPaths.h"
#include "ui/prompts/Prompter.h"

#include "ui/IconTheme.h"
#include "ui/Russian.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

namespace {

// The data folder: the program's own folder for a build or a portable copy; the user's data
// folder for a program installed with its shared data beside it (bin/../share/MyDvorlin).
QString DataFolder()
{
    const QString program = QCoreApplication::applicationDirPath();
    const QString shipped = QDir::cleanPath(program + QStringLiteral("/../share/MyDvorlin"));
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/MyDvorlin");
    if (QFileInfo(shipped).isDir())
        return ResolveAppFolder(QString(), shipped, user);
    return ResolveAppFolder(program, program, user);
}

} // namespace

int RunProgram(int argc, char* argv[], Prompter* prompter,
               const std::function<void(TMyDvorlin&)>& running)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MyDvorlin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/mydvorlin/mydvorlin.svg")));
    UseRussian(app);
    SetUpIconTheme();
    if (prompter)
        Prompter::install(prompter);
    // A start at login: to the tray, without the splash.
    const bool atLogin = QApplication::arguments().contains(QStringLiteral("--minimized"));
    // The program ends when the main window closes for good, not when its last window is out
    // of sight: the window may live in the tray, with a dialog of its own open and closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // 1. One copy at a time.
    SingleInstance marker(QStringLiteral("dvorlin_proga"));
    if (!marker.acquire()) {
        Prompter::current().message({QStringLiteral("The program is already started."),
                                     QStringLiteral("Press button OK"), PromptIcon::NoIcon,
                                     PromptButton::Ok, PromptButton::Ok, nullptr});
        return 0;
    }

    // SIGTERM and SIGINT close the main window the normal way; one that comes before the
    // window is up closes it as soon as it is.
    SignalWatcher watcher;
    bool terminationRequested = false;
    TMyDvorlin* mainWindow = nullptr;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &watcher, [&] {
        terminationRequested = true;
        if (mainWindow)
            mainWindow->quit();
    });

    const DataPaths paths = DataPaths::forFolder(DataFolder(), UserTempFolder());

    // The saved look from the start, so that the splash and the password prompt wear it too.
    ApplyLook(SavedSkinStyleSheet(paths.SkinsFolder, paths.IniFile));

    // 3. The splash, painted at once; not at a start at login.
    const QString site = IniFile(paths.IniFile)
                             .readString(QStringLiteral("ABOUT"), QStringLiteral("SITE"),
                                         QStringLiteral("https://mydvorlin.example.org"));
    std::optional<TInfoStart> splash;
    if (!atLogin) {
        splash.emplace(site);
        splash->show();
        splash->repaint();
    }

    // 5. The windows, the main window first (its creation runs the start-up sequence).
    TMyDvorlin window(paths);
    mainWindow = &window;
    // exit(), not quit(): quit() first asks every window to close, and the splash refuses
    // before its time is up.
    QObject::connect(
        &window, &TMyDvorlin::closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    if (terminationRequested) {
        window.quit();
        return 0;
    }

    // 6. The splash stays until its 3000 ms are over; then the window comes up. The message
    // loop runs meanwhile: nothing waits in a loop of its own.
    const auto comeUp = [&] {
        if (splash)
            splash->hide();
        if (terminationRequested)
            return;
        if (atLogin)
            window.startInBackground();
        else
            window.show();
        if (running)
            running(window);
    };
    if (splash && !splash->canClose()) {
        splash->repaint();
        QObject::connect(&*splash, &TInfoStart::closable, &window, comeUp, Qt::QueuedConnection);
    } else {
        QTimer::singleShot(0, &window, comeUp);
    }

    // 7. The message loop, until the main window has closed.
    QApplication::exec();
    // 8. The marker is released as it goes out of scope.
    return 0;
}
