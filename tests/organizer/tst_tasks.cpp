// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/Card.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickListDialog.h"
#include "organizer/TTasks.h"
#include "organizer/TasksPage.h"
#include "organizer/engine/TableListModel.h"
#include "support/DialogAnswers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace dbf;

// Each test starts from its own folder with two projects and two tasks. Dialogs are answered by
// script: the handler is queued on a ScriptedPrompter first, then the page is told to open the
// dialog, and the results are checked once that call returns. A QCOMPARE or QVERIFY inside a
// handler leaves only the handler, so values that decide a test are mostly copied out and compared
// afterwards.
class TestTasks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newTaskStartsInTheFilteredProjectAndStoresNoPriority();
    void everyBoxIsStoredAndShownAgain();
    void cancelAddsNothing();
    void dateThatIsNoDateIsRefused_data();
    void dateThatIsNoDateIsRefused();
    void digitsTypedAfterAClickFillTheDateFromItsStart();
    void cellTypedInPlacePassesTheDialogsChecks_data();
    void cellTypedInPlacePassesTheDialogsChecks();
    void gridAndEditorAgreeOnTheRussianDecimalSign();
    void projectChosenInTheDialogLeavesTheListFilter();
    void filterDialogClosedWithoutChoiceChangesNothing();
    void finishedTasksArePaintedMoneyGreen();
    void cardShowsTheBoxesAsTyped();

private:
    QStringList temasListed() const;
    void addTask(const QString& tema, const QString& project, const QString& readiness);

    // Members are destroyed from the last to the first: the page goes before the state it is
    // attached to, and the state before the folder its files lie in.
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<TestOrganizer> m_state;
    std::unique_ptr<TasksPage> m_page;
};

// Leaves record 1 as "крыша" in "Дача", 100 percent ready, and record 2 as "отчёт" in "Работа", 40
// percent ready. The tests rely on these record numbers and on a new task becoming record 3.
void TestTasks::init()
{
    // cleanup does not drop the folder, so the assignment here removes the one of the test before,
    // whose page and state are already gone.
    m_folder = std::make_unique<TestDataFolder>();
    m_state = std::make_unique<TestOrganizer>(m_folder->paths(),
                                              m_folder->filePath(QStringLiteral("key")));
    m_state->app.paths.createStartupFolders();
    QString error;
    DbfTable projects;
    QVERIFY(OpenTable(projects, m_state->app.paths.ProjectTable, QString(), &ProjectTableLayout(),
                      &error));
    for (const char16_t* name : {u"Дача", u"Работа"})
        QVERIFY(projects.append() &&
                projects.setString(QStringLiteral("NAME"), QString::fromUtf16(name)) &&
                projects.post());
    projects.close();
    QVERIFY(OpenTable(m_state->TableTask, m_state->app.paths.TaskTable, QString(),
                      &TaskTableLayout(), &error));
    // The tasks are stored before the page is attached, so its list has both from the start.
    addTask(QStringLiteral("крыша"), QStringLiteral("Дача"), QStringLiteral("100"));
    addTask(QStringLiteral("отчёт"), QStringLiteral("Работа"), QStringLiteral("40"));
    m_page = std::make_unique<TasksPage>();
    m_page->attach(*m_state);
}

void TestTasks::cleanup()
{
    // The page was given the state by reference, so it must go first.
    m_page.reset();
    m_state.reset();
}

// Sets three fields and leaves dates, money and priority unset. A failed QVERIFY here returns from
// this helper only: the test is marked as failed, but its caller runs on.
void TestTasks::addTask(const QString& tema, const QString& project, const QString& readiness)
{
    DbfTable& table = m_state->TableTask;
    QVERIFY(table.append() && table.setString(QStringLiteral("TEMA"), tema) &&
            table.setString(QStringLiteral("PROJECT"), project) &&
            table.setString(QStringLiteral("PREPARE"), readiness) && table.post());
}

