// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfTable.h"
#include "support/TestDataFolder.h"

#include <QTest>

using namespace dbf;

namespace {

const QList<FieldDef> kFields = {
    {QStringLiteral("FMAINPWD"), 'C', 40, 0},
    {QStringLiteral("ARCHIVE"), 'N', 1, 0},
    {QStringLiteral("NOTE"), 'M', 10, 0},
    {QStringLiteral("FOTO"), 'G', 10, 0},
};

QByteArray picture()
{
    QByteArray bytes(5000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13);
    return bytes;
}

} // namespace

class TestDbfCipher : public QObject {
    Q_OBJECT

private slots:
    void init();
    void rightPasswordReadsTheValues();
    void wrongOrBlankPasswordReadsUnreadableBytesAndCannotWrite_data();
    void wrongOrBlankPasswordReadsUnreadableBytesAndCannotWrite();
    void blankPasswordMakesAPlainTable();
    void dbase3MemoTableIsNotEnciphered();

private:
    TestDataFolder* m_folder = nullptr;
    QString m_path;
    std::unique_ptr<TestDataFolder> m_holder;
};

void TestDbfCipher::init()
{
    m_holder = std::make_unique<TestDataFolder>();
    m_folder = m_holder.get();
    m_path = m_folder->filePath(QStringLiteral("dvorlin.dbf"));
    QString error;
    QVERIFY2(DbfTable::create(m_path, Level::Dbase7, kFields, QStringLiteral("  тайна  "), &error),
             qPrintable(error));
    DbfTable table;
    QVERIFY(table.open(m_path, QStringLiteral("тайна")));
    QVERIFY(table.isEncrypted());
    QVERIFY(table.isWritable());
    QVERIFY(table.append());
    QVERIFY(table.setString(QStringLiteral("FMAINPWD"), QStringLiteral("тайна")));
    QVERIFY(table.setInteger(QStringLiteral("ARCHIVE"), 2));
    QVERIFY(table.setString(QStringLiteral("NOTE"), QStringLiteral("секретная заметка")));
    QVERIFY(table.setBytes(QStringLiteral("FOTO"), picture()));
    QVERIFY2(table.post(), qPrintable(table.errorString()));
}

void TestDbfCipher::rightPasswordReadsTheValues()
{
    DbfTable table;
    // Surrounding blanks of a password do not count.
    QVERIFY(table.open(m_path, QStringLiteral(" тайна ")));
    QVERIFY(table.isWritable());
    QCOMPARE(table.asString(QStringLiteral("FMAINPWD")), QStringLiteral("тайна"));
    QCOMPARE(table.asInteger(QStringLiteral("ARCHIVE")), 2);
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QStringLiteral("секретная заметка"));
    QCOMPARE(table.asBytes(QStringLiteral("FOTO")), picture());

    // Nothing of it is in the files in the clear.
    const QByteArray all = m_folder->read(QStringLiteral("dvorlin.dbf")) +
                           m_folder->read(QStringLiteral("dvorlin.dbt"));
    QVERIFY(!all.contains(QStringLiteral("тайна").toUtf8()));
    QVERIFY(!all.contains(QByteArray::fromHex("f2e0e9ede0")));     // "тайна" in Windows-1251
    QVERIFY(!all.contains(QByteArray::fromHex("e7e0ece5f2eae0"))); // "заметка"
    QVERIFY(!all.contains(picture().mid(100, 64)));
}

void TestDbfCipher::wrongOrBlankPasswordReadsUnreadableBytesAndCannotWrite_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong") << QStringLiteral("тайнa"); // a Latin "a" at the end
    QTest::newRow("blank") << QStringLiteral("   ");
}

void TestDbfCipher::wrongOrBlankPasswordReadsUnreadableBytesAndCannotWrite()
{
    QFETCH(QString, password);
    const QByteArray before = m_folder->read(QStringLiteral("dvorlin.dbf"));
    DbfTable table;
    QVERIFY2(table.open(m_path, password), qPrintable(table.errorString()));
    QVERIFY(!table.isWritable());
    QCOMPARE(table.recordCount(), 1u);
    QVERIFY(table.first());
    const QString value = table.asString(QStringLiteral("FMAINPWD"));
    QVERIFY(!value.trimmed().isEmpty());
    QVERIFY(value != QStringLiteral("тайна"));
    QVERIFY(table.asString(QStringLiteral("NOTE")) != QStringLiteral("секретная заметка"));
    QVERIFY(table.asBytes(QStringLiteral("FOTO")) != picture());

    QVERIFY(!table.edit());
    QVERIFY(table.errorString().contains(QStringLiteral("другим паролем")));
    QVERIFY(!table.append());
    QVERIFY(!table.deleteRecord());
    QVERIFY(!table.pack());
    QCOMPARE(m_folder->read(QStringLiteral("dvorlin.dbf")), before);
}

void TestDbfCipher::blankPasswordMakesAPlainTable()
{
    const QString path = m_folder->filePath(QStringLiteral("plain.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, kFields, QStringLiteral(" \t"), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    QVERIFY(!table.isEncrypted());
    QVERIFY(table.append() &&
            table.setString(QStringLiteral("FMAINPWD"), QStringLiteral("видно")) && table.post());
    QVERIFY(
        m_folder->read(QStringLiteral("plain.dbf")).contains(QByteArray::fromHex("e2e8e4edee")));
    // A plain table read with a password still gives its values.
    DbfTable other;
    QVERIFY(other.open(path, QStringLiteral("тайна")));
    QCOMPARE(other.asString(QStringLiteral("FMAINPWD")), QStringLiteral("видно"));
}

void TestDbfCipher::dbase3MemoTableIsNotEnciphered()
{
    QString error;
    QVERIFY(!DbfTable::create(m_folder->filePath(QStringLiteral("old.dbf")), Level::Dbase3, kFields,
                              QStringLiteral("тайна"), &error));
    QVERIFY(error.contains(QStringLiteral("нельзя зашифровать")));
    // Without memo fields a dBase III table can be.
    QVERIFY(DbfTable::create(m_folder->filePath(QStringLiteral("category.dbf")), Level::Dbase3,
                             {{QStringLiteral("NAME"), 'C', 30, 0}}, QStringLiteral("тайна"),
                             &error));
}

QTEST_GUILESS_MAIN(TestDbfCipher)
#include "tst_dbfcipher.moc"
