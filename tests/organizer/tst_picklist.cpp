// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ContactsPage.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickListDialog.h"
#include "organizer/engine/TableListModel.h"
#include "support/DialogAnswers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <functional>

using namespace dbf;

namespace {

// Checks how the contacts page filters by category through its picker dialog, and how the dialog
// adds and deletes category names. init fills one table with four categories and another with
// three contacts. A test queues its steps for the dialog in a ScriptedPrompter and then opens the
// picker from the page, because the call returns only when the dialog is closed. The outcome is
// read from the filter fields of the shared state, the rows of the page's model and the category
// file.
QStringList listed(const QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

} // namespace

// The tests reach the picker's buttons by position: 0 selects, 1 shows all, 2 adds, 3 deletes and
// 4 closes. A change of that order in the dialog has to be followed here.
class TestPickList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void selectChoosesCategoryAndArchiveAndFilters();
    void allClearsTheCategory();
    void closingChangesNothing();
    void newNameIsAddedUnlessItIsThereAlready();
    void deleteRemovesTheExactNameAndPacks();

private:
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<TestOrganizer> m_state;
    // Attached to m_state, so cleanup destroys the page first.
    std::unique_ptr<ContactsPage> m_page;
};

void TestPickList::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_state = std::make_unique<TestOrganizer>(m_folder->paths(),
                                              m_folder->filePath(QStringLiteral("key")));
    m_state->app.paths.createStartupFolders();
    QString error;
    DbfTable categories;
    QVERIFY(OpenTable(categories, m_state->app.paths.CategoryTable, QString(),
                      &CategoryTableLayout(), &error));
    // Stored neither in alphabetical order nor without blanks, so the tests can tell the sorted,
    // trimmed list on screen from the records in the file. One name is the beginning of another on
    // purpose.
    for (const char16_t* name : {u"Работа", u"Дом", u" Друзья ", u"Дом отдыха"})
        QVERIFY(categories.append() &&
                categories.setString(QStringLiteral("NAME"), QString::fromUtf16(name)) &&
                categories.post());
    categories.close();
    QVERIFY(OpenTable(m_state->TableCntc, m_state->app.paths.ContactTable, QString(),
                      &ContactTableLayout(), &error));
    // One contact for each of three categories, and only Петров is archived. The row counts in the
    // tests follow from these three records.
    for (const auto& [surname, category, archive] :
         {std::tuple{u"Иванов", u"Дом", 0}, std::tuple{u"Петров", u"Дом отдыха", 1},
          std::tuple{u"Сидоров", u"Работа", 0}})
        QVERIFY(
            m_state->TableCntc.append() &&
            m_state->TableCntc.setString(QStringLiteral("SURNAME"), QString::fromUtf16(surname)) &&
            m_state->TableCntc.setString(QStringLiteral("CATEGORY"),
                                         QString::fromUtf16(category)) &&
            m_state->TableCntc.setInteger(QStringLiteral("ARCHIVE"), archive) &&
            m_state->TableCntc.post());
    // The page is attached last, when the contacts and categories it shows are in place.
    m_page = std::make_unique<ContactsPage>();
    m_page->attach(*m_state);
}

void TestPickList::cleanup()
{
    m_page.reset();
    m_state.reset();
}

void TestPickList::selectChoosesCategoryAndArchiveAndFilters()
{
    // The page's picker already holds the names before any dialog is opened, sorted and without
    // the blanks around "Друзья".
    QCOMPARE(listed(m_page->picker()->names()),
             QStringList({QStringLiteral("Дом"), QStringLiteral("Дом отдыха"),
                          QStringLiteral("Друзья"), QStringLiteral("Работа")}));
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) {
        // With no category chosen yet, the first name is selected and "Все" is checked.
        QCOMPARE(picker.names()->currentRow(), 0);
        QCOMPARE(picker.archiveChoice()->checkedId(), 0);
        picker.names()->setCurrentRow(0);
        picker.archiveChoice()->button(2)->click(); // "Нет"
        picker.buttons().at(0)->click();
    }));
    // Goes through the page's action as a user would. The other tests call chooseFilter directly.
    m_page->findChild<QAction*>(QStringLiteral("FilterCntcAction"))->trigger();
    QVERIFY(prompter.problems().isEmpty());
    QCOMPARE(m_state->CntcFilterCategory, QStringLiteral("Дом"));
    QCOMPARE(m_state->CntcFilterArchive, 2);
    QVERIFY(m_state->FilterChosen);
    QCOMPARE(m_page->filterView()->text(), QStringLiteral("Дом"));
    // "Дом отдыха" begins with "Дом" but is archived: only Иванов is left.
    QCOMPARE(m_page->model()->rowCount(), 1);

    // Opened again, the picker shows the category and the archive choice in force.
    prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) {
        QCOMPARE(picker.names()->currentItem()->text(), QStringLiteral("Дом"));
        QCOMPARE(picker.archiveChoice()->checkedId(), 2);
        picker.archiveChoice()->button(0)->click();
        picker.buttons().at(0)->click();
    }));
    m_page->chooseFilter();
    // With archived contacts let in again, both Иванов in "Дом" and Петров in "Дом отдыха" are
    // listed: the category filter matches by the beginning of the name.
    QCOMPARE(m_page->model()->rowCount(), 2);
}