// Reads column 0, which holds TEMA, in the order of the rows; tasks hidden by the filter are
// missing from the result.
QStringList TestTasks::temasListed() const
{
    QStringList temas;
    for (int row = 0; row < m_page->model()->rowCount(); ++row)
        temas << m_page->model()->data(m_page->model()->index(row, 0)).toString();
    return temas;
}

void TestTasks::newTaskStartsInTheFilteredProjectAndStoresNoPriority()
{
    // Setting the field alone changes nothing in the list; applyFilter puts it in force.
    m_state->TaskFilterProject = QStringLiteral("Дача");
    m_page->applyFilter();
    QCOMPARE(temasListed(), QStringList{QStringLiteral("крыша")});
    ScriptedPrompter prompter;
    QString project;
    int priority = 0;
    // The handler runs inside addRecord while the dialog is open. What the boxes hold is copied
    // out there, before the task is saved.
    prompter.answerDialog(InDialog<TTasks>([&](TTasks& task) {
        project = task.box(QStringLiteral("PROJECT"))->text();
        priority = task.priority()->currentIndex();
        task.box(QStringLiteral("TEMA"))->setText(QStringLiteral("забор"));
        task.save();
    }));
    m_page->addRecord();
    QCOMPARE(project, QStringLiteral("Дача"));
    // -1 is a combo box with nothing chosen.
    QCOMPARE(priority, -1);
    // The new task took its project from the filter, so it passes that filter and shows up below
    // "крыша".
    QCOMPARE(temasListed(), QStringList({QStringLiteral("крыша"), QStringLiteral("забор")}));

    DbfTable& table = m_state->TableTask;
    QVERIFY(table.setRecNo(3));
    // A priority not chosen is stored as a blank field and not as a number, whereas an untouched
    // readiness is stored as 0.
    QCOMPARE(table.asString(QStringLiteral("IMPORTANT")), QString());
    QCOMPARE(table.asString(QStringLiteral("PREPARE")), QStringLiteral("0"));
    prompter.answerDialog(
        InDialog<TTasks>([&](TTasks& task) { priority = task.priority()->currentIndex(); }));
    // The table still stands on record 3, so this opens the new task; its blank priority must come
    // back as no choice and not as the first entry.
    m_page->editRecord();
    QCOMPARE(priority, -1);
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
}

