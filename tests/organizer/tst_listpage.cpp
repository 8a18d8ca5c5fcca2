// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/OrganizerTables.h"
#include "organizer/TFindDialog.h"
#include "organizer/TasksPage.h"
#include "organizer/engine/TableListModel.h"
#include "support/ScriptedPrompter.h"
#include "support/TableFixture.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

using namespace dbf;

// Runs a TasksPage over a task table with four records in a temporary folder and checks sorting,
// finding, deleting, printing, column widths and editing in the grid. Qt Test calls init() before
// and cleanup() after each test slot, so every test starts from the same four records and a fresh
// page. The page and the tests share one DbfTable: a command on the page moves or changes the
// table's current record, and the tests then compare that record with the row shown in the grid.
// Dialogs are answered by a ScriptedPrompter, which must have its answers before the command runs.
class TestListPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sortAndFindWaitForAFocusedCell();
    void clickedColumnIsCurrentWithoutARepaint();
    void threePressesOfSort();
    void findShowsItsStatusTexts();
    void deleteAsksFirst();
    void printedListHasTitleColumnsAndRowsInOrder();
    void cellEditedInPlaceIsStored();
    void columnsFitTheirTitlesAndKeepWhatTheUserDrags();

private:
    void focusCell(int row, int column);
    QColor backgroundOf(int row, int column);
    QStringList temasListed() const;

    // Members are destroyed from the last to the first, so the dialog and the page go before the
    // state and the state before the folder. Keep this order, which matches cleanup().
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<TestOrganizer> m_state;
    std::unique_ptr<TasksPage> m_page;
    std::unique_ptr<TFindDialog> m_find;
};

