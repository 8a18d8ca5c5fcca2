// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/FileUtil.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

// Checks the text, path and file-moving helpers by calling them directly and comparing their
// results, using real files in a TestDataFolder that each file test creates for itself, so no test
// depends on another. The slots ending in _data supply rows to the slot of the same name, which
// runs once per row. MoveFile has two ways to work, a rename and a copy that takes over when the
// rename fails. Tests reach the second by passing failingRename, which makes the copy path run
// even though source and target share a disk.
class TestFileUtil : public QObject {
    Q_OBJECT

private slots:
    void isBlank_data();
    void isBlank();
    void smallTextHelpers();
    void uniqueTempNameSkipsTakenNames();
    void moveFileRenames();
    void moveFileOntoFolderKeepsName();
    void moveFileCopiesWhenRenameFails();
    void moveFileRefusesReadOnlySource();
    void moveFileReportsOpenAndCreateFailures();
    void moveFilesByWildcard();
    void documentUrl_data();
    void documentUrl();

private:
    // The i / 7 term keeps the data from repeating every 256 bytes. Bytes 8192 apart differ by 146
    // or 147 modulo 256, so a copy that repeats, drops or swaps a block of that size cannot
    // compare equal. For example, i = 7 gives 917 + 1 = 918, stored as 150.
    static QByteArray pattern(int size)
    {
        // Skipping the initial fill is fine only because the loop below writes every byte.
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 7) & 0xFF);
        return bytes;
    }
    // Stands in for the rename step of MoveFile. It touches no file and reports failure, so the
    // source is still in place when the copy starts.
    static bool failingRename(const QString&, const QString&) { return false; }
};

void TestFileUtil::isBlank_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("spaces") << QStringLiteral("   ") << true;
    // U+0001 is not white space to Qt, so this row fails if IsBlank merely trims the text and
    // looks for an empty rest.
    QTest::newRow("control characters") << QStringLiteral("\t\r\n\x01 ") << true;
    QTest::newRow("letter in blanks") << QStringLiteral("  я  ") << false;
    // Guards against judging the text by its numeric value: "0" is visible text.
    QTest::newRow("zero") << QStringLiteral("0") << false;
}

void TestFileUtil::isBlank()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(IsBlank(text), blank);
}

void TestFileUtil::smallTextHelpers()
{
    // Every hyphen goes, not just the first, while the spaces, brackets and plus sign stay.
    QCOMPARE(RemoveChar(QStringLiteral("+7 (495) 123-45-67"), u'-'),
             QStringLiteral("+7 (495) 1234567"));
    // QString treats null and empty as equal, so this accepts either form of an empty result.
    QCOMPARE(RemoveChar(QStringLiteral("---"), u'-'), QString());
    QCOMPARE(WithTrailingSlash(QStringLiteral("/data/TEL")), QStringLiteral("/data/TEL/"));
    // A path that already ends in a slash must not gain a second one.
    QCOMPARE(WithTrailingSlash(QStringLiteral("/data/TEL/")), QStringLiteral("/data/TEL/"));
}

void TestFileUtil::uniqueTempNameSkipsTakenNames()
{
    TestDataFolder folder;
    const QString base = folder.filePath(QStringLiteral("event.ntx"));

    // The same seed gives the same sequence of names; take the first three of them.
    QRandomGenerator probe(20261215);
    QStringList firstNames;
    for (int i = 0; i < 3; ++i) {
        // A new empty folder for each call means no name is taken there, so each call can accept
        // its first candidate. Only the last path part is kept, since the folder vanishes at the
        // end of the pass.
        QTemporaryDir empty;
        firstNames
            << UniqueTempName(empty.filePath(QStringLiteral("x.ntx")), probe).section(u'/', -1);
    }
    // Occupies exactly the names that the same seed will produce first in this folder.
    for (const QString& name : firstNames)
        folder.write(name, "taken");

    // Restarting from the seed makes the call below meet the three taken names before it can reach
    // a free one.
    QRandomGenerator random(20261215);
    const QString name = UniqueTempName(base, random);
    QVERIFY(!QFileInfo::exists(name));
    QCOMPARE(QFileInfo(name).path(), folder.path());
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z]{8}\\.ntx$"))
                .match(QFileInfo(name).fileName())
                .hasMatch());
    QVERIFY(!firstNames.contains(QFileInfo(name).fileName()));

    // A base name without an extension must give a temporary name without one. This call also uses
    // the form that takes no generator.
    QVERIFY(QFileInfo(UniqueTempName(folder.filePath(QStringLiteral("plain")))).suffix().isEmpty());
}