void TestTasks::everyBoxIsStoredAndShownAgain()
{
    // editRecord opens the table's current record, so the record is chosen here; the check of TEMA
    // in the handler confirms that it is "отчёт".
    QVERIFY(m_state->TableTask.setRecNo(2));
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TTasks>([](TTasks& task) {
        QCOMPARE(task.box(QStringLiteral("TEMA"))->text(), QStringLiteral("отчёт"));
        task.box(QStringLiteral("TEMA"))->setText(QString(90, u'ж')); // longer than the field
        task.box(QStringLiteral("DATEBEG"))->setText(QStringLiteral("31.12.2026"));
        // Comma and point are both taken as the decimal sign: "12,5" here and "0.75" below are
        // stored as 12.5 and 0.75.
        task.box(QStringLiteral("PLANTIME"))->setText(QStringLiteral("12,5"));
        // Typed key by key, because setText does not pass through a line edit's validator and
        // keystrokes do. The last "1" has no effect, which leaves 1234567,89.
        QTest::keyClicks(task.box(QStringLiteral("PLANMONEY")), QStringLiteral("1234567,891"));
        task.box(QStringLiteral("FAKTMONEY"))->setText(QStringLiteral("0.75"));
        // Entries count from 0 and priorities from 1, so index 2 is stored as "3".
        task.priority()->setCurrentIndex(2);
        task.readiness()->setValue(100);
        task.box(QStringLiteral("FIRMA"))->setText(QStringLiteral("ООО «Ромашка»"));
        task.box(QStringLiteral("PERSONA"))->setText(QStringLiteral("Иванов И. И."));
        task.archiveYes()->setChecked(true);
        task.notes()->setPlainText(QStringLiteral("две\nстроки"));
        // Clicks the button where other tests call save(), so the button's connection is tested
        // too.
        task.findChild<QToolButton*>(QStringLiteral("SaveButton"))->click();
    }));
    m_page->editRecord();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));

    DbfTable& table = m_state->TableTask;
    QVERIFY(table.setRecNo(2));
    // Of the 90 letters the first 80 are kept; the text that is too long does not make the save
    // fail.
    QCOMPARE(table.asString(QStringLiteral("TEMA")), QString(80, u'ж'));
    QCOMPARE(table.asDate(QStringLiteral("DATEBEG")), QDate(2026, 12, 31));
    QVERIFY(!table.asDate(QStringLiteral("DATEEND")).isValid());
    QCOMPARE(table.asFloat(QStringLiteral("PLANTIME")), 12.5);
    QCOMPARE(table.asFloat(QStringLiteral("PLANMONEY")), 1234567.89); // the third decimal refused
    // A number box left blank stays blank in the table and does not turn into 0.
    QCOMPARE(table.asString(QStringLiteral("FAKTTIME")), QString());
    QCOMPARE(table.asFloat(QStringLiteral("FAKTMONEY")), 0.75);
    QCOMPARE(table.asString(QStringLiteral("IMPORTANT")), QStringLiteral("3"));
    QCOMPARE(table.asString(QStringLiteral("PREPARE")), QStringLiteral("100"));
    QCOMPARE(table.asString(QStringLiteral("FIRMA")), QStringLiteral("ООО «Ромашка»"));
    QCOMPARE(table.asInteger(QStringLiteral("ARCHIVE")), 1);
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QStringLiteral("две\nстроки"));

    // The second opening shows what the table gives back, not what was typed: "12,5" returns as
    // "12.50", with two decimals and the decimal sign of the current locale.
    prompter.answerDialog(InDialog<TTasks>([](TTasks& task) {
        QCOMPARE(task.box(QStringLiteral("DATEBEG"))->text(), QStringLiteral("31.12.2026"));
        QCOMPARE(task.box(QStringLiteral("PLANTIME"))->text(), QStringLiteral("12.50"));
        QCOMPARE(task.box(QStringLiteral("FAKTTIME"))->text(), QString());
        QCOMPARE(task.priority()->currentText(), QStringLiteral("3"));
        QCOMPARE(task.readiness()->value(), 100);
        QVERIFY(task.archiveYes()->isChecked());
        QCOMPARE(task.notes()->toPlainText(), QStringLiteral("две\nстроки"));
    }));
    QVERIFY(table.setRecNo(2));
    m_page->editRecord();
}

void TestTasks::cancelAddsNothing()
{
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TTasks>([](TTasks& task) {
        task.box(QStringLiteral("TEMA"))->setText(QStringLiteral("забор"));
        task.findChild<QToolButton*>(QStringLiteral("CancelButton"))->click();
    }));
    m_page->addRecord();
    // Only the two tasks from init are left, so the abandoned one takes up no record; the flag for
    // adding must be down again as well.
    QCOMPARE(m_state->TableTask.recordCount(), 2u);
    QVERIFY(!m_state->AddingRecord);
}

// Each row gives the text of both date boxes, then the object name of the box that must be refused
// and the caption the message must contain.
void TestTasks::dateThatIsNoDateIsRefused_data()
{
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("refusedBox"); // empty when the task is stored
    QTest::addColumn<QString>("caption");
    QTest::newRow("no such day") << "31.02.2020"
                                 << ""
                                 << "DATEBEG"
                                 << "«Начало»";
    QTest::newRow("no such month") << ""
                                   << "99.99.9999"
                                   << "DATEEND"
                                   << "«Окончание»";
    // A year of two digits is refused and not completed to some century.
    QTest::newRow("year cut short") << "12.03.19"
                                    << ""
                                    << "DATEBEG"
                                    << "«Начало»";
    // The first date is good, so the refusal has to come from the second box, and the good date
    // must not be stored on its own either.
    QTest::newRow("day alone") << "01.01.2026"
                               << "1"
                               << "DATEEND"
                               << "«Окончание»";
    // A blank date is allowed: it erases the one stored before.
    QTest::newRow("both blank") << ""
                                << ""
                                << ""
                                << "";
    // 2024 is a leap year, so 29 February exists, unlike the 31st in the first row.
    QTest::newRow("leap day") << "29.02.2024"
                              << "01.03.2024"
                              << ""
                              << "";
}

