// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths/DataPaths.h"
#include "shell/TMyDvorlin.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MyDvorlin"));
    // Toolbars look the same on every desktop, and offscreen, when the theme lacks an icon.
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));

    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString appFolder =
        ResolveAppFolder(programFolder, programFolder + QStringLiteral("/../share/MyDvorlin"),
                         QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/MyDvorlin"));
    const DataPaths paths = DataPaths::forFolder(appFolder, QDir::tempPath());

    TMyDvorlin window(paths);
    window.show();
    QApplication::exec();
    // The program ends with exit code 0 whatever happened on the way.
    return 0;
}
