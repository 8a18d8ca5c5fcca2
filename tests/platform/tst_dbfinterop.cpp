// SPDX-License-Identifier: GPL-3.0-or-later
// Our tables against independent dBase readers and writers from Debian (python3-dbfread,
// python3-dbf), so that other programs open our plain tables and we open theirs.
#include "platform/dbf/DbfTable.h"
#include "support/TestDataFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace dbf;

class TestDbfInterop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dbfreadReadsOurPickList();
    void dbfreadReadsOurLevel3TableWithMemo();
    void weReadATableWrittenByPythonDbf();

private:
    // Runs a Python script with Debian's interpreter and returns what it printed.
    QByteArray runPython(const QString& script, const QStringList& args = {});
};

QByteArray TestDbfInterop::runPython(const QString& script, const QStringList& args)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), script} + args);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        return {};
    }
    return python.readAllStandardOutput();
}

void TestDbfInterop::initTestCase()
{
    const QByteArray found = runPython(QStringLiteral("import dbf, dbfread; print('ok')"));
    QVERIFY2(found.trimmed() == "ok",
             "python3-dbf and python3-dbfread are needed (scripts/test.sh installs them)");
}

void TestDbfInterop::dbfreadReadsOurPickList()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("category.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase3, {{QStringLiteral("NAME"), 'C', 30, 0}}, QString(),
                             nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    const QStringList names = {QStringLiteral("Дом"), QStringLiteral("Работа и учёба"),
                               QStringLiteral("Friends")};
    for (const QString& name : names)
        QVERIFY(table.append() && table.setString(QStringLiteral("NAME"), name) && table.post());
    table.close();

    const QByteArray out = runPython(
        QStringLiteral("import sys, json, dbfread\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
                       "print(json.dumps({'fields': [[f.name, f.type, f.length] for f in t.fields],"
                       " 'rows': [r['NAME'] for r in t]}))\n"),
        {path});
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    QCOMPARE(result.value(QStringLiteral("fields")).toArray(),
             QJsonArray({QJsonArray({QStringLiteral("NAME"), QStringLiteral("C"), 30})}));
    QStringList read;
    for (const QJsonValue& value : result.value(QStringLiteral("rows")).toArray())
        read << value.toString();
    QCOMPARE(read, names);
}

void TestDbfInterop::dbfreadReadsOurLevel3TableWithMemo()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("notes.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase3,
                             {{QStringLiteral("ID"), 'N', 10, 0},
                              {QStringLiteral("DAY"), 'D', 8, 0},
                              {QStringLiteral("NOTE"), 'M', 10, 0}},
                             QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    const QString longNote = QString(900, u'ж') + QStringLiteral(" конец");
    QVERIFY(table.append() && table.setInteger(QStringLiteral("ID"), 17) &&
            table.setDate(QStringLiteral("DAY"), QDate(2026, 12, 15)) &&
            table.setString(QStringLiteral("NOTE"), longNote) && table.post());
    QVERIFY(table.append() && table.setInteger(QStringLiteral("ID"), 18) && table.post());
    table.close();

    const QByteArray out = runPython(
        QStringLiteral("import sys, json, dbfread\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
                       "print(json.dumps([[r['ID'], str(r['DAY']), r['NOTE']] for r in t]))\n"),
        {path});
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toArray(), QJsonArray({17, QStringLiteral("2026-12-15"), longNote}));
    QCOMPARE(rows.at(1).toArray().at(0).toInt(), 18);
}

void TestDbfInterop::weReadATableWrittenByPythonDbf()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("theirs.dbf"));
    const QByteArray out =
        runPython(QStringLiteral("import sys, dbf\n"
                                 "t = dbf.Table(sys.argv[1], 'NAME C(30); NOTE M; QTY N(6,2)', "
                                 "dbf_type='db3', codepage='cp1251')\n"
                                 "t.open(dbf.READ_WRITE)\n"
                                 "t.append(('Иван', 'Ж' * 700 + 'конец', 12.5))\n"
                                 "t.append(('Пётр', 'коротко', 3))\n"
                                 "t.close()\n"
                                 "print('written')\n"),
                  {path});
    QCOMPARE(out.trimmed(), QByteArray("written"));

    DbfTable table;
    QVERIFY2(table.open(path, QString()), qPrintable(table.errorString()));
    QCOMPARE(table.level(), Level::Dbase3);
    QCOMPARE(table.recordCount(), 2u);
    QVERIFY(table.first());
    QCOMPARE(table.asString(QStringLiteral("NAME")), QStringLiteral("Иван"));
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QString(700, u'Ж') + QStringLiteral("конец"));
    QCOMPARE(table.asFloat(QStringLiteral("QTY")), 12.5);
    QVERIFY(table.next());
    QCOMPARE(table.asString(QStringLiteral("NAME")), QStringLiteral("Пётр"));
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QStringLiteral("коротко"));

    // We change their table and they still read it.
    QVERIFY(
        table.edit() &&
        table.setString(QStringLiteral("NOTE"), QStringLiteral("длиннее ") + QString(600, u'ы')) &&
        table.post());
    table.close();
    const QByteArray check =
        runPython(QStringLiteral("import sys, dbf\n"
                                 "t = dbf.Table(sys.argv[1], codepage='cp1251')\n"
                                 "t.open(dbf.READ_ONLY)\n"
                                 "print(len(t[1].note.strip()))\n"
                                 "t.close()\n"),
                  {path});
    QCOMPARE(check.trimmed().toInt(), 8 + 600);
}

QTEST_GUILESS_MAIN(TestDbfInterop)
#include "tst_dbfinterop.moc"