void TestTasks::dateThatIsNoDateIsRefused()
{
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QString, refusedBox);
    QFETCH(QString, caption);
    DbfTable& table = m_state->TableTask;
    QVERIFY(table.setRecNo(2));
    // A known date is stored first. A refused save must leave 5 January 2026 in place, and the row
    // with both boxes blank must clear it, so neither result can come about by doing nothing.
    QVERIFY(table.edit() && table.setDate(QStringLiteral("DATEBEG"), QDate(2026, 1, 5)) &&
            table.post());

    ScriptedPrompter prompter;
    bool stillOpen = false;
    QString focused;
    prompter.answerDialog(InDialog<TTasks>([&](TTasks& task) {
        task.box(QStringLiteral("DATEBEG"))->setText(begin);
        task.box(QStringLiteral("DATEEND"))->setText(end);
        // The focus is put on a third box, so finding it in the refused box afterwards proves that
        // saving moved it there.
        task.box(QStringLiteral("TEMA"))->setFocus();
        task.findChild<QToolButton*>(QStringLiteral("SaveButton"))->click();
        // Read right after the click, because once editRecord has returned the dialog is closed in
        // either case.
        stillOpen = task.isVisible();
        if (QWidget* focus = task.focusWidget())
            focused = focus->objectName();
    }));
    // The press of OK is queued for all rows. A refusal uses it up and leaves 0 pending; a stored
    // task asks nothing and leaves 1.
    prompter.pressButton(PromptButton::Ok);
    m_page->editRecord();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));

    QVERIFY(table.setRecNo(2));
    if (refusedBox.isEmpty()) {
        QVERIFY(!stillOpen);
        QCOMPARE(prompter.pending(), 1); // nothing was said
        // For blank text fromString gives an invalid date, and a blank field reads as one too, so
        // the same comparison serves the rows with and without dates.
        QCOMPARE(table.asDate(QStringLiteral("DATEBEG")),
                 QDate::fromString(begin, QStringLiteral("dd.MM.yyyy")));
        QCOMPARE(table.asDate(QStringLiteral("DATEEND")),
                 QDate::fromString(end, QStringLiteral("dd.MM.yyyy")));
        return;
    }
    QVERIFY(stillOpen);
    QCOMPARE(focused, refusedBox);
    QCOMPARE(prompter.pending(), 0);
    // The message has to name the box by the caption the user sees, not by its field name.
    QVERIFY2(prompter.lastAsked().text.contains(caption), qPrintable(prompter.lastAsked().text));
    // What was stored stays.
    QCOMPARE(table.asDate(QStringLiteral("DATEBEG")), QDate(2026, 1, 5));
    QVERIFY(!table.asDate(QStringLiteral("DATEEND")).isValid());
}

// The dots are not typed: eight digits must fall into place around them, "12031985" becoming
// 12.03.1985, and the click in the middle must not make them start halfway through the box.
void TestTasks::digitsTypedAfterAClickFillTheDateFromItsStart()
{
    ScriptedPrompter prompter;
    QString typed;
    prompter.answerDialog(InDialog<TTasks>([&](TTasks& task) {
        QLineEdit* date = task.box(QStringLiteral("DATEEND"));
        // A click into the middle of the blank box, then the digits alone.
        QTest::mouseClick(date, Qt::LeftButton, {}, date->rect().center());
        QTest::keyClicks(date, QStringLiteral("12031985"));
        typed = date->text();
    }));
    m_page->addRecord();
    QCOMPARE(typed, QStringLiteral("12.03.1985"));
}

