// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock/Clock.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/MappedFile.h"
#include "platform/dbf/NtxIndex.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace dbf;

namespace {

const QList<FieldDef> kEventFields = {
    {QStringLiteral("DATE"), 'N', 8, 0},    {QStringLiteral("TIME"), 'C', 5, 0},
    {QStringLiteral("TEMA"), 'C', 80, 0},   {QStringLiteral("PLANMONEY"), 'N', 12, 2},
    {QStringLiteral("DATEBEG"), 'D', 8, 0}, {QStringLiteral("DONE"), 'L', 1, 0},
    {QStringLiteral("NOTE"), 'M', 10, 0},   {QStringLiteral("FOTO"), 'G', 10, 0},
};

QByteArray picture(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + (i >> 9)) & 0xFF);
    return bytes;
}

// Appends one record with the given values.
bool addEvent(DbfTable& table, int date, const QString& tema, const QString& time = QString())
{
    return table.append() && table.setInteger(QStringLiteral("DATE"), date) &&
           table.setString(QStringLiteral("TEMA"), tema) &&
           table.setString(QStringLiteral("TIME"), time) && table.post();
}

QStringList temasInOrder(DbfTable& table)
{
    QStringList temas;
    for (bool ok = table.first(); ok; ok = table.next())
        temas << table.asString(QStringLiteral("TEMA"));
    return temas;
}

// The records first() and next() visit, by number.
QList<std::uint32_t> recnosInOrder(DbfTable& table)
{
    QList<std::uint32_t> recnos;
    for (bool ok = table.first(); ok; ok = table.next())
        recnos << table.recNo();
    return recnos;
}

// Records over more than two of the blocks a list is read in, some of them deleted: the days
// 20260001 to 20260005 in turn, every third TEMA a "Дом", every fourth at 09:00, every sixth
// with 1500,50 planned.
bool addListedEvents(DbfTable& table, int count)
{
    if (!table.beginBulkAppend())
        return false;
    for (int i = 1; i <= count; ++i) {
        const QString tema =
            (i % 3 == 0 ? QStringLiteral("Дом %1") : QStringLiteral("работа %1")).arg(i);
        if (!addEvent(table, 20260000 + i % 5 + 1, tema,
                      i % 4 == 0 ? QStringLiteral("09:00") : QString()))
            return false;
        if (i % 6 == 0 &&
            !(table.edit() && table.setFloat(QStringLiteral("PLANMONEY"), 1500.5) && table.post()))
            return false;
    }
    if (!table.endBulkAppend())
        return false;
    for (int i = 1; i <= count; ++i) {
        if ((i == 1 || i == count || i % 11 == 0) &&
            !(table.setRecNo(std::uint32_t(i)) && table.deleteRecord()))
            return false;
    }
    return true;
}

} // namespace

class TestDbfTable : public QObject {
    Q_OBJECT

private slots:
    void level3MemosAroundTheReadWindow();
    void aTableOpenedElsewhereIsTakenOverWhole();
    void packMovesRecordsAcrossItsReadBlocks_data();
    void packMovesRecordsAcrossItsReadBlocks();
    void viewsOfTwoMemosStayApart_data();
    void viewsOfTwoMemosStayApart();
    void createdTableHasExactlyTheDeclaredFields_data();
    void createdTableHasExactlyTheDeclaredFields();
    void level7HeaderFollowsThePublishedLayout();
    void level3HeaderFollowsThePublishedLayout();
    void lastUpdateDateComesFromTheClock();
    void everyFieldTypeRoundTrips();
    void memoGrowsAndShrinksAndPictureSurvives();
    void aBulkAppendGivenUpLeavesTheFilesAsTheyWere_data();
    void aBulkAppendGivenUpLeavesTheFilesAsTheyWere();
    void textIsCutAndNumbersMustFit();
    void longNumbersFromOtherProgramsAreRead();
    void viewsAndStringsAgreeAndFollowTheRecord();
    void navigationSkipsDeletedAndPackKeepsOrder();
    void emptyTableIsAtEndAndStart();
    void filters_data();
    void filters();
    void invalidFilterFailsWhenSwitchedOn();
    void filterKeepsTheCurrentRecordWhenItMatches();
    void listedRecordsAreThoseAWalkVisits_data();
    void listedRecordsAreThoseAWalkVisits();
    void aListFollowsWhatAnotherProgramDidToTheFile();
    void aMapOfAFileCutShortFailsInsteadOfCrashing();
    void indexOrdersByStoredValue();
    void indexFileIsReadBack();
    void indexFollowsEachStoredKey_data();
    void indexFollowsEachStoredKey();
    void editingNeedsEditMode();
    void damagedFilesGiveCleanErrors_data();
    void damagedFilesGiveCleanErrors();
    void memoPointerBeyondTheMemoFile();
    void garbageIndexIsRefused();
};

void TestDbfTable::createdTableHasExactlyTheDeclaredFields_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("memo");
    QTest::newRow("level 7 with memo") << int(Level::Dbase7) << 0x8C << true;
    QTest::newRow("level 7 plain") << int(Level::Dbase7) << 0x04 << false;
    QTest::newRow("level 3 with memo") << int(Level::Dbase3) << 0x83 << true;
    QTest::newRow("level 3 plain") << int(Level::Dbase3) << 0x03 << false;
}

void TestDbfTable::createdTableHasExactlyTheDeclaredFields()
{
    QFETCH(int, level);
    QFETCH(int, version);
    QFETCH(bool, memo);
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QList<FieldDef> fields = kEventFields;
    if (!memo)
        fields = fields.mid(0, 6);
    QString error;
    QVERIFY2(DbfTable::create(path, Level(level), fields, QString(), &error), qPrintable(error));
    QCOMPARE(uint8_t(folder.read(QStringLiteral("t.dbf")).at(0)), uint8_t(version));
    QCOMPARE(folder.exists(QStringLiteral("t.dbt")), memo);

    DbfTable table;
    QVERIFY2(table.open(path, QString()), qPrintable(table.errorString()));
    QCOMPARE(table.fields().size(), fields.size());
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(static_cast<const FieldDef&>(table.fields().at(i)), fields.at(i));
    QCOMPARE(table.recordCount(), 0u);
    QVERIFY(table.eof());
}

