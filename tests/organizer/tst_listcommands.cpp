// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListCommands.h"
#include "organizer/OrganizerTables.h"
#include "support/TestDataFolder.h"

#include <QTest>

using namespace dbf;

namespace {

// Contacts in file order; record numbers 1 to 5.
const char16_t* const kSurnames[] = {u"Петров Иван", u"иванов", u"Сидоров", u"Петрова Анна",
                                     u"Ёлкина"};

} // namespace

// Checks searching, sorting and deleting in a contact table, working directly on DbfTable without
// a list window. Qt Test runs init before each test row, so a case starts with five freshly
// written records and sees nothing of another case's changes. A case places the current record,
// calls FindInList, SortList or DeleteCurrentRecord, and then checks where the table stands or
// which order surnamesInOrder reads. The current record is the state they share: searches and
// deletions start from it, so it has to be set before the call.
class TestListCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void find_data();
    void find();
    void findKeepsToTheFilterAndTheOrder();
    void sortGoesDescendingAscendingFileOrder();
    void directionBelongsToTheList();
    void deletePositions_data();
    void deletePositions();

private:
    // Declared before m_table because members are destroyed in reverse order: the table goes
    // first, while the folder holding its file still exists.
    std::unique_ptr<TestDataFolder> m_folder;
    DbfTable m_table;
    QStringList surnamesInOrder();
};

void TestListCommands::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    QVERIFY(OpenTable(m_table, m_folder->filePath(QStringLiteral("contact.dbf")), QString(),
                      &ContactTableLayout(), nullptr));
    // Records are numbered from 1 as they are appended, so kSurnames[0] becomes record 1, and the
    // tests count on these numbers. If a QVERIFY fails here, Qt Test skips the test function
    // itself.
    for (const char16_t* surname : kSurnames)
        QVERIFY(m_table.append() &&
                m_table.setString(QStringLiteral("SURNAME"), QString::fromUtf16(surname)) &&
                m_table.post());
}

// Walks with first and next, so the names come in the order and through the filter now in force.
// The walk moves the current record, and a caller that cares about it must set it again.
QStringList TestListCommands::surnamesInOrder()
{
    QStringList names;
    for (bool ok = m_table.first(); ok; ok = m_table.next())
        names << m_table.asString(QStringLiteral("SURNAME"));
    return names;
}

void TestListCommands::find_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("text");
    // True asks for both words of the text, false for either one. A word may still sit inside a
    // longer one: with true, петров matches Петрова.
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("found"); // 0: none
    QTest::addColumn<int>("after"); // where the list stands afterwards
    QTest::newRow("one word, any case, inside a longer word")
        << 1 << "ИВАН" << false << false << true << 2 << 2;
    // Record 1 holds Петров too, but the search begins at the record after the current one and so
    // reaches 4.
    QTest::newRow("the current record never matches first")
        << 1 << "петров" << false << false << true << 4 << 4;
    QTest::newRow("either of two words") << 1 << "анна сидор" << false << false << true << 3 << 3;
    QTest::newRow("both words, in any order")
        << 1 << "анна петров" << true << false << true << 4 << 4;
    // Анна is in record 4 and Иван in records 1 and 2, so no record has both. A failed downward
    // search rests on the last record, 5.
    QTest::newRow("both words: one missing") << 1 << "анна иван" << true << false << true << 0 << 5;
    QTest::newRow("case matters") << 1 << "Иванов" << false << true << true << 0 << 5;
    QTest::newRow("case matters, found") << 1 << "иванов" << false << true << true << 2 << 2;
    QTest::newRow("Ё lowered like any letter") << 1 << "ёлк" << false << false << true << 5 << 5;
    QTest::newRow("upwards") << 5 << "петров" << false << false << false << 4 << 4;
    QTest::newRow("upwards, nothing before: first record")
        << 2 << "сидоров" << false << false << false << 0 << 1;
    // Blanks hold no word to look for. The result is a failure, yet the list stays on record 3
    // instead of running to the end.
    QTest::newRow("empty text moves nothing") << 3 << "   " << false << false << true << 0 << 3;
}

void TestListCommands::find()
{
    QFETCH(int, from);
    QFETCH(QString, text);
    QFETCH(bool, wholeWord);
    QFETCH(bool, matchCase);
    QFETCH(bool, down);
    QFETCH(int, found);
    QFETCH(int, after);
    QVERIFY(m_table.setRecNo(std::uint32_t(from)));
    const bool result =
        FindInList(m_table, QStringLiteral("SURNAME"), text, {wholeWord, matchCase, down});
    QCOMPARE(result, found != 0);
    QCOMPARE(int(m_table.recNo()), after);
    // The status text quotes the text as typed, blanks included.
    QCOMPARE(FindResultText(text, result),
             QStringLiteral("Поиск: \"") + text +
                 (result ? QStringLiteral("\" - удачный") : QStringLiteral("\" - неудачный")));
}

