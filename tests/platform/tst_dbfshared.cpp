// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfTable.h"
#include "support/TestDataFolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace dbf;

// Runs writers against one dBase table at the same time to check record locking, both between
// processes and between table objects in one process. Each test starts from the one-record table
// that init() creates. Other processes come from startPeer(), which is told on its command line to
// append records or to hold a lock, while the test works on the same file through its own
// DbfTable. The lock tests then check whether edit() waits, gives up or succeeds.
class TestDbfShared : public QObject {
    Q_OBJECT

private slots:
    void init();
    void twoProgramsAppendingAtOnceLoseNothing();
    void aLockHeldTooLongFailsTheOtherSide();
    void aLockReleasedInTimeIsWaitedFor();
    void tableObjectsInOneProgramLockEachOtherToo();

private:
    QProcess* startPeer(const QStringList& args);
    std::unique_ptr<TestDataFolder> m_folder;
    QString m_path;
};

// Qt Test calls this before each test function, so record 1, the one the lock tests contend for,
// is there every time.
void TestDbfShared::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_path = m_folder->filePath(QStringLiteral("category.dbf"));
    QVERIFY(DbfTable::create(m_path, Level::Dbase3, {{QStringLiteral("NAME"), 'C', 30, 0}},
                             QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(m_path, QString()));
    QVERIFY(table.append() && table.setString(QStringLiteral("NAME"), QStringLiteral("first")) &&
            table.post());
}

// Returns without waiting for the start, so a peer that can't run shows up only in the caller's
// waits. Standard error goes to the test's own output, leaving standard output for the caller to
// read.
QProcess* TestDbfShared::startPeer(const QStringList& args)
{
    auto* peer = new QProcess(this);
    peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer->start(QStringLiteral(DBF_PEER), args);
    return peer;
}

void TestDbfShared::twoProgramsAppendingAtOnceLoseNothing()
{
    const int each = 300;
    QProcess* a =
        startPeer({QStringLiteral("append"), m_path, QString::number(each), QStringLiteral("a")});
    QProcess* b =
        startPeer({QStringLiteral("append"), m_path, QString::number(each), QStringLiteral("b")});
    // This program appends at the same time too.
    DbfTable table;
    QVERIFY(table.open(m_path, QString()));
    for (int i = 0; i < each; ++i)
        QVERIFY(table.append() &&
                table.setString(QStringLiteral("NAME"), QStringLiteral("c-%1").arg(i)) &&
                table.post());
    QVERIFY(a->waitForFinished(60000));
    QVERIFY(b->waitForFinished(60000));
    QCOMPARE(a->exitCode(), 0);
    QCOMPARE(b->exitCode(), 0);

    // One record from init() plus 300 from each of three writers makes 901. This table was opened
    // before the peers finished, so its count must take in their appends too.
    QCOMPARE(table.recordCount(), std::uint32_t(1 + 3 * each));
    QSet<QString> names;
    for (bool ok = table.first(); ok; ok = table.next())
        names.insert(table.asString(QStringLiteral("NAME")));
    // The count alone would miss a record overwritten by another writer's; 901 different names
    // rule that out.
    QCOMPARE(names.size(), 1 + 3 * each);
    for (const char* tag : {"a", "b", "c"})
        QVERIFY(names.contains(QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(each - 1)));
}

void TestDbfShared::aLockHeldTooLongFailsTheOtherSide()
{
    QProcess* peer =
        startPeer({QStringLiteral("hold"), m_path, QStringLiteral("1"), QStringLiteral("6000")});
    // Wait for the peer's word that it holds the lock, or edit() below could get there first.
    QVERIFY(peer->waitForReadyRead(10000));
    QCOMPARE(peer->readLine().trimmed(), QByteArray("locked"));

    DbfTable table;
    QVERIFY(table.open(m_path, QString()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!table.edit());
    // An immediate refusal would be wrong too: edit() has to keep trying for about three seconds.
    QVERIFY(timer.elapsed() >= 2900);
    QVERIFY2(table.errorString().contains(QStringLiteral("заблокирована другим пользователем")),
             qPrintable(table.errorString()));
    // The other records stay free.
    QVERIFY(table.append() && table.setString(QStringLiteral("NAME"), QStringLiteral("second")) &&
            table.post());
    peer->kill();
    peer->waitForFinished();
}

void TestDbfShared::aLockReleasedInTimeIsWaitedFor()
{
    QProcess* peer =
        startPeer({QStringLiteral("hold"), m_path, QStringLiteral("1"), QStringLiteral("500")});
    QVERIFY(peer->waitForReadyRead(10000));
    DbfTable table;
    QVERIFY(table.open(m_path, QString()));
    // The default timeout outlasts the 500 asked of the peer, so edit() should succeed.
    QVERIFY2(table.edit(), qPrintable(table.errorString()));
    QVERIFY(table.setString(QStringLiteral("NAME"), QStringLiteral("changed")));
    QVERIFY(table.post());
    QVERIFY(peer->waitForFinished(10000));
}

void TestDbfShared::tableObjectsInOneProgramLockEachOtherToo()
{
    DbfTable one;
    DbfTable two;
    QVERIFY(one.open(m_path, QString()));
    QVERIFY(two.open(m_path, QString()));
    two.setLockTimeout(100);
    QVERIFY(one.edit());
    QVERIFY(!two.edit());
    // Closing a third object on the same file keeps the first one's lock.
    {
        // POSIX record locks vanish when the process closes any descriptor of the file.
        DbfTable three;
        QVERIFY(three.open(m_path, QString()));
    }
    QVERIFY(!two.edit());
    one.cancel();
    QVERIFY(two.edit());
}

QTEST_GUILESS_MAIN(TestDbfShared)
#include "tst_dbfshared.moc"
