// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets set up alike: Qt's messages kept quiet, and the application object for
// the code that wants one (sockets, timers and posted events a QCoreApplication; fonts, images
// and documents a QGuiApplication, on the offscreen platform here). The application is made at
// the first call and kept to the end of the run, and there is one a process: asked for a
// QGuiApplication once a plain QCoreApplication is there, the target stops at once.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

inline void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The application keeps argc and argv for its whole life; argv[0] is the target's own path, as
// the command line gave it.
inline int argc = 1;
inline char* argv[] = {program_invocation_name, nullptr};

} // namespace fuzzsupport

// Bad input makes the readers warn on every run; the fuzzer's own lines matter more.
inline void QuietQtMessages()
{
    qInstallMessageHandler(fuzzsupport::Quiet);
}

// A static of the first call: it goes at exit, after the statics a target makes once it has it
// and before Qt's own, which it makes as it is made. Its end waits for the threads Qt started
// for it (the host name lookups of a client that connects), which the leak check at exit would
// otherwise find still at work.
inline QCoreApplication& FuzzCoreApplication()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        return *application;
    static QCoreApplication application(fuzzsupport::argc, fuzzsupport::argv);
    return application;
}

// Never destroyed: Qt 6.4 ending a QGuiApplication leaves the font engines of the text it laid
// out behind, which the leak check at exit reports; standing, the application still holds them.
inline QGuiApplication& FuzzGuiApplication()
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return *new QGuiApplication(fuzzsupport::argc, fuzzsupport::argv);
    }
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        std::fprintf(stderr, "FuzzGuiApplication: a QCoreApplication is already there\n");
        std::abort();
    }
    return *application;
}