// A table opened in one object, filtered and standing on a record, goes over to another (as the
// lists' tables opened on a worker after a re-key): it reads, filters and writes there as it did,
// memos too, and the object it came from is closed.
void TestDbfTable::aTableOpenedElsewhereIsTakenOverWhole()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("task.dbf"));
    QVERIFY(DbfTable::create(
        path, Level::Dbase7,
        {{QStringLiteral("TEMA"), 'C', 20, 0}, {QStringLiteral("NOTE"), 'M', 10, 0}}, QString(),
        nullptr));
    DbfTable opened;
    QVERIFY(opened.open(path, QString()));
    for (const char* tema : {"Крыша", "Забор", "Крыльцо"})
        QVERIFY(opened.append() &&
                opened.setString(QStringLiteral("TEMA"), QString::fromUtf8(tema)) &&
                opened.setString(QStringLiteral("NOTE"), QString::fromUtf8(tema) + u'!') &&
                opened.post());
    QVERIFY(opened.setFilterExpression(QStringLiteral("TEMA=\"Кры*\"")) &&
            opened.setFiltered(true));
    QVERIFY(opened.first());

    DbfTable taking;
    taking.swap(opened);
    QVERIFY(!opened.isOpen());
    QVERIFY(taking.isOpen() && taking.isWritable());
    QCOMPARE(taking.asString(QStringLiteral("TEMA")), QStringLiteral("Крыша"));
    QVERIFY(taking.next());
    QCOMPARE(taking.asString(QStringLiteral("NOTE")), QStringLiteral("Крыльцо!"));
    taking.next();
    QVERIFY(taking.eof()); // the third is not the filter's
    QVERIFY(taking.append() &&
            taking.setString(QStringLiteral("TEMA"), QStringLiteral("Крыша 2")) &&
            taking.setString(QStringLiteral("NOTE"), QStringLiteral("новая")) && taking.post());
    taking.close();
    DbfTable again;
    QVERIFY(again.open(path, QString()));
    QCOMPARE(again.recordCount(), std::uint32_t(4));
    QVERIFY(again.setRecNo(4));
    QCOMPARE(again.asString(QStringLiteral("NOTE")), QStringLiteral("новая"));
}

void TestDbfTable::level7HeaderFollowsThePublishedLayout()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(
        path, Level::Dbase7,
        {{QStringLiteral("DATE"), 'N', 8, 0}, {QStringLiteral("NOTE"), 'M', 10, 0}}, QString(),
        nullptr));
    const QByteArray b = folder.read(QStringLiteral("event.dbf"));
    const int headerLength = 68 + 2 * 48 + 1;
    QCOMPARE(b.size(), headerLength + 1); // header, then the end-of-file mark
    QCOMPARE(uint8_t(b[0]), uint8_t(0x8C));
    QCOMPARE(uint8_t(b[8]) | (uint8_t(b[9]) << 8), headerLength);
    QCOMPARE(uint8_t(b[10]) | (uint8_t(b[11]) << 8), 1 + 8 + 10);
    QCOMPARE(b.mid(4, 4), QByteArray(4, '\0'));             // no records
    QCOMPARE(uint8_t(b[29]), uint8_t(0));                   // language id unused on level 7
    QCOMPARE(b.mid(32, 10), QByteArray("DB1251RU0\0", 10)); // language driver name
    QCOMPARE(b.mid(68, 5), QByteArray("DATE\0", 5));        // first descriptor
    QCOMPARE(b[68 + 32], 'N');
    QCOMPARE(uint8_t(b[68 + 33]), uint8_t(8));
    QCOMPARE(uint8_t(b[68 + 34]), uint8_t(0));
    QCOMPARE(b.mid(68 + 48, 5), QByteArray("NOTE\0", 5));
    QCOMPARE(b[68 + 48 + 32], 'M');
    QCOMPARE(uint8_t(b[68 + 48 + 33]), uint8_t(10));
    QCOMPARE(uint8_t(b[headerLength - 1]), uint8_t(0x0D));
    QCOMPARE(uint8_t(b[headerLength]), uint8_t(0x1A));

    const QByteArray memo = folder.read(QStringLiteral("event.dbt"));
    QCOMPARE(memo.size(), 512);
    QCOMPARE(memo.left(4), QByteArray("\x01\0\0\0", 4)); // next free block
    QCOMPARE(uint8_t(memo[20]) | (uint8_t(memo[21]) << 8), 512);
}

void TestDbfTable::level3HeaderFollowsThePublishedLayout()
{
    TestDataFolder folder;
    QVERIFY(DbfTable::create(folder.filePath(QStringLiteral("category.dbf")), Level::Dbase3,
                             {{QStringLiteral("NAME"), 'C', 30, 0}}, QString(), nullptr));
    const QByteArray b = folder.read(QStringLiteral("category.dbf"));
    QCOMPARE(uint8_t(b[0]), uint8_t(0x03));
    QCOMPARE(uint8_t(b[8]) | (uint8_t(b[9]) << 8), 32 + 32 + 1);
    QCOMPARE(uint8_t(b[10]) | (uint8_t(b[11]) << 8), 31);
    QCOMPARE(uint8_t(b[29]), uint8_t(0xC9)); // Russian Windows
    QCOMPARE(b.mid(32, 11), QByteArray("NAME\0\0\0\0\0\0\0", 11));
    QCOMPARE(b[32 + 11], 'C');
    QCOMPARE(uint8_t(b[32 + 16]), uint8_t(30));
    QCOMPARE(uint8_t(b[64]), uint8_t(0x0D));
}

void TestDbfTable::lastUpdateDateComesFromTheClock()
{
    TestClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase3, {{QStringLiteral("NAME"), 'C', 10, 0}}, QString(),
                             nullptr));
    QCOMPARE(folder.read(QStringLiteral("t.dbf")).mid(1, 3),
             QByteArray("\x7e\x0c\x0f", 3)); // 126, 12, 15
    // An append writes the day it happened.
    clock.set(QDateTime(QDate(2027, 1, 2), QTime(8, 0)));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(table.append() && table.post());
    table.close();
    QCOMPARE(folder.read(QStringLiteral("t.dbf")).mid(1, 3), QByteArray("\x7f\x01\x02", 3));
}