// Each row types one text into one column of the grid. The last column is compared with the raw
// bytes of the field, which is why a date stands there as year, month, day: 15.01.2027 is
// 20270115.
void TestTasks::cellTypedInPlacePassesTheDialogsChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // as the table gives it back; empty when refused
    QTest::newRow("no such day") << "DATEBEG"
                                 << "31.02.2020"
                                 << "";
    QTest::newRow("date") << "DATEEND"
                          << "15.01.2027"
                          << "20270115";
    QTest::newRow("priority 7") << "IMPORTANT"
                                << "7"
                                << "";
    QTest::newRow("priority 2") << "IMPORTANT"
                                << "2"
                                << "2";
    QTest::newRow("readiness 101") << "PREPARE"
                                   << "101"
                                   << "";
    QTest::newRow("readiness in words") << "PREPARE"
                                        << "много"
                                        << "";
    QTest::newRow("readiness 55") << "PREPARE"
                                  << "55"
                                  << "55";
    // Stored with a point whatever sign was typed, and with both decimals: 1500,50 becomes
    // 1500.50.
    QTest::newRow("money with a comma") << "PLANMONEY"
                                        << "1500,50"
                                        << "1500.50";
    QTest::newRow("money too long") << "PLANMONEY"
                                    << "123456789012"
                                    << "";
    // A third decimal is refused, not rounded to 1,13.
    QTest::newRow("three decimals") << "FAKTTIME"
                                    << "1,125"
                                    << "";
    QTest::newRow("archive 2") << "ARCHIVE"
                               << "2"
                               << "";
    QTest::newRow("archive 1") << "ARCHIVE"
                               << "1"
                               << "1";
}

void TestTasks::cellTypedInPlacePassesTheDialogsChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TableListModel* model = m_page->model();
    int column = 0;
    // Columns are found by their field name through FieldRole, since the plain header text is a
    // title for the user. The check inside the loop ends the test if no column has the field.
    while (model->headerData(column, Qt::Horizontal, TableListModel::FieldRole).toString() != field)
        QVERIFY(++column < model->columnCount());
    const QString title = model->headerData(column, Qt::Horizontal).toString();
    // Row 1 is "отчёт": no filter is set, so both tasks are listed. It has no dates, money or
    // priority, and a readiness of 40.
    const QModelIndex cell = model->index(1, column);
    const QVariant before = model->data(cell);

    ScriptedPrompter prompter;
    // OK is queued only where a refusal is expected, so a message about a good value finds no
    // answer waiting.
    if (stored.isEmpty())
        prompter.pressButton(PromptButton::Ok);
    const bool accepted = model->setData(cell, typed);
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QCOMPARE(prompter.pending(), 0);

    DbfTable& table = m_state->TableTask;
    // fieldBytes below reads the table's current record, so the table is first put on the record
    // behind row 1.
    QVERIFY(table.setRecNo(model->recnoAt(1)));
    if (stored.isEmpty()) {
        QVERIFY(!accepted);
        // Says why, naming the column, and the cell shows what it had.
        QVERIFY2(prompter.lastAsked().text.contains(title), qPrintable(prompter.lastAsked().text));
        QCOMPARE(model->data(cell), before);
        return;
    }
    QVERIFY(accepted);
    QVERIFY(prompter.asked().isEmpty());
    // The field is padded to its full width, so the blanks are cut off before comparing.
    QCOMPARE(QString::fromLatin1(table.fieldBytes(table.fieldIndex(field))).trimmed(), stored);
}