void TestListPage::init()
{
    // The state is built from the folder's paths, so the folder has to exist first. A new folder
    // is made before the assignment destroys the one of the previous test.
    m_folder = std::make_unique<TestDataFolder>();
    m_state = std::make_unique<TestOrganizer>(m_folder->paths(),
                                              m_folder->filePath(QStringLiteral("key")));
    m_state->app.paths.createStartupFolders();
    DbfTable& table = m_state->TableTask;
    // A failed QVERIFY in init() makes Qt Test skip the test slot, so no test runs on a table that
    // did not open.
    QVERIFY(OpenTable(table, m_state->app.paths.TaskTable, QString(), &TaskTableLayout(), nullptr));
    const QString tema = QStringLiteral("TEMA");
    const QString project = QStringLiteral("PROJECT");
    // The records get numbers 1 to 4 in this order, and the tests use those numbers directly:
    // "Забор" is record 3 and, unsorted, row 2. No start date is set here.
    QVERIFY(AppendRecords(
        table, {{{tema, QStringLiteral("Крыша")}, {project, QStringLiteral("Дача")}},
                {{tema, QStringLiteral("Отчёт за год")}, {project, QStringLiteral("Работа")}},
                {{tema, QStringLiteral("Забор")}, {project, QStringLiteral("Дача")}},
                {{tema, QStringLiteral("Архив писем")}, {project, QStringLiteral("Работа")}}}));
    m_page = std::make_unique<TasksPage>();
    m_find = std::make_unique<TFindDialog>();
    // The page gets a plain pointer; m_find stays the owner of the dialog.
    m_page->setFindDialog(m_find.get());
    m_page->attach(*m_state);
    m_page->resize(900, 400);
    // The grid has not had the focus yet.
    m_page->filterView()->setFocus();
    m_page->show();
    // The tests that click a cell or read its pixels need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TestListPage::cleanup()
{
    // The page is attached to the state, so it has to be gone before the state is.
    m_find.reset();
    m_page.reset();
    m_state.reset();
}

// The window is activated first because a widget gets the keyboard focus only in the active
// window. The row counts from 0 in the order now shown, so after a sort it is not the record
// number less one.
void TestListPage::focusCell(int row, int column)
{
    QApplication::setActiveWindow(m_page.get());
    m_page->grid()->setFocus();
    m_page->grid()->setCurrentIndex(m_page->model()->index(row, column));
}

QColor TestListPage::backgroundOf(int row, int column)
{
    // The picture is taken of the viewport because visualRect() answers in viewport coordinates.
    // The pixel lies 3 from the right edge at half height, where a left-aligned text that fits its
    // cell leaves plain background.
    const QImage shot = m_page->grid()->viewport()->grab().toImage();
    const QRect cell = m_page->grid()->visualRect(m_page->model()->index(row, column));
    return shot.pixelColor(cell.right() - 3, cell.center().y());
}

// Reads column 0 from the model, top to bottom, so the result reflects the current sort and
// filter.
QStringList TestListPage::temasListed() const
{
    QStringList temas;
    for (int row = 0; row < m_page->model()->rowCount(); ++row)
        temas << m_page->model()->data(m_page->model()->index(row, 0)).toString();
    return temas;
}

void TestListPage::sortAndFindWaitForAFocusedCell()
{
    // The focus is still in the filter view, so there is no current field. Both commands then have
    // to do nothing: no sorted column (-1), no index file and no dialog.
    QCOMPARE(m_page->currentField(), QString());
    m_page->sortList();
    m_page->openFind();
    QCOMPARE(m_page->sort().SortedColumn, -1);
    QVERIFY(!QFile::exists(m_state->app.paths.TaskIndex));
    QVERIFY(!m_find->isVisible());

    focusCell(1, 1);
    QCOMPARE(m_page->currentField(), QStringLiteral("PROJECT"));
    m_page->openFind();
    QVERIFY(m_find->isVisible());
}

void TestListPage::clickedColumnIsCurrentWithoutARepaint()
{
    // The grid paints nothing more from here on: the current column must not depend on it.
    m_page->grid()->viewport()->setUpdatesEnabled(false);
    QApplication::setActiveWindow(m_page.get());
    const QModelIndex project = m_page->model()->index(1, 1);
    // An item view takes its mouse events through the viewport, and the rectangle of the cell is
    // in the same coordinates.
    QTest::mouseClick(m_page->grid()->viewport(), Qt::LeftButton, {},
                      m_page->grid()->visualRect(project).center());
    QVERIFY(m_page->grid()->hasFocus());
    QCOMPARE(m_page->currentField(), QStringLiteral("PROJECT"));
    m_page->sortList();
    QCOMPARE(m_page->sort().SortedColumn, 1);
    QVERIFY(QFile::exists(m_state->app.paths.TaskIndex));
    // No subject contains this text, so a hit proves that the search ran over PROJECT. Two records
    // hold the value, which is why the next check compares the field and not the record number.
    QVERIFY(m_page->findNext(QStringLiteral("Работа"), {}));
    QCOMPARE(m_state->TableTask.asString(QStringLiteral("PROJECT")), QStringLiteral("Работа"));
    // The keyboard moves the current column too.
    QTest::keyClick(m_page->grid(), Qt::Key_Left);
    QCOMPARE(m_page->currentField(), QStringLiteral("TEMA"));
}

// The presses go round from descending to ascending and back to file order. Record 3 stays current
// throughout while its row changes with the order.
void TestListPage::threePressesOfSort()
{
    const QColor yellow(255, 255, 0);
    focusCell(2, 0); // "Забор", record 3
    const QStringList fileOrder = temasListed();

    m_page->sortList();
    QCOMPARE(temasListed(), QStringList({QStringLiteral("Отчёт за год"), QStringLiteral("Крыша"),
                                         QStringLiteral("Забор"), QStringLiteral("Архив писем")}));
    // "Забор" is third in descending order as well, so the row stays 2 here; ascending it is
    // second, which gives row 1 below.
    QCOMPARE(m_state->TableTask.recNo(), 3u);
    QCOMPARE(m_page->grid()->currentIndex().column(), 0);
    QCOMPARE(m_page->grid()->currentIndex().row(), 2);
    QCOMPARE(backgroundOf(0, 0), yellow);
    // The yellow marks the sorted column alone, not the whole row.
    QVERIFY(backgroundOf(0, 1) != yellow);
    QVERIFY(QFile::exists(m_state->app.paths.TaskIndex)); // in the temporary folder

    m_page->sortList();
    QCOMPARE(temasListed(), QStringList({QStringLiteral("Архив писем"), QStringLiteral("Забор"),
                                         QStringLiteral("Крыша"), QStringLiteral("Отчёт за год")}));
    QCOMPARE(m_state->TableTask.recNo(), 3u);
    QCOMPARE(m_page->grid()->currentIndex().row(), 1);
    QCOMPARE(backgroundOf(0, 0), yellow);

    m_page->sortList();
    QCOMPARE(temasListed(), fileOrder);
    QCOMPARE(m_state->TableTask.recNo(), 3u);
    QVERIFY(backgroundOf(0, 0) != yellow);
}

void TestListPage::findShowsItsStatusTexts()
{
    focusCell(0, 0);
    // The case of the letters does not matter: the record holds "Забор".
    QVERIFY(m_page->findNext(QStringLiteral("ЗАБОР"), {}));
    QCOMPARE(m_state->TableTask.recNo(), 3u);
    QCOMPARE(m_page->grid()->currentIndex().row(), 2);
    QCOMPARE(m_page->statusBar()->panel(2), QStringLiteral("Поиск: \"ЗАБОР\" - удачный"));
    // The search goes down from record 3 and does not start again at the top, so "Крыша" in record
    // 1 is missed.
    QVERIFY(!m_page->findNext(QStringLiteral("крыша"), {}));
    QCOMPARE(m_state->TableTask.recNo(), 4u); // the end of the list
    QCOMPARE(m_page->statusBar()->panel(2), QStringLiteral("Поиск: \"крыша\" - неудачный"));
    // The window's status timer leaves it there until the user moves on.
    m_page->refreshStatus();
    QCOMPARE(m_page->statusBar()->panel(2), QStringLiteral("Поиск: \"крыша\" - неудачный"));
    // Moving to another cell ends the search message, and the panel goes back to the subject of
    // the current record.
    focusCell(0, 0);
    m_page->refreshStatus();
    QCOMPARE(m_page->statusBar()->panel(2), m_state->TableTask.asString(QStringLiteral("TEMA")));
    // An empty search text counts as a failed search instead of matching every record.
    QVERIFY(!m_page->findNext(QString(), {}));
    QCOMPARE(m_page->statusBar()->panel(2), QStringLiteral("Поиск: \"\" - неудачный"));

    // The dialog's own button searches the list through the page.
    m_find->textBox()->setText(QStringLiteral("крыша"));
    m_find->up()->setChecked(true);
    // The fixture does not connect the dialog, so the test does. qOverload<> picks the findNext()
    // without arguments rather than the one called with a text above.
    connect(m_find.get(), &TFindDialog::findRequested, m_page.get(),
            qOverload<>(&TasksPage::findNext));
    m_find->findChild<QAbstractButton*>(QStringLiteral("FindNext"))->click();
    // The upward search reaches the record that the same text missed on the way down.
    QCOMPARE(m_state->TableTask.recNo(), 1u);
}

void TestListPage::deleteAsksFirst()
{
    // The record is set on the table itself, and it is the table's current record that gets
    // deleted.
    QVERIFY(m_state->TableTask.setRecNo(2));
    ScriptedPrompter prompter;
    prompter.pressButton(PromptButton::Cancel);
    m_page->deleteRecord();
    QCOMPARE(prompter.lastAsked().text, QStringLiteral("Удалить строку?"));
    QCOMPARE(prompter.lastAsked().caption, QStringLiteral("Подтверждение удаления"));
    QCOMPARE(prompter.lastAsked().buttons, PromptButton::Ok | PromptButton::Cancel);
    QCOMPARE(m_state->TableTask.recordCount(), 4u);

    prompter.pressButton(PromptButton::Ok);
    m_page->deleteRecord();
    QCOMPARE(temasListed(), QStringList({QStringLiteral("Крыша"), QStringLiteral("Забор"),
                                         QStringLiteral("Архив писем")}));
    // The record after the deleted one becomes current: "Забор" moves up from row 2 to row 1.
    QCOMPARE(m_state->TableTask.asString(QStringLiteral("TEMA")), QStringLiteral("Забор"));
    QCOMPARE(m_page->grid()->currentIndex().row(), 1);
    QVERIFY(m_page->grid()->isEnabled());
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
}

void TestListPage::printedListHasTitleColumnsAndRowsInOrder()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QFAIL("pdftotext (poppler-utils) is missing; scripts/test.sh installs it");
    // Only the tasks of "Дача", sorted descending by subject.
    m_state->TaskFilterProject = QStringLiteral("Дача");
    m_page->applyFilter();
    focusCell(0, 0);
    m_page->sortList();
    QVERIFY(m_state->TableTask.setRecNo(1));

    const QString pdf = m_folder->filePath(QStringLiteral("list.pdf"));
    ScriptedPrompter prompter;
    // The answer plays the part of the preview: it emits paintRequested with a printer that writes
    // a PDF, so the page draws its list into a file. Any other kind of dialog makes the reference
    // cast throw.
    prompter.answerDialog([&pdf](QDialog& dialog) {
        auto& preview = dynamic_cast<QPrintPreviewDialog&>(dialog);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        emit preview.paintRequested(&printer);
        return int(QDialog::Accepted);
    });
    m_page->printList();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QCOMPARE(m_page->grid()->currentIndex().row(), 0); // back on the first record

    QProcess process;
    // The last argument "-" sends the text to standard output, where it is read below.
    process.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Задачи")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Проект")));
    QVERIFY(text.contains(QStringLiteral("Дата начала")));
    const qsizetype roof = text.indexOf(QStringLiteral("Крыша"));
    const qsizetype fence = text.indexOf(QStringLiteral("Забор"));
    // indexOf() gives -1 for a missing text, so these two conditions also prove that both subjects
    // were printed.
    QVERIFY(roof >= 0 && fence > roof);               // descending
    QVERIFY(!text.contains(QStringLiteral("Отчёт"))); // filtered out
    QVERIFY(!text.contains(QStringLiteral("1 /")));   // no page numbers
    // Every column is printed, those that do not fit across on the pages after.
    const int columns = m_page->model()->columnCount();
    for (int column = 0; column < columns; ++column) {
        const QString title = m_page->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(text.contains(title), qPrintable(title));
    }
    // pdftotext ends every page with a form feed, so two of them mean at least two pages.
    QVERIFY(text.count(u'\f') >= 2); // more than one page
}