void TestDbfTable::everyFieldTypeRoundTrips()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    {
        DbfTable table;
        QVERIFY(table.open(path, QString()));
        QVERIFY(table.append());
        QVERIFY(table.setInteger(QStringLiteral("DATE"), 20261215));
        QVERIFY(table.setString(QStringLiteral("TIME"), QStringLiteral("09:30")));
        QVERIFY(table.setString(QStringLiteral("TEMA"), QStringLiteral("  Встреча с Ёлкиным  ")));
        QVERIFY(table.setFloat(QStringLiteral("PLANMONEY"), 1234.567));
        QVERIFY(table.setDate(QStringLiteral("DATEBEG"), QDate(2026, 2, 28)));
        QVERIFY(table.setBool(QStringLiteral("DONE"), true));
        QVERIFY(
            table.setString(QStringLiteral("NOTE"), QStringLiteral("Заметка\r\nвторая строка")));
        QVERIFY(table.setBytes(QStringLiteral("FOTO"), picture(3000)));
        QVERIFY2(table.post(), qPrintable(table.errorString()));
        QCOMPARE(table.recNo(), 1u);
    }
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QCOMPARE(table.recordCount(), 1u);
    QCOMPARE(table.asInteger(QStringLiteral("DATE")), 20261215);
    QCOMPARE(table.asString(QStringLiteral("TIME")), QStringLiteral("09:30"));
    // Leading blanks are kept as stored; trailing padding is not part of the value.
    QCOMPARE(table.asString(QStringLiteral("TEMA")), QStringLiteral("  Встреча с Ёлкиным"));
    QCOMPARE(table.asFloat(QStringLiteral("PLANMONEY")), 1234.57);
    QCOMPARE(table.asString(QStringLiteral("PLANMONEY")), QStringLiteral("1234.57"));
    QCOMPARE(table.asDate(QStringLiteral("DATEBEG")), QDate(2026, 2, 28));
    QCOMPARE(table.asBool(QStringLiteral("DONE")), true);
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QStringLiteral("Заметка\r\nвторая строка"));
    QCOMPARE(table.asBytes(QStringLiteral("FOTO")), picture(3000));
    QVERIFY(table.hasField(QStringLiteral("note")));
    QVERIFY(!table.hasField(QStringLiteral("NOPE")));

    // Blank values.
    QVERIFY(table.edit());
    for (const char* name : {"DATE", "TIME", "PLANMONEY", "DATEBEG", "DONE", "NOTE", "FOTO"})
        QVERIFY(table.clearValue(QString::fromLatin1(name)));
    QVERIFY(table.post());
    QVERIFY(table.first());
    QVERIFY(table.isBlankValue(QStringLiteral("DATE")));
    QCOMPARE(table.asInteger(QStringLiteral("DATE")), 0);
    QVERIFY(!table.asDate(QStringLiteral("DATEBEG")).isValid());
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QString());
    QVERIFY(table.isBlankValue(QStringLiteral("FOTO")));
}

void TestDbfTable::memoGrowsAndShrinksAndPictureSurvives()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("contact.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    const QString longText = QString(700, u'Ж') + QStringLiteral("конец");
    const QByteArray photo = picture(100 * 1024);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(table.append());
        QVERIFY(table.setString(QStringLiteral("TEMA"), QStringLiteral("запись %1").arg(i)));
        QVERIFY(table.setString(QStringLiteral("NOTE"), longText + QString::number(i)));
        QVERIFY(table.setBytes(QStringLiteral("FOTO"), photo));
        QVERIFY(table.post());
    }
    // Record 2 grows past its blocks, then shrinks; its neighbours keep theirs.
    QVERIFY(table.setRecNo(2));
    QVERIFY(table.edit());
    const QString longer = QString(3000, u'я');
    QVERIFY(table.setString(QStringLiteral("NOTE"), longer));
    QVERIFY(table.post());
    QVERIFY(table.setRecNo(2));
    QCOMPARE(table.asString(QStringLiteral("NOTE")), longer);
    QVERIFY(table.edit());
    QVERIFY(table.setString(QStringLiteral("NOTE"), QStringLiteral("коротко")));
    QVERIFY(table.post());

    DbfTable again;
    QVERIFY(again.open(path, QString()));
    QVERIFY(again.setRecNo(1));
    QCOMPARE(again.asString(QStringLiteral("NOTE")), longText + u'0');
    QVERIFY(again.setRecNo(2));
    QCOMPARE(again.asString(QStringLiteral("NOTE")), QStringLiteral("коротко"));
    QCOMPARE(again.asBytes(QStringLiteral("FOTO")), photo);
    QVERIFY(again.setRecNo(3));
    QCOMPARE(again.asString(QStringLiteral("NOTE")), longText + u'2');
    QCOMPARE(again.asBytes(QStringLiteral("FOTO")), photo);
}

void TestDbfTable::aBulkAppendGivenUpLeavesTheFilesAsTheyWere_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QString();
    QTest::newRow("enciphered") << QStringLiteral("секрет");
}

void TestDbfTable::aBulkAppendGivenUpLeavesTheFilesAsTheyWere()
{
    QFETCH(QString, password);
    TestClock clock(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("contact.dbf"));
    const QString memo = folder.filePath(QStringLiteral("contact.dbt"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, password, nullptr));
    DbfTable table;
    QVERIFY(table.open(path, password));
    for (int i = 0; i < 2; ++i) {
        QVERIFY(table.append() && table.setString(QStringLiteral("TEMA"), QStringLiteral("было")) &&
                table.setString(QStringLiteral("NOTE"), QString(600, u'ж')) && table.post());
    }
    auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray tableBefore = bytes(path);
    const QByteArray memoBefore = bytes(memo);
    // Another program's view of the table while the appends go on.
    DbfTable other;
    QVERIFY(other.open(path, password));

    QVERIFY(table.beginBulkAppend());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(table.append() &&
                table.setString(QStringLiteral("TEMA"), QStringLiteral("новая %1").arg(i)) &&
                table.setString(QStringLiteral("NOTE"), QString(900, u'я')) &&
                table.setBytes(QStringLiteral("FOTO"), picture(3000)) && table.post());
    }
    QCOMPARE(other.recordCount(), 2u);
    QVERIFY(table.abortBulkAppend());

    QCOMPARE(bytes(path), tableBefore);
    QCOMPARE(bytes(memo), memoBefore);
    QCOMPARE(table.recordCount(), 2u);
    QCOMPARE(temasInOrder(table), QStringList({QStringLiteral("было"), QStringLiteral("было")}));
    // The header lock is free again: the other program appends, and its memo reads back.
    other.setLockTimeout(100);
    QVERIFY(other.append() && other.setString(QStringLiteral("NOTE"), QStringLiteral("после")) &&
            other.post());
    DbfTable again;
    QVERIFY(again.open(path, password));
    QCOMPARE(again.recordCount(), 3u);
    QVERIFY(again.setRecNo(3));
    QCOMPARE(again.asString(QStringLiteral("NOTE")), QStringLiteral("после"));
}

void TestDbfTable::textIsCutAndNumbersMustFit()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(table.append());
    QVERIFY(table.setString(QStringLiteral("TIME"), QStringLiteral("12:345678")));
    QCOMPARE(table.asString(QStringLiteral("TIME")), QStringLiteral("12:34"));
    QVERIFY(!table.setInteger(QStringLiteral("DATE"), 123456789));
    QVERIFY(table.errorString().contains(QStringLiteral("не помещается")));
    QVERIFY(!table.setString(QStringLiteral("PLANMONEY"), QStringLiteral("много")));
    QVERIFY(!table.setString(QStringLiteral("DATEBEG"), QStringLiteral("31.02.2026")));
    QVERIFY(!table.setString(QStringLiteral("NOSUCH"), QStringLiteral("x")));
    QVERIFY(table.errorString().contains(QStringLiteral("NOSUCH")));
}