void TestFileUtil::moveFileRenames()
{
    TestDataFolder folder;
    const QString source = folder.write(QStringLiteral("a.wav"), "RIFF");
    QString error;
    QVERIFY(MoveFile(source, folder.filePath(QStringLiteral("b.wav")), &error));
    QVERIFY(!folder.exists(QStringLiteral("a.wav")));
    QCOMPARE(folder.read(QStringLiteral("b.wav")), QByteArray("RIFF"));
}

void TestFileUtil::moveFileOntoFolderKeepsName()
{
    TestDataFolder folder;
    const QString source = folder.write(QStringLiteral("FAX/OUT/page.apf"), "fax");
    // The target folder has to exist beforehand; that is what makes MoveFile put the file inside
    // it under its own name.
    QDir(folder.path()).mkpath(QStringLiteral("FAX/IN"));
    QVERIFY(MoveFile(source, folder.filePath(QStringLiteral("FAX/IN"))));
    QCOMPARE(folder.read(QStringLiteral("FAX/IN/page.apf")), QByteArray("fax"));

    // On the copy path too.
    const QString again = folder.write(QStringLiteral("other.apf"), "fax 2");
    QVERIFY(MoveFile(again, folder.filePath(QStringLiteral("FAX/IN/")), failingRename));
    QCOMPARE(folder.read(QStringLiteral("FAX/IN/other.apf")), QByteArray("fax 2"));
    QVERIFY(!QFileInfo::exists(again));
}

void TestFileUtil::moveFileCopiesWhenRenameFails()
{
    TestDataFolder folder;
    // Longer than two blocks and not a multiple of the block size.
    const QByteArray content = pattern(8192 * 2 + 1234);
    const QString source = folder.write(QStringLiteral("msg.wav"), content);
    // The target is already taken, so the exact comparison below also shows that the copy replaces
    // the old content.
    folder.write(QStringLiteral("TEL/msg.wav"), "an older file of that name");
    QString error;
    QVERIFY2(
        MoveFile(source, folder.filePath(QStringLiteral("TEL/msg.wav")), failingRename, &error),
        qPrintable(error));
    QCOMPARE(folder.read(QStringLiteral("TEL/msg.wav")), content);
    QVERIFY(!QFileInfo::exists(source));

    // An empty file moves too.
    const QString empty = folder.write(QStringLiteral("empty.wav"), {});
    QVERIFY(MoveFile(empty, folder.filePath(QStringLiteral("TEL/empty.wav")), failingRename));
    QVERIFY(folder.exists(QStringLiteral("TEL/empty.wav")));
}

void TestFileUtil::moveFileRefusesReadOnlySource()
{
    TestDataFolder folder;
    const QString source = folder.write(QStringLiteral("greeting.wav"), "keep me");
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QString error;
    // The failing rename is essential here, because a real one would succeed. The refusal must
    // leave the source intact and no target behind.
    QVERIFY(!MoveFile(source, folder.filePath(QStringLiteral("moved.wav")), failingRename, &error));
    QCOMPARE(error, QStringLiteral("Cannot move file %1").arg(source));
    QCOMPARE(folder.read(QStringLiteral("greeting.wav")), QByteArray("keep me"));
    QVERIFY(!folder.exists(QStringLiteral("moved.wav")));

    // A plain rename still moves a read-only file, as renaming does not write to it.
    QVERIFY(MoveFile(source, folder.filePath(QStringLiteral("moved.wav")), &error));
    QCOMPARE(folder.read(QStringLiteral("moved.wav")), QByteArray("keep me"));
}