// The same stored number must look alike in the grid and in the dialog, and saving the dialog
// untouched must read the comma back to the same value.
void TestTasks::gridAndEditorAgreeOnTheRussianDecimalSign()
{
    QLocale russian(QLocale::Russian, QLocale::Russia);
    // Without this option the Russian locale would put a separator after the thousands, and the
    // text would not be 1500,50.
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    // The default locale holds for the whole program, so it is set before the list is refreshed
    // and the dialog is built.
    QLocale::setDefault(russian);
    DbfTable& table = m_state->TableTask;
    QVERIFY(table.setRecNo(1));
    QVERIFY(table.edit() &&
            table.setString(QStringLiteral("PLANMONEY"), QStringLiteral("1500.5")) && table.post());
    TableListModel* model = m_page->model();
    model->refresh();
    int column = 0;
    while (model->headerData(column, Qt::Horizontal, TableListModel::FieldRole).toString() !=
           u"PLANMONEY")
        ++column;
    // rowOf turns record number 1 into its row in the list.
    const QString inGrid = model->data(model->index(model->rowOf(1), column)).toString();

    ScriptedPrompter prompter;
    QString inEditor;
    prompter.answerDialog(InDialog<TTasks>([&](TTasks& task) {
        inEditor = task.box(QStringLiteral("PLANMONEY"))->text();
        // Nothing is changed in the box: what is tested is that its own text, 1500,50, is
        // understood again on saving.
        task.save();
    }));
    QVERIFY(table.setRecNo(1));
    m_page->editRecord();
    // Put back ahead of the comparisons, since a failed QCOMPARE leaves the function at once and
    // the later tests would run under the Russian locale.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(inGrid, QStringLiteral("1500,50"));
    QCOMPARE(inEditor, QStringLiteral("1500,50"));
    // Saved back unchanged.
    QVERIFY(table.setRecNo(1));
    QCOMPARE(table.asFloat(QStringLiteral("PLANMONEY")), 1500.5);
}

// The picker serves both the dialog and the list filter. Picking a project for a task must change
// that task only, while the archive choice made in the same picker is kept for the list.
void TestTasks::projectChosenInTheDialogLeavesTheListFilter()
{
    m_state->TaskFilterProject = QStringLiteral("Работа");
    m_page->applyFilter();
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TTasks>([&prompter](TTasks& task) {
        // The answer for the picker is queued from inside the first handler, before choosePicked
        // opens it on top of the task dialog.
        prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) {
            // The picker opens with "Работа" current, so taking row 0 is a real change.
            QCOMPARE(picker.names()->currentItem()->text(), QStringLiteral("Работа"));
            picker.names()->setCurrentRow(0); // "Дача"
            picker.archiveChoice()->button(2)->click();
            picker.buttons().at(0)->click();
        }));
        task.choosePicked();
        QCOMPARE(task.box(QStringLiteral("PROJECT"))->text(), QStringLiteral("Дача"));
        task.save();
    }));
    // The filter leaves only "отчёт" in the list, and that is the task edited here; record 2 is
    // checked below.
    m_page->editRecord();
    QCOMPARE(m_state->TaskFilterProject, QStringLiteral("Работа"));
    QCOMPARE(m_page->filterView()->text(), QStringLiteral("Работа"));
    QCOMPARE(m_state->TaskFilterArchive, 2); // the archive choice does carry over
    QVERIFY(m_state->TableTask.setRecNo(2));
    QCOMPARE(m_state->TableTask.asString(QStringLiteral("PROJECT")), QStringLiteral("Дача"));
    QCOMPARE(temasListed(), QStringList()); // the task left the "Работа" list
}

