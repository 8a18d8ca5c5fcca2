// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths/DataPaths.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

class TestDataPaths : public QObject {
    Q_OBJECT

private slots:
    void namesInsideTheDataFolder();
    void startupFoldersAreCreatedInOrderButNotSkinsOrMail();
    void writableProgramFolderHoldsTheData();
    void otherwiseShippedDataIsCopiedOnFirstStartOnly();
};

void TestDataPaths::namesInsideTheDataFolder()
{
    const DataPaths p = DataPaths::forFolder(QStringLiteral("/opt/dv"), QStringLiteral("/tmp/"));
    QCOMPARE(p.AppFolder, QStringLiteral("/opt/dv/"));
    QCOMPARE(p.TempFolder, QStringLiteral("/tmp/"));
    QCOMPARE(p.IniFile, QStringLiteral("/opt/dv/dvorlin.ini"));
    QCOMPARE(p.CfgTable, QStringLiteral("/opt/dv/dvorlin.dbf"));
    QCOMPARE(p.FaxInFolder, QStringLiteral("/opt/dv/FAX/IN/"));
    QCOMPARE(p.FaxOutFolder, QStringLiteral("/opt/dv/FAX/OUT/"));
    QCOMPARE(p.EventTable, QStringLiteral("/opt/dv/BASE/event.dbf"));
    QCOMPARE(p.ProjectTable, QStringLiteral("/opt/dv/DICT/project.dbf"));
    QCOMPARE(p.PongIndex, QStringLiteral("/opt/dv/BASE/pong.ntx"));
    QCOMPARE(p.ContactIndex, QStringLiteral("/tmp/contact.ntx"));
    QCOMPARE(p.CameraImage, QStringLiteral("/opt/dv/Image.bmp"));
}

void TestDataPaths::startupFoldersAreCreatedInOrderButNotSkinsOrMail()
{
    TestDataFolder folder;
    const DataPaths p = DataPaths::forFolder(folder.filePath(QStringLiteral("app")),
                                             folder.filePath(QStringLiteral("app-temp")));
    QDir().mkpath(p.AppFolder);
    p.createStartupFolders();
    p.createStartupFolders(); // a second start finds them all there

    QCOMPARE(QDir(p.AppFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({QStringLiteral("BASE"), QStringLiteral("DICT"), QStringLiteral("FAX"),
                          QStringLiteral("TEL"), QStringLiteral("WAV")}));
    QCOMPARE(QDir(p.FaxFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({QStringLiteral("IN"), QStringLiteral("OUT")}));
    QVERIFY(QFileInfo(p.TempFolder).isDir());
    // The temporary folder is the user's alone.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(p.TempFolder).permissions() & others, QFileDevice::Permissions());
    // The program's own temporary folder is in the user's runtime folder, not the shared /tmp.
    QVERIFY(UserTempFolder().endsWith(QStringLiteral("/MyDvorlin")));
    QVERIFY(QFileInfo(UserTempFolder()).path() != QDir::tempPath());
}

void TestDataPaths::writableProgramFolderHoldsTheData()
{
    TestDataFolder folder;
    const QString program = folder.filePath(QStringLiteral("MyDvorlin"));
    QDir().mkpath(program);
    QCOMPARE(ResolveAppFolder(program, folder.filePath(QStringLiteral("share")),
                              folder.filePath(QStringLiteral("user"))),
             program + u'/');
    QVERIFY(!folder.exists(QStringLiteral("user")));
}

void TestDataPaths::otherwiseShippedDataIsCopiedOnFirstStartOnly()
{
    TestDataFolder folder;
    folder.write(QStringLiteral("share/Skins/Retro.qss"), "QWidget {}");
    folder.write(QStringLiteral("share/BASE/ping.dbf"), "ping");
    // A folder that does not exist cannot be written to, for root too.
    const QString program = folder.filePath(QStringLiteral("usr/bin"));
    const QString user = folder.filePath(QStringLiteral("home/.local/share/MyDvorlin"));

    QCOMPARE(ResolveAppFolder(program, folder.filePath(QStringLiteral("share")), user),
             user + u'/');
    QCOMPARE(folder.read(QStringLiteral("home/.local/share/MyDvorlin/Skins/Retro.qss")),
             QByteArray("QWidget {}"));
    QCOMPARE(folder.read(QStringLiteral("home/.local/share/MyDvorlin/BASE/ping.dbf")),
             QByteArray("ping"));

    // The user's own changes and deletions stay as they are at the next start.
    folder.write(QStringLiteral("home/.local/share/MyDvorlin/BASE/ping.dbf"), "changed");
    QVERIFY(QFile::remove(
        folder.filePath(QStringLiteral("home/.local/share/MyDvorlin/Skins/Retro.qss"))));
    QCOMPARE(ResolveAppFolder(program, folder.filePath(QStringLiteral("share")), user),
             user + u'/');
    QCOMPARE(folder.read(QStringLiteral("home/.local/share/MyDvorlin/BASE/ping.dbf")),
             QByteArray("changed"));
    QVERIFY(!folder.exists(QStringLiteral("home/.local/share/MyDvorlin/Skins/Retro.qss")));

    // A source named relative to the current folder.
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QVERIFY(CopyMissingFiles(QStringLiteral("share"), QStringLiteral("copy")));
    QDir::setCurrent(before);
    QCOMPARE(folder.read(QStringLiteral("copy/Skins/Retro.qss")), QByteArray("QWidget {}"));
}

QTEST_GUILESS_MAIN(TestDataPaths)
#include "tst_datapaths.moc"
