// SPDX-License-Identifier: GPL-3.0-or-later
// A second program working on the same table, for the tests of shared access:
//   dbf_peer append PATH COUNT TAG      appends COUNT records whose NAME is TAG-n
//   dbf_peer hold PATH RECNO MS         edits record RECNO, says "locked", waits MS ms, cancels
#include "platform/dbf/DbfTable.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    dbf::DbfTable table;
    if (!table.open(args.at(2), QString())) {
        std::fprintf(stderr, "%s\n", qPrintable(table.errorString()));
        return 1;
    }
    if (args.at(1) == QStringLiteral("append")) {
        const int count = args.at(3).toInt();
        for (int i = 0; i < count; ++i) {
            if (!table.append() ||
                !table.setString(QStringLiteral("NAME"), args.at(4) + u'-' + QString::number(i)) ||
                !table.post()) {
                std::fprintf(stderr, "%s\n", qPrintable(table.errorString()));
                return 1;
            }
        }
        return 0;
    }
    if (args.at(1) == QStringLiteral("hold")) {
        if (!table.setRecNo(args.at(3).toUInt()) || !table.edit())
            return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        QThread::msleep(args.at(4).toULong());
        table.cancel();
        return 0;
    }
    return 2;
}
