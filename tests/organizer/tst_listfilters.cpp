// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListColours.h"
#include "organizer/ListFilters.h"
#include "organizer/OrganizerTables.h"
#include "support/TestDataFolder.h"

#include <QTest>

using namespace dbf;

// Checks which records the list filters let through and which colours a list cell gets. A filter
// case builds a Filter from the user's choices, compares its expression, applies it to a small
// table and reads what is left with first and next, so that both the wording and its effect are
// pinned. The colour cases need no table and only pass flags to ChooseCellColours. Folders and
// tables are local to the test functions, so the tests share no state and can run in any order.
class TestListFilters : public QObject {
    Q_OBJECT

private slots:
    void contactFilters_data();
    void contactFilters();
    void taskFilters_data();
    void taskFilters();
    void unusableFilterLeavesTheListUnfiltered();
    void cellColoursTakeTheLastRuleThatApplies_data();
    void cellColoursTakeTheLastRuleThatApplies();
};

void TestListFilters::contactFilters_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("letter");
    // 0 sets no condition, 1 asks for archived records and 2 for current ones, so the value 2
    // turns into ARCHIVE=0.
    QTest::addColumn<int>("archive");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("surnames");
    const QStringList all = {QStringLiteral("Ёлкин"), QStringLiteral("Егоров"),
                             QStringLiteral("Абрамов"), QStringLiteral("ёжиков"),
                             QStringLiteral("Борисов")};
    // A letter of one blank counts as no choice, just like an empty string.
    QTest::newRow("nothing chosen: no filter")
        << QString() << QStringLiteral(" ") << 0 << QString() << all;
    QTest::newRow("archived only")
        << QString() << QString() << 1 << QStringLiteral("ARCHIVE=1")
        << QStringList{QStringLiteral("Егоров"), QStringLiteral("ёжиков")};
    QTest::newRow("current only") << QString() << QString() << 2 << QStringLiteral("ARCHIVE=0")
                                  << QStringList{QStringLiteral("Ёлкин"), QStringLiteral("Абрамов"),
                                                 QStringLiteral("Борисов")};
    // The closing * makes this a prefix, and case is ignored: Дом also takes Домашние and дом, but
    // neither Работа nor an empty category.
    QTest::newRow("category, longer names too")
        << QStringLiteral("Дом") << QString() << 0 << QStringLiteral("CATEGORY=\"Дом*\"")
        << QStringList{QStringLiteral("Ёлкин"), QStringLiteral("Егоров"), QStringLiteral("ёжиков")};
    QTest::newRow("letter Ё, either case")
        << QString() << QStringLiteral("Ё") << 0 << QStringLiteral("SURNAME=\"Ё*\"")
        << QStringList{QStringLiteral("Ёлкин"), QStringLiteral("ёжиков")};
    // Ignoring case does not merge the two letters, so Ёлкин and ёжиков stay out.
    QTest::newRow("letter Е is not Ё")
        << QString() << QStringLiteral("Е") << 0 << QStringLiteral("SURNAME=\"Е*\"")
        << QStringList{QStringLiteral("Егоров")};
    // ARCHIVE=1 leaves Егоров and ёжиков, the category keeps both, and the letter drops Егоров.
    // The parts are joined as archive, category, surname, and the text is compared exactly, so a
    // change of that order fails here.
    QTest::newRow("all three, in order")
        << QStringLiteral("Дом") << QStringLiteral("Ё") << 1
        << QStringLiteral("ARCHIVE=1 AND CATEGORY=\"Дом*\" AND SURNAME=\"Ё*\"")
        << QStringList{QStringLiteral("ёжиков")};
}

void TestListFilters::contactFilters()
{
    QFETCH(QString, category);
    QFETCH(QString, letter);
    QFETCH(int, archive);
    QFETCH(QString, expression);
    QFETCH(QStringList, surnames);

    const Filter filter = ContactListFilter(category, letter, archive);
    QCOMPARE(filter.expression(), expression);

    // The folder comes before the table so that the table is destroyed first, while its file still
    // exists.
    TestDataFolder folder;
    DbfTable table;
    QString error;
    QVERIFY(OpenTable(table, folder.filePath(QStringLiteral("contact.dbf")), QString(),
                      &ContactTableLayout(), &error));
    const struct {
        const char16_t* surname;
        const char16_t* category;
        int archive;
    } people[] = {{u"Ёлкин", u"Дом", 0},
                  {u"Егоров", u"Домашние", 1},
                  {u"Абрамов", u"Работа", 0},
                  {u"ёжиков", u"дом", 1},
                  {u"Борисов", u"", 0}};
    for (const auto& p : people)
        QVERIFY(table.append() &&
                table.setString(QStringLiteral("SURNAME"), QString::fromUtf16(p.surname)) &&
                table.setString(QStringLiteral("CATEGORY"), QString::fromUtf16(p.category)) &&
                table.setInteger(QStringLiteral("ARCHIVE"), p.archive) && table.post());

    // The return value tells whether a filter is in force afterwards: an empty expression gives
    // false and leaves the table unfiltered, which is a normal outcome.
    QCOMPARE(ApplyListFilter(table, filter), !expression.isEmpty());
    QCOMPARE(table.isFiltered(), !expression.isEmpty());
    QStringList seen;
    // Nothing is sorted here, so the remaining records come in file order and the expected lists
    // must be written that way.
    for (bool ok = table.first(); ok; ok = table.next())
        seen << table.asString(QStringLiteral("SURNAME"));
    QCOMPARE(seen, surnames);
}