void TestDbfTable::longNumbersFromOtherProgramsAreRead()
{
    // Twenty digits written by another program: more than a 64-bit integer holds.
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase3, {{QStringLiteral("BIG"), 'N', 20, 0}}, QString(),
                             nullptr));
    {
        DbfTable table;
        QVERIFY(table.open(path, QString()));
        QVERIFY(table.append() && table.setBytes(QStringLiteral("BIG"), "88888888888888888888") &&
                table.post());
    }
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QCOMPARE(table.asFloat(QStringLiteral("BIG")), 88888888888888888888.0);
    QCOMPARE(table.asString(QStringLiteral("BIG")), QStringLiteral("88888888888888888888"));
}

void TestDbfTable::packMovesRecordsAcrossItsReadBlocks_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QString();
    QTest::newRow("enciphered") << QStringLiteral("ключ");
}

void TestDbfTable::packMovesRecordsAcrossItsReadBlocks()
{
    // Enough wide records for several of the blocks a pack reads at a time; every seventh and
    // the first few deleted, so records move within a block and from one block into another.
    QFETCH(QString, password);
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, password, nullptr));
    DbfTable table;
    QVERIFY(table.open(path, password));
    constexpr int kRecords = 4000;
    QVERIFY(table.beginBulkAppend());
    for (int i = 1; i <= kRecords; ++i)
        QVERIFY(addEvent(table, 20260000 + i, QStringLiteral("запись %1").arg(i)));
    QVERIFY(table.endBulkAppend());
    QStringList expected;
    for (int i = 1; i <= kRecords; ++i) {
        if (i <= 3 || i % 7 == 0) {
            QVERIFY(table.setRecNo(std::uint32_t(i)) && table.deleteRecord());
        } else {
            expected << QStringLiteral("запись %1").arg(i);
        }
    }
    QVERIFY2(table.pack(), qPrintable(table.errorString()));
    QCOMPARE(table.recordCount(), std::uint32_t(expected.size()));
    QCOMPARE(temasInOrder(table), expected);
    // Read afresh, the file says the same; the day kept with each record came along.
    DbfTable again;
    QVERIFY(again.open(path, password));
    QCOMPARE(temasInOrder(again), expected);
    QVERIFY(again.setRecNo(1));
    QCOMPARE(again.asInteger(QStringLiteral("DATE")), 20260004);
}

void TestDbfTable::level3MemosAroundTheReadWindow()
{
    // dBase III memos end at 1A 1A; lengths around the 32 KB the reader takes in one go put
    // the end marker on both sides of that boundary and across it.
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase3, {{QStringLiteral("NOTE"), 'M', 10, 0}}, QString(),
                             nullptr));
    const QList<int> lengths = {0, 1, 511, 512, 32765, 32766, 32767, 32768, 32769, 70000, 3};
    QStringList notes;
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    for (int n = 0; n < lengths.size(); ++n) {
        QString note(lengths.at(n), QChar(u'а' + n));
        if (!note.isEmpty())
            note[note.size() - 1] = u'!';
        notes << note;
        QVERIFY(table.append() && table.setString(QStringLiteral("NOTE"), note) && table.post());
    }
    QStringList forward;
    for (bool ok = table.first(); ok; ok = table.next())
        forward << table.asStringView(0).toString();
    QCOMPARE(forward, notes);
    for (int n = lengths.size(); n >= 1; --n) {
        QVERIFY(table.setRecNo(std::uint32_t(n)));
        QCOMPARE(table.asString(0), notes.at(n - 1));
    }
}

void TestDbfTable::viewsOfTwoMemosStayApart_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("dBase III") << int(Level::Dbase3);
    QTest::newRow("dBase 7") << int(Level::Dbase7);
}

void TestDbfTable::viewsOfTwoMemosStayApart()
{
    QFETCH(int, level);
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(
        path, Level(level),
        {{QStringLiteral("NOTE"), 'M', 10, 0}, {QStringLiteral("MORE"), 'M', 10, 0}}, QString(),
        nullptr));
    const QString shortNote = QStringLiteral("коротко");
    const QString longNote = QString(6000, u'д');
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(table.append() && table.setString(QStringLiteral("NOTE"), shortNote) &&
            table.setString(QStringLiteral("MORE"), longNote) && table.post());
    QVERIFY(table.first());
    // A view stays valid until the table moves: reading the longer memo after it must leave
    // the first view as it was.
    const QStringView first = table.asStringView(0);
    const QStringView second = table.asStringView(1);
    QCOMPARE(first.toString(), shortNote);
    QCOMPARE(second.toString(), longNote);
    QCOMPARE(table.asStringView(0).toString(), shortNote);
    QCOMPARE(second.toString(), longNote);
}

void TestDbfTable::viewsAndStringsAgreeAndFollowTheRecord()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7,
                             {{QStringLiteral("TEXT"), 'C', 40, 0},
                              {QStringLiteral("N"), 'N', 6, 1},
                              {QStringLiteral("NOTE"), 'M', 10, 0},
                              {QStringLiteral("TAIL"), 'C', 5, 0}},
                             QString(), nullptr));
    // Lengths around the 16-byte steps of the blank skipping, inner blanks, trailing controls.
    // TAIL is shorter than a step, and the memo's block number right before it is not blank.
    const QStringList texts = {QString(),
                               QStringLiteral("a"),
                               QString(15, u'я'),
                               QString(16, u'я'),
                               QString(17, u'я'),
                               QStringLiteral("два  слова"),
                               QString(23, u'x') + QStringLiteral("	"),
                               QString(40, u'Ж'),
                               QStringLiteral("  ведущие пробелы")};
    const QStringList tails = {QString(), QStringLiteral("x"), QStringLiteral("хвост"),
                               QStringLiteral(" x\t")};
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    for (qsizetype n = 0; n < texts.size(); ++n) {
        const QString& text = texts.at(n);
        QVERIFY(table.append() && table.setString(QStringLiteral("TEXT"), text) &&
                table.setFloat(QStringLiteral("N"), text.size() / 2.0) &&
                table.setString(QStringLiteral("NOTE"), text) &&
                table.setString(QStringLiteral("TAIL"), tails.at(n % 4)) && table.post());
    }
    int i = 0;
    for (bool ok = table.first(); ok; ok = table.next(), ++i) {
        QString expected = texts.at(i);
        while (!expected.isEmpty() && expected.back().unicode() <= u' ')
            expected.chop(1);
        QCOMPARE(table.asStringView(0).toString(), expected);
        QCOMPARE(table.asString(0), expected);
        QCOMPARE(table.asStringView(1).toString(),
                 QString::number(texts.at(i).size() / 2.0, 'f', 1));
        QCOMPARE(table.asStringView(2).toString(), texts.at(i));
        // The tab at the end is a blank too.
        const QString tail = i % 4 == 3 ? QStringLiteral(" x") : tails.at(i % 4);
        QCOMPARE(table.asStringView(3).toString(), tail);
        QCOMPARE(table.asString(3), tail);
    }
    QCOMPARE(i, texts.size());
    // A view read before an edit does not survive it: the next view shows the new value.
    QVERIFY(table.setRecNo(2));
    QCOMPARE(table.asStringView(0).toString(), QStringLiteral("a"));
    QVERIFY(table.edit() && table.setString(QStringLiteral("TEXT"), QStringLiteral("бб")));
    QCOMPARE(table.asStringView(0).toString(), QStringLiteral("бб"));
    table.cancel();
    QCOMPARE(table.asStringView(0).toString(), QStringLiteral("a"));
}