void TestPickList::allClearsTheCategory()
{
    // Set directly in the state, so that there is a category for the button to clear.
    m_state->CntcFilterCategory = QStringLiteral("Работа");
    ScriptedPrompter prompter;
    prompter.answerDialog(
        InDialog<PickListDialog>([](PickListDialog& picker) { picker.buttons().at(1)->click(); }));
    m_page->chooseFilter();
    QVERIFY(m_state->FilterChosen);
    QCOMPARE(m_state->CntcFilterCategory, QString());
    // All three contacts are back, the archived one included, since the archive choice was left at
    // 0.
    QCOMPARE(m_page->model()->rowCount(), 3);
}

void TestPickList::closingChangesNothing()
{
    m_state->CntcFilterCategory = QStringLiteral("Работа");
    m_state->CntcFilterArchive = 2;
    ScriptedPrompter prompter;
    // By its close button, then by the window's close box.
    prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) {
        // Moves the selection first, to show that a row picked but not confirmed has no effect on
        // the filter.
        picker.names()->setCurrentRow(0);
        picker.buttons().at(4)->click();
    }));
    // The second answer waits in the queue: each of the two passes below opens the dialog once and
    // uses up one of them.
    prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) { picker.close(); }));
    for (int i = 0; i < 2; ++i) {
        m_page->chooseFilter();
        // FilterChosen tells a closed dialog from a confirmed one. The filter values alone could
        // not, as they are the same before and after.
        QVERIFY(!m_state->FilterChosen);
        QCOMPARE(m_state->CntcFilterCategory, QStringLiteral("Работа"));
        QCOMPARE(m_state->CntcFilterArchive, 2);
        QCOMPARE(m_page->model()->rowCount(), 1); // the same filter, applied again
    }
}

// Tries a name that differs from an existing one only in case, which must be refused, and then a
// new one, which must be stored and selected.
void TestPickList::newNameIsAddedUnlessItIsThereAlready()
{
    const QByteArray before = m_folder->read(QStringLiteral("DICT/category.dbf"));
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<PickListDialog>([&prompter](PickListDialog& picker) {
        prompter.typeText(QStringLiteral("дом")); // already there, in other letters
        // Answers the message that the name is already there. Both answers are queued before the
        // click, which runs the name prompt and the message in turn.
        prompter.pressButton(PromptButton::Ok);
        picker.buttons().at(2)->click();
        prompter.typeText(QStringLiteral("Соседи"));
        picker.buttons().at(2)->click();
        QCOMPARE(picker.names()->currentItem()->text(), QStringLiteral("Соседи"));
        picker.buttons().at(4)->click();
    }));
    m_page->chooseFilter();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    const auto& asked = prompter.asked();
    // Entry 0 is the picker dialog itself, entry 1 the prompt for the first name and entry 2 the
    // refusal.
    QCOMPARE(asked.at(1).caption, QStringLiteral("Новая"));
    QCOMPARE(asked.at(1).text, QStringLiteral("Папка"));
    QCOMPARE(asked.at(2).text, QStringLiteral("Уже есть в списке!"));
    QVERIFY(m_folder->read(QStringLiteral("DICT/category.dbf")) != before);
    QStringList names;
    // A fresh PickList loads the names from the file, so the counts do not rest on what the dialog
    // kept in memory. Four names from init and one new one make five.
    PickList list(m_state->app.paths.CategoryTable, CategoryTableLayout(), QString());
    QVERIFY(list.load(&names, nullptr));
    QCOMPARE(names.count(QStringLiteral("Соседи")), 1);
    QCOMPARE(names.size(), 5);
}

void TestPickList::deleteRemovesTheExactNameAndPacks()
{
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<PickListDialog>([](PickListDialog& picker) {
        // Row 2 in the sorted list, but the third record in the file. The name shown has no blanks
        // while the stored one does, and the deletion must still find it.
        picker.names()->setCurrentRow(2); // "Друзья", stored with blanks around it
        picker.buttons().at(3)->click();
        picker.buttons().at(4)->click();
    }));
    m_page->chooseFilter();
    // The one entry is the picker dialog, so deleting asked for no confirmation.
    QVERIFY(prompter.asked().size() == 1); // no question
    DbfTable categories;
    QVERIFY(categories.open(m_state->app.paths.CategoryTable, QString()));
    QCOMPARE(categories.recordCount(), 3u); // packed, not only marked
    QStringList names;
    // Walks the records in file order. The three that remain keep the order in which init added
    // them, so packing does not sort.
    for (bool ok = categories.first(); ok; ok = categories.next())
        names << categories.asString(QStringLiteral("NAME"));
    QCOMPARE(names, QStringList({QStringLiteral("Работа"), QStringLiteral("Дом"),
                                 QStringLiteral("Дом отдыха")}));
    // The page's own list has followed the deletion, although no category was chosen in the
    // dialog.
    QCOMPARE(listed(m_page->picker()->names()).size(), 3);
}

QTEST_MAIN(TestPickList)
#include "tst_picklist.moc"