void TestListFilters::taskFilters_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<int>("archive");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("temas");
    QTest::newRow("none") << QString() << 0 << QString()
                          << QStringList{QStringLiteral("крыша"), QStringLiteral("отчёт"),
                                         QStringLiteral("забор")};
    QTest::newRow("project prefix")
        << QStringLiteral("Дача") << 0 << QStringLiteral("PROJECT=\"Дача*\"")
        << QStringList{QStringLiteral("крыша"), QStringLiteral("забор")};
    // The prefix takes both крыша and забор, whose project is Дача летняя. ARCHIVE=0 then removes
    // забор, which is archived.
    QTest::newRow("archive first, then project")
        << QStringLiteral("Дача") << 2 << QStringLiteral("ARCHIVE=0 AND PROJECT=\"Дача*\"")
        << QStringList{QStringLiteral("крыша")};
}

void TestListFilters::taskFilters()
{
    QFETCH(QString, project);
    QFETCH(int, archive);
    QFETCH(QString, expression);
    QFETCH(QStringList, temas);
    const Filter filter = TaskListFilter(project, archive);
    QCOMPARE(filter.expression(), expression);

    TestDataFolder folder;
    DbfTable table;
    QVERIFY(OpenTable(table, folder.filePath(QStringLiteral("task.dbf")), QString(),
                      &TaskTableLayout(), nullptr));
    const struct {
        const char16_t* tema;
        const char16_t* project;
        int archive;
    } tasks[] = {{u"крыша", u"Дача", 0}, {u"отчёт", u"Работа", 0}, {u"забор", u"Дача летняя", 1}};
    for (const auto& t : tasks)
        QVERIFY(table.append() &&
                table.setString(QStringLiteral("TEMA"), QString::fromUtf16(t.tema)) &&
                table.setString(QStringLiteral("PROJECT"), QString::fromUtf16(t.project)) &&
                table.setInteger(QStringLiteral("ARCHIVE"), t.archive) && table.post());
    // The result is not checked here; the records listed below show the effect.
    ApplyListFilter(table, filter);
    QStringList seen;
    for (bool ok = table.first(); ok; ok = table.next())
        seen << table.asString(QStringLiteral("TEMA"));
    QCOMPARE(seen, temas);
}

void TestListFilters::unusableFilterLeavesTheListUnfiltered()
{
    // A table without the field the filter names (a foreign file): the list shows everything.
    TestDataFolder folder;
    DbfTable table;
    QVERIFY(OpenTable(table, folder.filePath(QStringLiteral("t.dbf")), QString(),
                      &CategoryTableLayout(), nullptr));
    QVERIFY(table.append() && table.setString(QStringLiteral("NAME"), QStringLiteral("x")) &&
            table.post());
    // This filter reads ARCHIVE=1 AND CATEGORY="Дом*". One that cannot be applied gives false, the
    // same answer as an empty one.
    QVERIFY(!ApplyListFilter(table, ContactListFilter(QStringLiteral("Дом"), QString(), 1)));
    QVERIFY(!table.isFiltered());
    // The single record is still reached, which it would not be if a condition it cannot meet had
    // stayed in force.
    QVERIFY(table.first());
}

// A QCoreApplication is enough, since QColor is a plain value and no widget is made. The member
// functions defined further down are still found, because the test slots are known from the class
// declaration.
QTEST_GUILESS_MAIN(TestListFilters)
#include "tst_listfilters.moc"

void TestListFilters::cellColoursTakeTheLastRuleThatApplies_data()
{
    // The five flags are ints holding 0 or 1, which the test turns into bools.
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("sorted");
    QTest::addColumn<int>("title");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("focused");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    // A default QColor is invalid and means that no colour was chosen. It does not compare equal
    // to black, so a plain cell must really return no colour.
    const QColor none;
    const QColor black(Qt::black), white(Qt::white);
    const QColor money(192, 220, 192), yellow(255, 255, 0), grey(128, 128, 128), blue(0, 0, 255),
        green(0, 128, 0);
    QTest::newRow("plain cell") << 0 << 0 << 0 << 0 << 0 << none << none;
    QTest::newRow("finished") << 1 << 0 << 0 << 0 << 0 << money << black;
    // Two rules apply here and the later one replaces the earlier, so yellow takes the place of
    // money.
    QTest::newRow("finished in the sorted column") << 1 << 1 << 0 << 0 << 0 << yellow << black;
    QTest::newRow("title of the sorted column") << 0 << 1 << 1 << 0 << 0 << grey << white;
    // Selection comes after the finished rule and changes both colours: blue for money, and white
    // text for black.
    QTest::newRow("finished and selected") << 1 << 0 << 0 << 1 << 0 << blue << white;
    QTest::newRow("selected in the sorted column") << 0 << 1 << 0 << 1 << 0 << blue << white;
    // Finished, sorted and selected apply as well, but focus is the last rule, so its green is
    // what remains.
    QTest::newRow("focused wins over everything") << 1 << 1 << 0 << 1 << 1 << green << white;
}

void TestListFilters::cellColoursTakeTheLastRuleThatApplies()
{
    QFETCH(int, finished);
    QFETCH(int, sorted);
    QFETCH(int, title);
    QFETCH(int, selected);
    QFETCH(int, focused);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    // The braces fill the flags by position, so this order must match the order of the struct's
    // members.
    const CellColours colours =
        ChooseCellColours({finished != 0, sorted != 0, title != 0, selected != 0, focused != 0});
    QCOMPARE(colours.background, background);
    QCOMPARE(colours.text, text);
}