void TestFileUtil::moveFileReportsOpenAndCreateFailures()
{
    TestDataFolder folder;
    QString error;
    const QString missing = folder.filePath(QStringLiteral("missing.wav"));
    QVERIFY(!MoveFile(missing, folder.filePath(QStringLiteral("x.wav")), failingRename, &error));
    QCOMPARE(error, QStringLiteral("Cannot open file %1").arg(missing));

    const QString source = folder.write(QStringLiteral("msg.wav"), "data");
    // None of these parent folders exist, and MoveFile is expected to report that, not create
    // them. The source must survive the failure.
    const QString target = folder.filePath(QStringLiteral("no/such/folder/msg.wav"));
    QVERIFY(!MoveFile(source, target, failingRename, &error));
    QCOMPARE(error, QStringLiteral("Cannot create file %1").arg(target));
    QCOMPARE(folder.read(QStringLiteral("msg.wav")), QByteArray("data"));
}

void TestFileUtil::moveFilesByWildcard()
{
    TestDataFolder folder;
    folder.write(QStringLiteral("OUT/FAX1.tif"), "tif");
    // The lower-case name must still match FAX1*, and its extension must keep its own case, giving
    // Received.TXT.
    folder.write(QStringLiteral("OUT/fax1.TXT"), "txt");
    folder.write(QStringLiteral("OUT/FAX1"), "no extension");
    folder.write(QStringLiteral("OUT/FAX2.tif"), "other");
    // This folder matches the wildcard as well, but only files are to be moved, so it must still
    // be there afterwards.
    QDir(folder.path()).mkpath(QStringLiteral("OUT/FAX1.dir"));
    QDir(folder.path()).mkpath(QStringLiteral("IN"));

    QString error;
    QVERIFY2(MoveFiles(folder.filePath(QStringLiteral("OUT/FAX1*")),
                       folder.filePath(QStringLiteral("IN")), QStringLiteral("Received"), &error),
             qPrintable(error));
    QCOMPARE(folder.read(QStringLiteral("IN/Received.tif")), QByteArray("tif"));
    QCOMPARE(folder.read(QStringLiteral("IN/Received.TXT")), QByteArray("txt"));
    QCOMPARE(folder.read(QStringLiteral("IN/Received")), QByteArray("no extension"));
    QVERIFY(folder.exists(QStringLiteral("OUT/FAX2.tif")));
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("OUT/FAX1.dir"))).isDir());
    QCOMPARE(QDir(folder.filePath(QStringLiteral("OUT"))).entryList(QDir::Files),
             QStringList{QStringLiteral("FAX2.tif")});

    // Nothing matching is not a failure.
    QVERIFY(MoveFiles(folder.filePath(QStringLiteral("OUT/*.none")),
                      folder.filePath(QStringLiteral("IN")), QStringLiteral("X"), &error));
}

void TestFileUtil::documentUrl_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("local file") << QStringLiteral("/home/я/notes file.rtf")
                                << QUrl::fromLocalFile(QStringLiteral("/home/я/notes file.rtf"));
    QTest::newRow("web address") << QStringLiteral("https://example.org/a?b=c")
                                 << QUrl(QStringLiteral("https://example.org/a?b=c"));
    QTest::newRow("mail address") << QStringLiteral("mailto:owner@example.org")
                                  << QUrl(QStringLiteral("mailto:owner@example.org"));
    // The surrounding blanks are trimmed, and a host without a scheme gets http.
    QTest::newRow("bare host") << QStringLiteral(" www.example.org ")
                               << QUrl(QStringLiteral("http://www.example.org"));
}

void TestFileUtil::documentUrl()
{
    QFETCH(QString, given);
    QFETCH(QUrl, expected);
    QCOMPARE(DocumentUrl(given), expected);
}

QTEST_GUILESS_MAIN(TestFileUtil)
#include "tst_fileutil.moc"