// The picker is left in two ways, by its button at index 4 and by closing the window; each queued
// handler serves one pass of the loop.
void TestTasks::filterDialogClosedWithoutChoiceChangesNothing()
{
    m_state->TaskFilterProject = QStringLiteral("Дача");
    m_page->applyFilter();
    // Set up after applyFilter, so the reset made by that call is not counted.
    QSignalSpy resets(m_page->model(), &QAbstractItemModel::modelReset);
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) {
        // Another project and another archive choice are marked before leaving, so the test would
        // notice if they were taken over without select.
        picker.names()->setCurrentRow(1);
        picker.archiveChoice()->button(1)->click();
        picker.buttons().at(4)->click();
    }));
    prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) { picker.close(); }));
    for (int i = 0; i < 2; ++i) {
        m_page->chooseFilter();
        QCOMPARE(m_state->TaskFilterProject, QStringLiteral("Дача"));
        QCOMPARE(m_state->TaskFilterArchive, 0);
    }
    QCOMPARE(resets.count(), 0); // no filter is put in force again

    // Chosen by select, the new project is the filter.
    prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) {
        picker.names()->setCurrentRow(1);
        picker.buttons().at(0)->click();
    }));
    m_page->chooseFilter();
    QCOMPARE(m_page->filterView()->text(), QStringLiteral("Работа"));
    QCOMPARE(temasListed(), QStringList{QStringLiteral("отчёт")});
}

// With two more tasks the rows stand at 100, 40, 99 and 100 percent, so a row on each side of the
// limit is not selected.
void TestTasks::finishedTasksArePaintedMoneyGreen()
{
    addTask(QStringLiteral("почти"), QString(), QStringLiteral("99"));
    addTask(QStringLiteral("готово"), QString(), QStringLiteral("100"));
    // The tasks were added to the table behind the page's back; applyFilter makes the list take
    // them in.
    m_page->applyFilter();
    m_page->resize(900, 400);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QTableView* grid = m_page->grid();
    grid->selectRow(1); // "отчёт" is selected; the others are painted by their readiness
    // The selected row must be plain blue even when the grid does not have the focus.
    grid->clearFocus();
    const QImage shot = grid->viewport()->grab().toImage();
    auto background = [&](int row) {
        // Past the text of the cell, near its right edge.
        const QRect cell = grid->visualRect(m_page->model()->index(row, 4));
        // visualRect counts from the corner of the viewport, and the picture is of the viewport
        // alone, so the cell's coordinates fit it without an offset.
        return shot.pixelColor(cell.right() - 3, cell.center().y());
    };
    const QColor money(192, 220, 192);
    QCOMPARE(background(0), money);  // крыша: 100
    QVERIFY(background(1) != money); // selected
    // 99 is the nearest miss: only a full 100 counts as finished.
    QVERIFY(background(2) != money); // 99
    QCOMPARE(background(3), money);  // готово: 100
    QCOMPARE(background(1), QColor(0, 0, 255));
}

// The card is made from what the boxes hold at the moment, before anything is saved.
void TestTasks::cardShowsTheBoxesAsTyped()
{
    ScriptedPrompter prompter;
    QImage card;
    prompter.answerDialog(InDialog<TTasks>([&](TTasks& task) {
        // The blanks around the word are there to be cut: the card shows "забор" alone.
        task.box(QStringLiteral("TEMA"))->setText(QStringLiteral("  забор  "));
        task.readiness()->setValue(55);
        const CardContent content = task.cardContent();
        QVERIFY(content.photo.isNull());
        // Finds a value by the exact point where it is drawn. "(none)" keeps a value that is
        // missing apart from one that is there but empty, which the checks of the date and the
        // priority depend on.
        auto valueAt = [&](QPoint at) {
            for (const CardText& value : content.values)
                if (value.at == at)
                    return value.text;
            return QStringLiteral("(none)");
        };
        QCOMPARE(valueAt({10, 30}), QStringLiteral("забор"));
        QCOMPARE(valueAt({70, 70}), QString()); // an empty date box draws nothing
        QCOMPARE(valueAt({340, 150}), QStringLiteral("55"));
        QCOMPARE(valueAt({90, 150}), QString()); // no priority
        // Drawn while the dialog is open and kept in card, so the size can be checked after
        // addRecord has returned.
        card = DrawCard(content);
    }));
    m_page->addRecord();
    QCOMPARE(card.size(), QSize(500, 300));
}

QTEST_MAIN(TestTasks)
#include "tst_tasks.moc"
