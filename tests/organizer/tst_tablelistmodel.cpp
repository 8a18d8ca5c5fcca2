// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/TableListModel.h"
#include "support/TestDataFolder.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace dbf;

// The first two tests share the table of 5000 records that initTestCase writes once, and they only
// read its records. The two tests that try to write cells make tables of their own in the same
// folder, so the shared one keeps its contents whatever order the tests run in.
class TestTableListModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsFollowTheFilterAndTheOrder();
    void aViewReadsOnlyTheRowsInSight();
    void aCellThatCannotBeWrittenSaysWhyAndStaysAsItWas();
    void anEditedKeyMovesItsRowToItsPlaceInTheIndex();

private:
    TestDataFolder m_folder;
    QString m_path;
};

void TestTableListModel::initTestCase()
{
    m_path = m_folder.filePath(QStringLiteral("contact.dbf"));
    QVERIFY(DbfTable::create(m_path, Level::Dbase7,
                             {{QStringLiteral("SURNAME"), 'C', 30, 0},
                              {QStringLiteral("DATEBEG"), 'D', 8, 0},
                              {QStringLiteral("ARCHIVE"), 'N', 1, 0},
                              {QStringLiteral("NOTE"), 'M', 10, 0}},
                             QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(m_path, QString()));
    // The appends run between beginBulkAppend and endBulkAppend; the table is usable by the tests
    // only after the closing call has succeeded.
    QVERIFY(table.beginBulkAppend());
    // Surnames count down while dates count up: record 1 is "Фамилия 5000", born 01.01.1980, and
    // record 5000 is "Фамилия 0001". File order and surname order are thus exact opposites, which
    // makes a missing index visible. The zeros in front keep text order equal to number order.
    // ARCHIVE is i % 2, so it is 1 in the records with even numbers.
    for (int i = 0; i < 5000; ++i) {
        QVERIFY(
            table.append() &&
            table.setString(QStringLiteral("SURNAME"),
                            QStringLiteral("Фамилия %1").arg(5000 - i, 4, 10, QLatin1Char('0'))) &&
            table.setInteger(QStringLiteral("ARCHIVE"), i % 2) &&
            table.setDate(QStringLiteral("DATEBEG"), QDate(1980, 1, 1).addDays(i)) && table.post());
    }
    QVERIFY(table.endBulkAppend());
}

void TestTableListModel::rowsFollowTheFilterAndTheOrder()
{
    DbfTable table;
    QVERIFY(table.open(m_path, QString()));
    TableListModel model(table, {{QStringLiteral("SURNAME"), QStringLiteral("Фамилия")},
                                 {QStringLiteral("DATEBEG"), QStringLiteral("Дата рождения")},
                                 {QStringLiteral("NOTE"), QStringLiteral("Заметки")}});
    // The tester checks the model's indexes and signals whenever the model changes, and reports a
    // breach as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refresh();
    QCOMPARE(model.rowCount(), 5000);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Дата рождения"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Фамилия 5000"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("01.01.1980"));

    // The filter is set on the table, not on the model; the model is told by refresh, as it is
    // after the index below.
    QVERIFY(table.setFilterExpression(QStringLiteral("ARCHIVE=1")) && table.setFiltered(true));
    model.refresh();
    QCOMPARE(model.rowCount(), 2500);
    // ARCHIVE=1 leaves records 2, 4, 6 and so on: row 0 is record 2 and row 1 is record 4, half of
    // the 5000 in all.
    QCOMPARE(model.recnoAt(0), 2u);
    QCOMPARE(model.rowOf(4u), 1);

    QVERIFY(table.createIndex(m_folder.filePath(QStringLiteral("contact.ntx")),
                              QStringLiteral("SURNAME"), false));
    model.refresh();
    // "Фамилия 0001" is in the last record, where i is 4999 and ARCHIVE is 1, so it passes the
    // filter and the index brings it to the top.
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Фамилия 0001"));
    // Reading rows does not move the table's current record.
    const std::uint32_t current = table.recNo();
    model.data(model.index(100, 0));
    QCOMPARE(table.recNo(), current);
}

void TestTableListModel::aViewReadsOnlyTheRowsInSight()
{
    DbfTable table;
    QVERIFY(table.open(m_path, QString()));
    TableListModel model(table, {{QStringLiteral("SURNAME"), QStringLiteral("Фамилия")}});
    model.refresh();
    QTableView view;
    view.resize(300, 200);
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The view asks for cells when it paints, which happens in the event loop, so the count is
    // waited for and not read at once.
    QTRY_VERIFY(model.recordsRead() > 0);
    // A view 200 pixels high shows only a few rows. The limit of 60 leaves room for more than one
    // painting, yet lies far below the 5000 a full read would take.
    QVERIFY2(model.recordsRead() < 60, qPrintable(QString::number(model.recordsRead())));
    const int before = model.recordsRead();
    // A jump straight to the end: the total may grow by the rows shown there, but staying under
    // 150 proves that the thousands in between were passed over unread.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QTRY_VERIFY(model.recordsRead() > before);
    QVERIFY(model.recordsRead() < 150);
}