void TestListPage::columnsFitTheirTitlesAndKeepWhatTheUserDrags()
{
    QHeaderView* header = m_page->grid()->horizontalHeader();
    for (int column = 0; column < m_page->model()->columnCount(); ++column) {
        const QString title = m_page->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(header->sectionSize(column) >= header->fontMetrics().horizontalAdvance(title),
                 qPrintable(title));
    }
    // The first column takes its longest subject in sight.
    QVERIFY(header->sectionSize(0) >=
            m_page->grid()->fontMetrics().horizontalAdvance(QStringLiteral("Отчёт за год")));

    header->resizeSection(2, 37); // as a drag of the user's does
    // Filling the list again must not fit a column anew once its width was set by hand.
    m_page->applyFilter();
    QCOMPARE(header->sectionSize(2), 37);
    // Shown anew, as after a change of the main password.
    m_page->attach(*m_state);
    QCOMPARE(header->sectionSize(2), 37);
}

void TestListPage::cellEditedInPlaceIsStored()
{
    // Row 1 is record 2 as long as the list is unsorted.
    focusCell(1, 2); // the start date of "Отчёт за год"
    QTest::keyClick(m_page->grid(), Qt::Key_F2);
    // F2 opens the editor and gives it the focus; the cast gives null if something else has it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText(QStringLiteral("31.01.2027"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over once the event loop runs.
    QTRY_VERIFY(QApplication::focusWidget() == m_page->grid());
    DbfTable& table = m_state->TableTask;
    QVERIFY(table.setRecNo(2));
    // Day 31 cannot be a month, so a mix-up of the two would not pass.
    QCOMPARE(table.asDate(QStringLiteral("DATEBEG")), QDate(2027, 1, 31));
    QCOMPARE(m_page->model()->data(m_page->model()->index(1, 2)).toString(),
             QStringLiteral("31.01.2027"));
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestListPage)
#include "tst_listpage.moc"
