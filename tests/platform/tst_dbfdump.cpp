// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfTable.h"
#include "support/TestDataFolder.h"

#include <QProcess>
#include <QTest>

using namespace dbf;

class TestDbfDump : public QObject {
    Q_OBJECT

private slots:
    void printsHeaderFieldsAndRecords();
};

void TestDbfDump::printsHeaderFieldsAndRecords()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("contact.dbf"));
    QVERIFY(DbfTable::create(
        path, Level::Dbase7,
        {{QStringLiteral("SURNAME"), 'C', 30, 0}, {QStringLiteral("NOTE"), 'M', 10, 0}},
        QStringLiteral("ключ"), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QStringLiteral("ключ")));
    QVERIFY(table.append() &&
            table.setString(QStringLiteral("SURNAME"), QStringLiteral("Петров")) &&
            table.setString(QStringLiteral("NOTE"), QStringLiteral("строка 1\nстрока 2")) &&
            table.post());
    table.close();

    auto dump = [&](const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral(DBFDUMP), args);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    };
    const QString withKey = dump({QStringLiteral("--password"), QStringLiteral("ключ"), path});
    QVERIFY2(withKey.contains(QStringLiteral("level:     7")), qPrintable(withKey));
    QVERIFY(withKey.contains(QStringLiteral("encrypted: yes\n")));
    QVERIFY(withKey.contains(QStringLiteral("SURNAME    C  30 0")));
    QVERIFY(withKey.contains(QStringLiteral("SURNAME    = Петров")));
    QVERIFY(withKey.contains(QStringLiteral("NOTE       = строка 1\\nстрока 2")));

    const QString without = dump({path});
    QVERIFY(without.contains(QStringLiteral("this password does not open it")));
    QVERIFY(!without.contains(QStringLiteral("Петров")));

    const QString missing = dump({folder.filePath(QStringLiteral("none.dbf"))});
    QVERIFY(missing.contains(QStringLiteral("не удаётся открыть файл")));
}

QTEST_GUILESS_MAIN(TestDbfDump)
#include "tst_dbfdump.moc"