void TestDbfTable::navigationSkipsDeletedAndPackKeepsOrder()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    for (int i = 1; i <= 6; ++i) {
        QVERIFY(addEvent(table, 20260100 + i, QStringLiteral("e%1").arg(i)));
        QVERIFY(table.edit());
        QVERIFY(table.setString(QStringLiteral("NOTE"), QStringLiteral("note %1").arg(i)));
        QVERIFY(table.post());
    }
    QVERIFY(table.setRecNo(2));
    QVERIFY(table.deleteRecord());
    QVERIFY(table.setRecNo(5));
    QVERIFY(table.deleteRecord());
    QCOMPARE(temasInOrder(table), QStringList({QStringLiteral("e1"), QStringLiteral("e3"),
                                               QStringLiteral("e4"), QStringLiteral("e6")}));
    QVERIFY(table.first());
    QVERIFY(table.bof());
    QVERIFY(table.next());
    QCOMPARE(table.recNo(), 3u);
    QVERIFY(table.last());
    QVERIFY(table.eof());
    QCOMPARE(table.recNo(), 6u);
    QVERIFY(table.prior());
    QCOMPARE(table.recNo(), 4u);
    QVERIFY(table.next());
    QCOMPARE(table.recNo(), 6u);

    QCOMPARE(table.recordCount(), 6u);
    QVERIFY2(table.pack(), qPrintable(table.errorString()));
    QCOMPARE(table.recordCount(), 4u);
    QCOMPARE(QFile(path).size(),
             68 + 8 * 48 + 1 + 4 * qint64(1 + 8 + 5 + 80 + 12 + 8 + 1 + 10 + 10) + 1);
    QStringList notes;
    for (bool ok = table.first(); ok; ok = table.next())
        notes << table.asString(QStringLiteral("NOTE"));
    QCOMPARE(notes, QStringList({QStringLiteral("note 1"), QStringLiteral("note 3"),
                                 QStringLiteral("note 4"), QStringLiteral("note 6")}));
    QVERIFY(table.setRecNo(2));
    QCOMPARE(table.asString(QStringLiteral("TEMA")), QStringLiteral("e3"));
}

void TestDbfTable::emptyTableIsAtEndAndStart()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase3, {{QStringLiteral("NAME"), 'C', 30, 0}}, QString(),
                             nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(!table.first());
    QVERIFY(table.eof() && table.bof());
    QVERIFY(!table.next());
    QCOMPARE(table.recNo(), 0u);
    QCOMPARE(table.asString(QStringLiteral("NAME")), QString());
    QVERIFY(!table.edit());
    QVERIFY(!table.setRecNo(1));
    QVERIFY(table.pack());
}

void TestDbfTable::filters_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a day") << QStringLiteral("DATE=20261215")
                           << QStringList{QStringLiteral("Дом: уборка"), QStringLiteral("дОМОВОЙ"),
                                          QStringLiteral("Работа")};
    QTest::newRow("cyrillic prefix, any case")
        << QStringLiteral("TEMA=\"дом*\"")
        << QStringList{QStringLiteral("Дом: уборка"), QStringLiteral("дОМОВОЙ"),
                       QStringLiteral("Дом")};
    QTest::newRow("and") << QStringLiteral("DATE=20261215 AND TEMA=\"Дом*\"")
                         << QStringList{QStringLiteral("Дом: уборка"), QStringLiteral("дОМОВОЙ")};
    QTest::newRow("quoted number on a numeric field")
        << QStringLiteral("DATE=\"20261216\"") << QStringList{QStringLiteral("Дом")};
    QTest::newRow("whole text") << QStringLiteral("TEMA=\"дом\"")
                                << QStringList{QStringLiteral("Дом")};
    QTest::newRow("time prefix") << QStringLiteral("TIME=\"09*\"")
                                 << QStringList{QStringLiteral("Работа")};
    QTest::newRow("nothing matches") << QStringLiteral("DATE=19990101") << QStringList();
}

void TestDbfTable::filters()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, expected);
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(addEvent(table, 20261215, QStringLiteral("Дом: уборка")));
    QVERIFY(addEvent(table, 20261215, QStringLiteral("дОМОВОЙ")));
    QVERIFY(addEvent(table, 20261216, QStringLiteral("Дом")));
    QVERIFY(addEvent(table, 20261215, QStringLiteral("Работа"), QStringLiteral("09:00")));
    QVERIFY(addEvent(table, 20261214, QStringLiteral("Прочее")));

    QVERIFY2(table.setFilterExpression(expression), qPrintable(table.errorString()));
    QVERIFY2(table.setFiltered(true), qPrintable(table.errorString()));
    QCOMPARE(temasInOrder(table), expected);
    // The filter also holds when walking backwards.
    QStringList backwards;
    for (bool ok = table.last(); ok; ok = table.prior())
        backwards.prepend(table.asString(QStringLiteral("TEMA")));
    QCOMPARE(backwards, expected);
    QVERIFY(table.setFiltered(false));
    QCOMPARE(temasInOrder(table).size(), 5);
}

void TestDbfTable::invalidFilterFailsWhenSwitchedOn()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(addEvent(table, 20261215, QStringLiteral("x")));
    const QStringList bad = {
        QStringLiteral("DATE=="),        QStringLiteral("DATE=\"2026"),
        QStringLiteral("NOSUCH=1"),      QStringLiteral("TEMA=5"),
        QStringLiteral("DATE=\"дом*\""), QStringLiteral("DATE=1 OR DATE=2"),
        QStringLiteral("NOTE=\"x*\""),   QStringLiteral("TEMA=\"a*b\""),
        QStringLiteral("DATE=\"abc\""),  QStringLiteral("DATE=1 AND"),
    };
    for (const QString& expression : bad) {
        table.setFilterExpression(expression);
        QVERIFY2(!table.setFiltered(true), qPrintable(expression));
        QVERIFY2(table.errorString().contains(QStringLiteral("неверное условие отбора")),
                 qPrintable(table.errorString()));
        QVERIFY(!table.isFiltered());
    }
    // Typed text goes in as a value: quotes and AND in it are just characters.
    Filter typed;
    typed.all.append({QStringLiteral("TEMA"), Condition::Kind::TextBeginsWith, 0,
                      QStringLiteral("x\" AND DATE=1")});
    table.setFilter(typed);
    QVERIFY(table.setFiltered(true));
    QVERIFY(table.eof());
}

