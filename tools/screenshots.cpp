// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a picture of every sub-page of the main window, so that the program can be looked at
// without a display:  screenshots SHIPPED_DATA_FOLDER OUTPUT_FOLDER
// The program runs on a fresh copy of its shipped data in a temporary folder.
#include "app/TMyDvorlin.h"
#include "platform/paths/DataPaths.h"

#include "ui/IconTheme.h"
#include "ui/Russian.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    UseRussian(app);
    SetUpIconTheme();
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: screenshots SHIPPED_DATA_FOLDER OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    QTemporaryDir data;
    CopyMissingFiles(args.at(1), data.path());
    QDir().mkpath(data.filePath(QStringLiteral("tmp")));
    QDir().mkpath(args.at(2));

    TMyDvorlin window(DataPaths::forFolder(data.path(), data.filePath(QStringLiteral("tmp"))),
                      data.filePath(QStringLiteral("secret.key")));
    window.show();
    QApplication::processEvents();
    int saved = 0;
    for (int top = 0; top < window.topPages()->count(); ++top) {
        window.topPages()->setCurrentIndex(top);
        QTabWidget* pages = window.subPages(top);
        for (int sub = 0; sub < pages->count(); ++sub) {
            pages->setCurrentIndex(sub);
            QApplication::processEvents();
            window.idle();
            const QString file =
                QStringLiteral("%1/page-%2-%3.png").arg(args.at(2)).arg(top).arg(sub);
            if (window.grab().save(file)) {
                std::printf("%s  %s / %s\n", file.toUtf8().constData(),
                            window.topPages()->tabText(top).toUtf8().constData(),
                            pages->tabText(sub).toUtf8().constData());
                ++saved;
            }
        }
    }
    // The dialogs the pages own.
    for (QDialog* dialog : window.findChildren<QDialog*>()) {
        dialog->show();
        QApplication::processEvents();
        const QString file =
            QStringLiteral("%1/dialog-%2.png").arg(args.at(2), dialog->objectName());
        if (dialog->grab().save(file)) {
            std::printf("%s  %s\n", file.toUtf8().constData(),
                        dialog->windowTitle().toUtf8().constData());
            ++saved;
        }
        dialog->hide();
    }
    window.topPages()->setCurrentIndex(0);
    window.close();
    return saved > 0 ? 0 : 1;
}