void TestListCommands::findKeepsToTheFilterAndTheOrder()
{
    // Only the surnames beginning with П are listed: the others never match, and a search that
    // fails stops on the last listed record.
    QVERIFY(m_table.setFilterExpression(QStringLiteral("SURNAME=\"П*\"")) &&
            m_table.setFiltered(true));
    QVERIFY(m_table.setRecNo(1));
    // Record 2 would match but is hidden. Records 1 and 4 are listed, so the failed search ends on
    // 4 and not on 5.
    QVERIFY(!FindInList(m_table, QStringLiteral("SURNAME"), QStringLiteral("иванов"), {}));
    QCOMPARE(m_table.recNo(), 4u);
    QVERIFY(m_table.setRecNo(1));
    QVERIFY(FindInList(m_table, QStringLiteral("SURNAME"), QStringLiteral("анна"), {}));
    QCOMPARE(m_table.recNo(), 4u);

    // Sorted, the search follows the list's order, not the file's.
    m_table.setFiltered(false);
    // A new ListSort starts with a descending sort, which lists the records as 2, 3, 4, 1, 5.
    ListSort sort;
    QVERIFY(SortList(m_table, sort, QStringLiteral("SURNAME"), 0,
                     m_folder->filePath(QStringLiteral("contact.ntx")), nullptr));
    QVERIFY(m_table.setRecNo(4)); // Петрова Анна, second in descending order
    QVERIFY(FindInList(m_table, QStringLiteral("SURNAME"), QStringLiteral("петров"), {}));
    QCOMPARE(m_table.recNo(), 1u); // Петров Иван comes next, though it is first in the file
}

// Repeated calls for one column go through three states held in the ListSort: descending,
// ascending, then file order with SortedColumn back at -1.
void TestListCommands::sortGoesDescendingAscendingFileOrder()
{
    const QString index = m_folder->filePath(QStringLiteral("contact.ntx"));
    const QStringList fileOrder = surnamesInOrder();
    ListSort sort;
    QVERIFY(m_table.setRecNo(3));
    QVERIFY(SortList(m_table, sort, QStringLiteral("SURNAME"), 0, index, nullptr));
    QCOMPARE(sort.SortedColumn, 0);
    QVERIFY(sort.SortDescending);
    QCOMPARE(m_table.recNo(), 3u); // the same record stays current
    // Stored values compare as stored: Ё (A8 in the file's code page) before А..Я, capitals
    // before small letters.
    const QStringList ascending = {QStringLiteral("Ёлкина"), QStringLiteral("Петров Иван"),
                                   QStringLiteral("Петрова Анна"), QStringLiteral("Сидоров"),
                                   QStringLiteral("иванов")};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(surnamesInOrder(), descending);
    // surnamesInOrder has just walked to the end of the list, so record 3 is made current again
    // before the next sort is checked for keeping it.
    QVERIFY(m_table.setRecNo(3));
    QVERIFY(SortList(m_table, sort, QStringLiteral("SURNAME"), 0, index, nullptr));
    QVERIFY(!sort.SortDescending);
    QCOMPARE(m_table.recNo(), 3u);
    QCOMPARE(surnamesInOrder(), ascending);
    QVERIFY(m_table.setRecNo(3));
    QVERIFY(SortList(m_table, sort, QStringLiteral("SURNAME"), 0, index, nullptr));
    QCOMPARE(sort.SortedColumn, -1);
    QCOMPARE(m_table.recNo(), 3u);
    QCOMPARE(surnamesInOrder(), fileOrder);
}

// The first sort leaves SortDescending true, and a change of column turns it to false. A new
// ListSort would have started column 1 descending.
void TestListCommands::directionBelongsToTheList()
{
    const QString index = m_folder->filePath(QStringLiteral("contact.ntx"));
    ListSort sort;
    QVERIFY(SortList(m_table, sort, QStringLiteral("SURNAME"), 0, index, nullptr));
    QVERIFY(sort.SortDescending);
    // Another column after a descending sort: ascending by that column.
    QVERIFY(SortList(m_table, sort, QStringLiteral("NAME"), 1, index, nullptr));
    QCOMPARE(sort.SortedColumn, 1);
    QVERIFY(!sort.SortDescending);
}

void TestListCommands::deletePositions_data()
{
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("current");
    QTest::newRow("a middle record: the one after it") << 2 << "Сидоров";
    QTest::newRow("the first record: the one after it") << 1 << "иванов";
    QTest::newRow("the last record: the first") << 5 << "Петров Иван";
}

void TestListCommands::deletePositions()
{
    QFETCH(int, deleted);
    QFETCH(QString, current);
    // Record numbers start at 1, array indexes at 0.
    const QString gone = QString::fromUtf16(kSurnames[deleted - 1]);
    QVERIFY(m_table.setRecNo(std::uint32_t(deleted)));
    QVERIFY(DeleteCurrentRecord(m_table, nullptr));
    // Compared by surname because packing renumbers the records: once record 2 is gone, Сидоров
    // moves from 3 to 2.
    QCOMPARE(m_table.asString(QStringLiteral("SURNAME")), current);
    QCOMPARE(m_table.recordCount(), 4u); // packed, not only marked
    QVERIFY(!surnamesInOrder().contains(gone));
}

QTEST_MAIN(TestListCommands)
#include "tst_listcommands.moc"