void TestDbfTable::filterKeepsTheCurrentRecordWhenItMatches()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    for (int day : {1, 2, 1, 2})
        QVERIFY(addEvent(table, day, QStringLiteral("e")));
    QVERIFY(table.setRecNo(4));
    QVERIFY(table.setFilterExpression(QStringLiteral("DATE=2")) && table.setFiltered(true));
    QCOMPARE(table.recNo(), 4u);
    QVERIFY(table.setFiltered(false));
    QCOMPARE(table.recNo(), 4u);
    QVERIFY(table.setRecNo(3));
    QVERIFY(table.setFiltered(true));
    QCOMPARE(table.recNo(), 2u); // record 3 is not visited: the first one that is
}

void TestDbfTable::listedRecordsAreThoseAWalkVisits_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<int>("expected");
    // 2600 records, 238 of them deleted.
    QTest::newRow("every record") << QString() << QString() << false << 2362;
    QTest::newRow("cyrillic prefix, any case")
        << QString() << QStringLiteral("TEMA=\"дом*\"") << false << 788;
    QTest::newRow("a number far from the deletion flag")
        << QString() << QStringLiteral("PLANMONEY=1500.5") << false << 394;
    QTest::newRow("fields apart and side by side")
        << QString() << QStringLiteral("PLANMONEY=1500.5 AND TIME=\"09*\" AND DATE=20260003")
        << false << 40;
    QTest::newRow("whole text") << QString() << QStringLiteral("TIME=\"09:00\"") << false << 590;
    QTest::newRow("nothing matches") << QString() << QStringLiteral("DATE=19990101") << false << 0;
    QTest::newRow("index order") << QString() << QString() << true << 2362;
    QTest::newRow("index order and a filter")
        << QString() << QStringLiteral("TEMA=\"Раб*\" AND DATE=20260002") << true << 314;
    QTest::newRow("enciphered") << QStringLiteral("ключ") << QString() << false << 2362;
    QTest::newRow("enciphered and a filter")
        << QStringLiteral("ключ") << QStringLiteral("TEMA=\"дом*\"") << false << 788;
}

void TestDbfTable::listedRecordsAreThoseAWalkVisits()
{
    // A list reads only the bytes its filter compares: it must still list exactly what a walk
    // through the table visits, in the same order.
    QFETCH(QString, password);
    QFETCH(QString, expression);
    QFETCH(bool, indexed);
    QFETCH(int, expected);
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, password, nullptr));
    DbfTable table;
    QVERIFY(table.open(path, password));
    QVERIFY2(addListedEvents(table, 2600), qPrintable(table.errorString()));
    if (indexed)
        QVERIFY(table.createIndex(folder.filePath(QStringLiteral("event.ntx")),
                                  QStringLiteral("TEMA"), false));
    QVERIFY2(table.setFilterExpression(expression) && table.setFiltered(!expression.isEmpty()),
             qPrintable(table.errorString()));

    const QList<std::uint32_t> listed = table.visibleRecords();
    QCOMPARE(listed.size(), expected);
    QCOMPARE(listed, recnosInOrder(table));
    // Listed again, after a record changed so that it no longer matches, or was deleted.
    QVERIFY(!listed.isEmpty() || expected == 0);
    if (!listed.isEmpty()) {
        QVERIFY(table.setRecNo(listed.at(listed.size() / 2)) && table.deleteRecord());
        const QList<std::uint32_t> again = table.visibleRecords();
        QCOMPARE(again.size(), expected - 1);
        QCOMPARE(again, recnosInOrder(table));
    }
}

void TestDbfTable::aListFollowsWhatAnotherProgramDidToTheFile()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(addListedEvents(table, 2600));
    QVERIFY(table.setFilterExpression(QStringLiteral("TEMA=\"дом*\"")) && table.setFiltered(true));
    QCOMPARE(table.visibleRecords().size(), 788);

    // The other program has the file open on its own. What it appends, first a few records and
    // then more than the file held before, is listed.
    DbfTable other;
    QVERIFY(other.open(path, QString()));
    for (int i = 0; i < 3; ++i)
        QVERIFY(addEvent(other, 20261231, QStringLiteral("Дом у моря")));
    QCOMPARE(table.visibleRecords().size(), 791);
    QVERIFY(other.beginBulkAppend());
    for (int i = 0; i < 12000; ++i)
        QVERIFY(addEvent(other, 20261231, QStringLiteral("Дом в лесу %1").arg(i)));
    QVERIFY(other.endBulkAppend());
    QList<std::uint32_t> listed = table.visibleRecords();
    QCOMPARE(listed.size(), 12791);
    QCOMPARE(listed, recnosInOrder(table));

    // It deletes all but the first 1000 records and packs the table: the file is cut short
    // under the list, which lists what is left.
    for (std::uint32_t recno = 1001; recno <= other.recordCount(); ++recno)
        QVERIFY(other.setRecNo(recno) && other.deleteRecord());
    QVERIFY2(other.pack(), qPrintable(other.errorString()));
    listed = table.visibleRecords();
    QCOMPARE(listed.size(), 303);
    QCOMPARE(listed, recnosInOrder(table));
}

void TestDbfTable::aMapOfAFileCutShortFailsInsteadOfCrashing()
{
    TestDataFolder folder;
    QByteArray bytes(16 * 4096, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + (i >> 8)) & 0xFF);
    const QString path = folder.write(QStringLiteral("bytes.bin"), bytes);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    MappedFile map;
    QVERIFY(map.cover(fd, bytes.size()));
    QVERIFY(map.length() >= bytes.size());

    // Two runs of each of 16 records of 4096 bytes.
    const QList<MappedFile::Span> spans = {{10, 4}, {4000, 3}};
    QByteArray expected;
    for (int record = 0; record < 16; ++record)
        expected += bytes.mid(record * 4096 + 10, 4) + bytes.mid(record * 4096 + 4000, 3);
    QByteArray out(expected.size(), '\0');
    QVERIFY(map.gather(0, 4096, 16, spans, out.data()));
    QCOMPARE(out, expected);

    // Another program cuts the file to its first two records: reading the others fails, and
    // the program goes on.
    QVERIFY(QFile::resize(path, 2 * 4096));
    QVERIFY(!map.gather(0, 4096, 16, spans, out.data()));
    QVERIFY(!map.gather(15 * 4096, 4096, 1, spans, out.data()));
    out.fill('\0');
    QVERIFY(map.gather(0, 4096, 2, spans, out.data()));
    QCOMPARE(out.left(14), expected.left(14));
    // Past the map, or runs outside the record, nothing is read.
    QVERIFY(!map.gather(map.length() - 4096, 4096, 2, spans, out.data()));
    QVERIFY(!map.gather(0, 4096, 1, {{4090, 7}}, out.data()));
    ::close(fd);
}

