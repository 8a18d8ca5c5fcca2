// SPDX-License-Identifier: GPL-3.0-or-later
// Prints a table's header, fields and records:  dbfdump [--password P] TABLE.dbf
#include "platform/dbf/DbfTable.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString password;
    const int at = int(args.indexOf(QStringLiteral("--password")));
    if (at >= 0 && at + 1 < args.size()) {
        password = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        std::fputs("usage: dbfdump [--password P] TABLE.dbf\n", stderr);
        return 2;
    }

    dbf::DbfTable table;
    if (!table.open(args.first(), password)) {
        std::fprintf(stderr, "%s\n", table.errorString().toUtf8().constData());
        return 1;
    }
    print(QStringLiteral("table:     %1").arg(args.first()));
    print(QStringLiteral("level:     %1").arg(table.level() == dbf::Level::Dbase7 ? 7 : 3));
    print(QStringLiteral("records:   %1").arg(table.recordCount()));
    print(QStringLiteral("encrypted: %1%2")
              .arg(table.isEncrypted() ? QStringLiteral("yes") : QStringLiteral("no"),
                   table.isEncrypted() && !table.isWritable()
                       ? QStringLiteral(" (this password does not open it)")
                       : QString()));
    print(QStringLiteral("fields:"));
    for (const dbf::Field& field : table.fields())
        print(QStringLiteral("  %1 %2 %3 %4")
                  .arg(field.name, -10)
                  .arg(QLatin1Char(field.type))
                  .arg(field.width, 3)
                  .arg(field.decimals));

    int status = 0;
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (!table.setRecNo(recno)) {
            std::fprintf(stderr, "%s\n", table.errorString().toUtf8().constData());
            return 1;
        }
        print(QStringLiteral("record %1%2")
                  .arg(recno)
                  .arg(table.isDeleted() ? QStringLiteral(" (deleted)") : QString()));
        for (int i = 0; i < table.fields().size(); ++i) {
            const dbf::Field& field = table.fields().at(i);
            QString value;
            if (field.type == 'G') {
                value = QStringLiteral("<%1 bytes>").arg(table.asBytes(field.name).size());
            } else {
                value = table.asString(i);
                value.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
            }
            print(QStringLiteral("  %1 = %2").arg(field.name, -10).arg(value));
        }
    }
    return status;
}