void TestTableListModel::aCellThatCannotBeWrittenSaysWhyAndStaysAsItWas()
{
    // An enciphered table opened under another key reads, but refuses every write.
    const QString path = m_folder.filePath(QStringLiteral("secret.dbf"));
    QVERIFY(DbfTable::create(path, Level::Dbase7, {{QStringLiteral("SURNAME"), 'C', 30, 0}},
                             QStringLiteral("ключ"), nullptr));
    {
        // The block ends the owner's life before the file's bytes are taken below, so they are the
        // finished table.
        DbfTable owner;
        QVERIFY(owner.open(path, QStringLiteral("ключ")));
        QVERIFY(owner.append() &&
                owner.setString(QStringLiteral("SURNAME"), QStringLiteral("Орлов")) &&
                owner.post());
    }
    // The whole file is kept as it is on the disk, to prove at the end that the refused write
    // changed no byte of it.
    const QByteArray stored = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    DbfTable table;
    QVERIFY(table.open(path, QStringLiteral("другой")));
    TableListModel model(table, {{QStringLiteral("SURNAME"), QStringLiteral("Фамилия")}});
    model.refresh();
    QSignalSpy failed(&model, &TableListModel::writeFailed);
    const QModelIndex cell = model.index(0, 0);
    // Under the other key the text itself is of no interest; it only has to be the same before and
    // after the refused edit.
    const QVariant before = model.data(cell);
    QVERIFY(!model.setData(cell, QStringLiteral("Соколов")));
    // One refusal gives one signal, and its first argument is the reason to show, which must not
    // be empty.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.first().first().toString().isEmpty());
    QCOMPARE(model.data(cell), before);
    // Closed before the comparison, so that anything the table might write only on closing would
    // be caught as well.
    table.close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
}

void TestTableListModel::anEditedKeyMovesItsRowToItsPlaceInTheIndex()
{
    const QString path = m_folder.filePath(QStringLiteral("names.dbf"));
    QVERIFY(DbfTable::create(
        path, Level::Dbase7,
        {{QStringLiteral("SURNAME"), 'C', 30, 0}, {QStringLiteral("ARCHIVE"), 'N', 1, 0}},
        QString(), nullptr));
    DbfTable table;
    QVERIFY(table.open(path, QString()));
    // Only "Жуков" gets ARCHIVE 1. The filter hides it, but it keeps its place in the index
    // between "Бобров" and "Котов", where a moved row has to be counted past it.
    for (const char16_t* name : {u"Бобров", u"Жуков", u"Орлов", u"Аксёнов", u"Юдин", u"Котов"})
        QVERIFY(table.append() &&
                table.setString(QStringLiteral("SURNAME"), QString::fromUtf16(name)) &&
                table.setInteger(QStringLiteral("ARCHIVE"), name[0] == u'Ж' ? 1 : 0) &&
                table.post());
    QVERIFY(table.setFilterExpression(QStringLiteral("ARCHIVE=0")) && table.setFiltered(true));
    QVERIFY(table.createIndex(m_folder.filePath(QStringLiteral("names.ntx")),
                              QStringLiteral("SURNAME"), false));
    TableListModel model(table, {{QStringLiteral("SURNAME"), QStringLiteral("Фамилия")}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refresh();
    // Lists the names through the model, row by row, as a view would show them.
    auto names = [&model] {
        QStringList listed;
        for (int row = 0; row < model.rowCount(); ++row)
            listed << model.data(model.index(row, 0)).toString();
        return listed.join(u' ');
    };
    QCOMPARE(names(), QStringLiteral("Аксёнов Бобров Котов Орлов Юдин"));

    // To the end, to the start, to the middle past a hidden record, and to where it was.
    const struct {
        // The edits build on each other: each finds the list as the one before left it, and listed
        // is the whole list after the edit. In the third, "Зуев" stands behind the hidden "Жуков"
        // in the index and must still come out as row 1, right after "Аксёнов".
        const char16_t* from;
        const char16_t* to;
        const char16_t* listed;
    } edits[] = {
        {u"Бобров", u"Яковлев", u"Аксёнов Котов Орлов Юдин Яковлев"},
        {u"Юдин", u"Абрамов", u"Абрамов Аксёнов Котов Орлов Яковлев"},
        {u"Абрамов", u"Зуев", u"Аксёнов Зуев Котов Орлов Яковлев"},
        {u"Котов", u"Лавров", u"Аксёнов Зуев Лавров Орлов Яковлев"},
    };
    for (const auto& edit : edits) {
        // The row is looked up anew each time, since the edit before may have shifted it; indexOf
        // gives -1 for a name that is not listed.
        const int row = int(names().split(u' ').indexOf(QString::fromUtf16(edit.from)));
        QVERIFY(row >= 0);
        QVERIFY(model.setData(model.index(row, 0), QString::fromUtf16(edit.to)));
        // No refresh comes between the edit and this check, so setData itself must have moved the
        // row.
        QCOMPARE(names(), QString::fromUtf16(edit.listed));
    }
    // The list read anew from the table agrees.
    model.refresh();
    QCOMPARE(names(), QStringLiteral("Аксёнов Зуев Лавров Орлов Яковлев"));
}

QTEST_MAIN(TestTableListModel)
#include "tst_tablelistmodel.moc"