void TestDbfTable::indexOrdersByStoredValue()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("event.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(addEvent(table, 20261215, QStringLiteral("Борис")));
    QVERIFY(addEvent(table, 9, QStringLiteral("Анна")));
    QVERIFY(addEvent(table, 100, QStringLiteral("Вера")));
    QVERIFY(addEvent(table, 20261215, QStringLiteral("Алла")));
    const QString ntx = folder.filePath(QStringLiteral("event.ntx"));

    QVERIFY2(table.createIndex(ntx, QStringLiteral("TEMA"), false),
             qPrintable(table.errorString()));
    QCOMPARE(temasInOrder(table), QStringList({QStringLiteral("Алла"), QStringLiteral("Анна"),
                                               QStringLiteral("Борис"), QStringLiteral("Вера")}));
    // Numbers by value, not by their text; equal keys keep file order.
    QVERIFY(table.createIndex(ntx, QStringLiteral("DATE"), true));
    QCOMPARE(temasInOrder(table), QStringList({QStringLiteral("Борис"), QStringLiteral("Алла"),
                                               QStringLiteral("Вера"), QStringLiteral("Анна")}));
    // A record added while the index is active takes its place in it.
    QVERIFY(addEvent(table, 500, QStringLiteral("Галя")));
    QCOMPARE(temasInOrder(table).at(2), QStringLiteral("Галя"));
    // Filter and index together.
    QVERIFY(table.setFilterExpression(QStringLiteral("DATE=20261215")));
    QVERIFY(table.setFiltered(true));
    QCOMPARE(temasInOrder(table), QStringList({QStringLiteral("Борис"), QStringLiteral("Алла")}));
    QVERIFY(table.setFiltered(false));

    table.dropIndexes();
    QCOMPARE(temasInOrder(table),
             QStringList({QStringLiteral("Борис"), QStringLiteral("Анна"), QStringLiteral("Вера"),
                          QStringLiteral("Алла"), QStringLiteral("Галя")}));
    QVERIFY(!table.createIndex(ntx, QStringLiteral("NOTE"), false));

    // A link planted where the index goes is not followed: the file it points at stays whole.
    const QString victim = folder.write(QStringLiteral("victim.txt"), "keep me");
    const QString planted = folder.filePath(QStringLiteral("planted.ntx"));
    QVERIFY(QFile::link(victim, planted));
    QVERIFY(!table.createIndex(planted, QStringLiteral("TEMA"), false));
    QCOMPARE(folder.read(QStringLiteral("victim.txt")), QByteArray("keep me"));
}

void TestDbfTable::indexFollowsEachStoredKey_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("numeric");
    QTest::newRow("text") << false << false;
    QTest::newRow("text, descending") << true << false;
    QTest::newRow("numbers, negative ones too") << false << true;
}

void TestDbfTable::indexFollowsEachStoredKey()
{
    // Edits and appends in a tree three pages deep, with many equal keys; after each round
    // the order visited and the index file both match a sort of the whole table.
    QFETCH(bool, descending);
    QFETCH(bool, numeric);
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(
        DbfTable::create(path, Level::Dbase7,
                         {{QStringLiteral("NAME"), 'C', 10, 0}, {QStringLiteral("NUM"), 'N', 6, 0}},
                         QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    const QString field = numeric ? QStringLiteral("NUM") : QStringLiteral("NAME");
    std::uint32_t seed = 12345;
    auto random = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    auto store = [&](bool append) {
        const int value = int(random(400)) - (numeric ? 200 : 0);
        if (append)
            QVERIFY(table.append());
        else
            QVERIFY(table.edit());
        QVERIFY(numeric ? table.setInteger(field, value)
                        : table.setString(
                              field, QStringLiteral("k%1").arg(value, 3, 10, QLatin1Char('0'))));
        QVERIFY2(table.post(), qPrintable(table.errorString()));
    };
    for (int i = 0; i < 3000; ++i)
        store(true);
    const QString ntx = folder.filePath(QStringLiteral("t.ntx"));
    QVERIFY(table.createIndex(ntx, field, descending));

    auto sortByHand = [&](QList<std::uint32_t>& order) {
        QList<std::pair<double, std::uint32_t>> all;
        QByteArray record;
        for (std::uint32_t recno = 1; recno <= table.recordCount(); ++recno) {
            QVERIFY(table.readRecord(recno, &record));
            const QString text = table.fieldText(record, table.fieldIndex(field));
            all.append({numeric ? text.toDouble() : double(text.mid(1).toInt()), recno});
        }
        std::stable_sort(all.begin(), all.end(), [descending](const auto& a, const auto& b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
        for (const auto& [value, recno] : all)
            order << recno;
    };
    for (int round = 0; round < 8; ++round) {
        for (int step = 0; step < 150; ++step) {
            const bool append = random(5) == 0;
            if (!append)
                QVERIFY(table.setRecNo(1 + random(table.recordCount())));
            store(append);
        }
        QList<std::uint32_t> expected;
        sortByHand(expected);
        QList<std::uint32_t> visited;
        for (bool ok = table.first(); ok; ok = table.next())
            visited << table.recNo();
        QCOMPARE(visited, expected);

        QFile file(ntx);
        QVERIFY(file.open(QIODevice::ReadOnly));
        NtxInfo info;
        QList<std::uint32_t> order;
        QString error;
        QVERIFY2(ReadNtx(file.readAll(), table.recordCount(), &info, &order, &error),
                 qPrintable(error));
        QCOMPARE(order, expected);
    }
}

void TestDbfTable::indexFileIsReadBack()
{
    // Enough records for a tree several pages deep.
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase3, {{QStringLiteral("NAME"), 'C', 40, 0}}, QString(),
                             nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        QVERIFY(table.append());
        QVERIFY(table.setString(
            QStringLiteral("NAME"),
            QStringLiteral("k%1").arg((i * 7919) % count, 5, 10, QLatin1Char('0'))));
        QVERIFY(table.post());
    }
    const QString ntx = folder.filePath(QStringLiteral("t.ntx"));
    QVERIFY(table.createIndex(ntx, QStringLiteral("NAME"), false));
    QFile file(ntx);
    QVERIFY(file.open(QIODevice::ReadOnly));
    NtxInfo info;
    QList<std::uint32_t> order;
    QString error;
    QVERIFY2(ReadNtx(file.readAll(), count, &info, &order, &error), qPrintable(error));
    QCOMPARE(info.expression, QStringLiteral("NAME"));
    QCOMPARE(info.keySize, 40);
    QCOMPARE(order.size(), count);
    QVERIFY(QFile(ntx).size() > 3 * 1024);

    DbfTable reader;
    QVERIFY(reader.open(path, QString()));
    QVERIFY2(reader.openIndex(ntx), qPrintable(reader.errorString()));
    QString previous;
    int seen = 0;
    for (bool ok = reader.first(); ok; ok = reader.next()) {
        const QString name = reader.asString(QStringLiteral("NAME"));
        QVERIFY(previous < name);
        previous = name;
        ++seen;
    }
    QCOMPARE(seen, count);
}

void TestDbfTable::editingNeedsEditMode()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(addEvent(table, 1, QStringLiteral("a")));
    QVERIFY(!table.setString(QStringLiteral("TEMA"), QStringLiteral("b")));
    QVERIFY(table.edit());
    QVERIFY(table.setString(QStringLiteral("TEMA"), QStringLiteral("b")));
    table.cancel();
    QCOMPARE(table.asString(QStringLiteral("TEMA")), QStringLiteral("a"));
    // Appending and then cancelling leaves nothing behind.
    QVERIFY(table.append());
    table.cancel();
    QCOMPARE(table.recordCount(), 1u);
}

void TestDbfTable::damagedFilesGiveCleanErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    DbfTable::create(path, Level::Dbase7, kEventFields.mid(0, 3), QString(), nullptr);
    {
        DbfTable table;
        table.open(path, QString());
        addEvent(table, 20261215, QStringLiteral("one"));
        addEvent(table, 20261216, QStringLiteral("two"));
    }
    const QByteArray good = folder.read(QStringLiteral("t.dbf"));

    QTest::newRow("empty file") << QByteArray() << QStringLiteral("слишком короток");
    QTest::newRow("truncated header") << good.left(40) << QStringLiteral("заголов");
    QByteArray manyRecords = good;
    manyRecords[4] = char(0xFF);
    manyRecords[5] = char(0xFF);
    QTest::newRow("record count beyond the file")
        << manyRecords << QStringLiteral("больше, чем в файле");
    QByteArray longHeader = good;
    longHeader[8] = char(0xF0);
    longHeader[9] = char(0x7F);
    QTest::newRow("field list beyond the file") << longHeader << QStringLiteral("заголов");
    QByteArray badWidth = good;
    badWidth[68 + 33] = char(200);
    QTest::newRow("widths disagree") << badWidth << QStringLiteral("не сходятся");
    QByteArray notDbf = good;
    notDbf[0] = 'P';
    QTest::newRow("not a table") << notDbf << QStringLiteral("не таблица dBase");
}

void TestDbfTable::damagedFilesGiveCleanErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TestDataFolder folder;
    const QString path = folder.write(QStringLiteral("bad.dbf"), bytes);
    DbfTable table;
    QVERIFY(!table.open(path, QString()));
    QVERIFY2(table.errorString().contains(reason), qPrintable(table.errorString()));
    QVERIFY(!table.isOpen());
    QVERIFY(!table.first());
    // The damaged file is left as it was.
    QCOMPARE(folder.read(QStringLiteral("bad.dbf")), bytes);
}

