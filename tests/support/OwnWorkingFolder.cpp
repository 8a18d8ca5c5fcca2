// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every test program (see mydvorlin_test_program): the program works in a fresh
// temporary folder of its own, whatever folder it was started from, so that a file written
// under a bare name lands nowhere it could be left behind (a source folder, a build folder).
// Such a file is a fault of the program or the test: the run fails with its name.
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct OwnWorkingFolder {
    OwnWorkingFolder()
        : started(QDir::currentPath())
    {
        if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
            std::fprintf(stderr, "No working folder of the test's own: %s\n",
                         qPrintable(folder.errorString()));
            std::exit(2);
        }
    }
    ~OwnWorkingFolder()
    {
        QDir::setCurrent(started);
        const QStringList left =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (!left.isEmpty()) {
            std::fprintf(stderr, "Written into the working folder under a bare name: %s\n",
                         qPrintable(left.join(QStringLiteral(", "))));
            folder.remove();
            std::_Exit(1);
        }
    }
    QString started;
    QTemporaryDir folder;
};

OwnWorkingFolder ownWorkingFolder;

} // namespace