void TestDbfTable::memoPointerBeyondTheMemoFile()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kEventFields, QString(), nullptr));
    {
        DbfTable table;
        QVERIFY(table.open(path, QString()));
        QVERIFY(table.append());
        QVERIFY(table.setString(QStringLiteral("NOTE"), QStringLiteral("текст")));
        QVERIFY(table.post());
    }
    // Point the memo at block 999999 and damage the length of a second memo.
    QByteArray bytes = folder.read(QStringLiteral("t.dbf"));
    const int noteAt = 68 + 8 * 48 + 1 + 1 + 8 + 5 + 80 + 12 + 8 + 1;
    bytes.replace(noteAt, 10, QByteArray("    999999"));
    folder.write(QStringLiteral("t.dbf"), bytes);
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QString());
    QVERIFY2(table.errorString().contains(QStringLiteral("файл примечаний")),
             qPrintable(table.errorString()));

    QByteArray memo = folder.read(QStringLiteral("t.dbt"));
    memo[512 + 4] = char(0xFF);
    memo[512 + 5] = char(0xFF);
    memo[512 + 6] = char(0xFF);
    folder.write(QStringLiteral("t.dbt"), memo);
    bytes.replace(noteAt, 10, QByteArray("         1"));
    folder.write(QStringLiteral("t.dbf"), bytes);
    QVERIFY(table.open(path, QString()));
    QCOMPARE(table.asBytes(QStringLiteral("NOTE")), QByteArray());
    QVERIFY(table.errorString().contains(QStringLiteral("повреждён")));
}

void TestDbfTable::garbageIndexIsRefused()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("t.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase3, {{QStringLiteral("ID"), 'N', 10, 0}}, QString(),
                             nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    for (int i = 0; i < 50; ++i) {
        QVERIFY(table.append() && table.setInteger(QStringLiteral("ID"), 50 - i) && table.post());
    }
    const QString ntx = folder.filePath(QStringLiteral("t.ntx"));
    QVERIFY(table.createIndex(ntx, QStringLiteral("ID"), false));
    table.dropIndexes();
    const QByteArray good = folder.read(QStringLiteral("t.ntx"));

    QList<QByteArray> bad;
    bad << QByteArray() << QByteArray(1024, '\0') << QByteArray(5000, 'x') << good.left(1500);
    QByteArray cycle = good; // the root's first child pointing back at the root
    const int root = uint8_t(cycle[4]) | (uint8_t(cycle[5]) << 8);
    const int firstItem = uint8_t(cycle[root + 2]) | (uint8_t(cycle[root + 3]) << 8);
    cycle[root + firstItem] = cycle[4];
    cycle[root + firstItem + 1] = cycle[5];
    bad << cycle;
    QByteArray badRecord = good;
    badRecord[root + firstItem + 4] = char(0x7F);
    badRecord[root + firstItem + 7] = char(0x7F);
    bad << badRecord;
    for (int i = 0; i < bad.size(); ++i) {
        folder.write(QStringLiteral("t.ntx"), bad.at(i));
        QVERIFY2(!table.openIndex(ntx), qPrintable(QString::number(i)));
        QVERIFY(!table.isIndexed());
    }
    folder.write(QStringLiteral("t.ntx"), good);
    QVERIFY(table.openIndex(ntx));
    QVERIFY(table.first());
    QCOMPARE(table.asInteger(QStringLiteral("ID")), 1);
}

QTEST_GUILESS_MAIN(TestDbfTable)
#include "tst_dbftable.moc"
