// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ContactsPage.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickListDialog.h"
#include "organizer/TContact.h"
#include "organizer/engine/Photo.h"
#include "organizer/engine/TableListModel.h"
#include "platform/ini/IniFile.h"
#include "support/DialogAnswers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "support/TestImages.h"
#include "support/TestOrganizer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace dbf;

// Drives the contacts page and its dialog as a user would, then checks what reached the contact
// table and the list. Before each test init() makes a new data folder with two categories and two
// contacts and attaches a page to them. A test queues its answers on a ScriptedPrompter first and
// only then calls addRecord() or editRecord(), since the queued code runs while the dialog is
// open. That code fills in boxes and copies out what it sees. Afterwards the test moves to a
// record by number and reads the stored fields, so the order in which init() adds records matters.
class TestContact : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newContactStartsInTheFilteredCategoryAndCancelAddsNothing();
    void newContactIsStoredWithEveryBox();
    void contactLeavesTheListWhenItNoLongerMatches();
    void birthdayThatIsNoDateKeepsTheStoredOne();
    void dialogFitsALaptopScreen();
    void categoryChosenInTheDialogLeavesTheListFilter();
    void photoIsStoredAsABitmapAndRemoved();
    void brokenJpegChangesNothing();
    void largePhotoIsScaledDownBeforeItIsStored_data();
    void largePhotoIsScaledDownBeforeItIsStored();
    void dialButtonsTakeTheSelectionOrTheWholeText();

private:
    QStringList surnamesListed() const;

    // The order of these three matters: members are destroyed last to first, so the page goes
    // before the state it is attached to, and the state before the folder its paths lead into.
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<TestOrganizer> m_state;
    std::unique_ptr<ContactsPage> m_page;
};

void TestContact::init()
{
    // Qt Test calls init() before every test function and again before every data row, so no
    // record or setting carries over from one to the next.
    m_folder = std::make_unique<TestDataFolder>();
    m_state = std::make_unique<TestOrganizer>(m_folder->paths(),
                                              m_folder->filePath(QStringLiteral("key")));
    // The folders are made before any table is opened under these paths.
    m_state->app.paths.createStartupFolders();
    QString error;
    DbfTable categories;
    QVERIFY(OpenTable(categories, m_state->app.paths.CategoryTable, QString(),
                      &CategoryTableLayout(), &error));
    // The calls are chained with &&, so a failed append or a refused value stops the record from
    // being posted and fails the test.
    for (const char16_t* name : {u"Дом", u"Работа"})
        QVERIFY(categories.append() &&
                categories.setString(QStringLiteral("NAME"), QString::fromUtf16(name)) &&
                categories.post());
    // The category table is needed here just for filling and is closed again, while the contact
    // table stays open in the state for the page and the tests.
    categories.close();
    QVERIFY(OpenTable(m_state->TableCntc, m_state->app.paths.ContactTable, QString(),
                      &ContactTableLayout(), &error));
    // Климов becomes record 1 in Дом and Кузнецов record 2 in Работа. The tests use these numbers,
    // expect an added contact at record 3, and rely on both surnames beginning with К.
    for (const auto& [surname, category] :
         {std::pair{u"Климов", u"Дом"}, std::pair{u"Кузнецов", u"Работа"}})
        QVERIFY(
            m_state->TableCntc.append() &&
            m_state->TableCntc.setString(QStringLiteral("SURNAME"), QString::fromUtf16(surname)) &&
            m_state->TableCntc.setString(QStringLiteral("CATEGORY"),
                                         QString::fromUtf16(category)) &&
            m_state->TableCntc.post());
    // The page is attached once the records are in place, so it starts with a filled table.
    m_page = std::make_unique<ContactsPage>();
    m_page->attach(*m_state);
}

void TestContact::birthdayThatIsNoDateKeepsTheStoredOne()
{
    DbfTable& table = m_state->TableCntc;
    QVERIFY(table.setRecNo(1));
    // A real date is stored first, so the last check would notice the bad entry either replacing
    // it or blanking it.
    QVERIFY(table.edit() && table.setDate(QStringLiteral("DATEBEG"), QDate(1985, 3, 12)) &&
            table.post());
    ScriptedPrompter prompter;
    QString focused;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        contact.box(QStringLiteral("DATEBEG"))->setText(QStringLiteral("31.02.1985"));
        // The focus is put on another box before saving. Finding it on DATEBEG afterwards
        // therefore shows that save() moved it there.
        contact.box(QStringLiteral("SURNAME"))->setFocus();
        contact.save();
        focused = contact.focusWidget() ? contact.focusWidget()->objectName() : QString();
    }));
    // This answers the message that save() brings up about the date. It has to be queued before
    // editRecord(), which runs the whole exchange.
    prompter.pressButton(PromptButton::Ok);
    QVERIFY(table.setRecNo(1));
    m_page->editRecord();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QCOMPARE(focused, QStringLiteral("DATEBEG"));
    QVERIFY(prompter.lastAsked().text.contains(QStringLiteral("«Дата рождения»")));
    // The record is selected again before reading, so the check doesn't depend on where the dialog
    // left the table.
    QVERIFY(table.setRecNo(1));
    QCOMPARE(table.asDate(QStringLiteral("DATEBEG")), QDate(1985, 3, 12));
}

void TestContact::dialogFitsALaptopScreen()
{
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Confirms that the screen described in main() is the one in use; on a larger screen the
    // limits below would prove nothing.
    QCOMPARE(room, QSize(1366, 768));
    ScriptedPrompter prompter;
    QSize shown;
    bool reachable = false;
    int notesHeight = 0;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        // The frame geometry includes the window's title bar and borders, which need room on the
        // screen too.
        shown = contact.frameGeometry().size();
        auto* scroller = contact.findChild<QScrollArea*>(QStringLiteral("Scroller"));
        // A failed QVERIFY here returns from the lambda alone. The outer test goes on, and its
        // check of reachable then fails because the flag is still false.
        QVERIFY(scroller);
        // Whatever does not fit is reached by scrolling.
        reachable = scroller->widget()->height() <= scroller->viewport()->height() ||
                    scroller->verticalScrollBar()->maximum() > 0;
        notesHeight = contact.notes()->height();
    }));
    m_page->addRecord();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QVERIFY2(shown.width() <= room.width() && shown.height() <= room.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    QVERIFY(reachable);
    // The notes box must keep room for at least two lines of text, so the dialog can't be made to
    // fit by squeezing it flat.
    QVERIFY(notesHeight >= 2 * QFontMetrics(QApplication::font()).height());
}

void TestContact::cleanup()
{
    // The page goes first because it is attached to the state. The folder is left in place until
    // the next init() replaces it or the test object is destroyed.
    m_page.reset();
    m_state.reset();
}

// Reads column 0 through the page's model, so the result holds the rows that pass the current
// filter, in the order the model gives them.
QStringList TestContact::surnamesListed() const
{
    QStringList names;
    for (int row = 0; row < m_page->model()->rowCount(); ++row)
        names << m_page->model()->data(m_page->model()->index(row, 0)).toString();
    return names;
}

void TestContact::newContactStartsInTheFilteredCategoryAndCancelAddsNothing()
{
    // The filter takes effect through applyFilter(); setting the state's field comes first. Работа
    // is the second category added, so a dialog that simply took the first one would be caught.
    m_state->CntcFilterCategory = QStringLiteral("Работа");
    m_page->applyFilter();
    ScriptedPrompter prompter;
    QString category;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        category = contact.box(QStringLiteral("CATEGORY"))->text();
        // A surname is typed before cancelling, so the entry thrown away is not an empty one.
        contact.box(QStringLiteral("SURNAME"))->setText(QStringLiteral("Новиков"));
        contact.findChild<QToolButton*>(QStringLiteral("CancelButton"))->click();
    }));
    m_page->addRecord();
    QCOMPARE(category, QStringLiteral("Работа"));
    // The count stays at the two contacts from init(), and the adding flag must be cleared as
    // well, or the state would still claim that a new record is under way.
    QCOMPARE(m_state->TableCntc.recordCount(), 2u);
    QVERIFY(!m_state->AddingRecord);
}

void TestContact::newContactIsStoredWithEveryBox()
{
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TContact>([](TContact& contact) {
        contact.box(QStringLiteral("SURNAME"))->setText(QStringLiteral("Ёжиков"));
        contact.box(QStringLiteral("NAME"))->setText(QStringLiteral("Пётр"));
        contact.box(QStringLiteral("DATEBEG"))->setText(QStringLiteral("07.03.1985"));
        contact.box(QStringLiteral("PHONEWORK"))->setText(QStringLiteral("+7 495 123-45-67"));
        contact.box(QStringLiteral("ADRESSHOME"))
            ->setText(QString(100, u'ы')); // longer than the field
        contact.archiveYes()->setChecked(true);
        // insertPlainText() edits the document as typing does, whereas setPlainText() would
        // replace the text and leave the document marked as unmodified.
        contact.notes()->insertPlainText(QStringLiteral("первая строка\nвторая")); // typed
        contact.findChild<QToolButton*>(QStringLiteral("SaveButton"))->click();
    }));
    m_page->addRecord();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    DbfTable& table = m_state->TableCntc;
    QCOMPARE(table.recordCount(), 3u);
    QVERIFY(table.setRecNo(3));
    QCOMPARE(table.asString(QStringLiteral("SURNAME")), QStringLiteral("Ёжиков"));
    QCOMPARE(table.asString(QStringLiteral("NAME")), QStringLiteral("Пётр"));
    // The date is read day first. 07.03 would also be valid as month first, so this check tells 7
    // March from 3 July.
    QCOMPARE(table.asDate(QStringLiteral("DATEBEG")), QDate(1985, 3, 7));
    QCOMPARE(table.asString(QStringLiteral("PHONEWORK")), QStringLiteral("+7 495 123-45-67"));
    // Of the 100 letters entered 80 are kept: text too long for the field is cut, and the contact
    // is still saved.
    QCOMPARE(table.asString(QStringLiteral("ADRESSHOME")), QString(80, u'ы'));
    QCOMPARE(table.asInteger(QStringLiteral("ARCHIVE")), 1);
    QCOMPARE(table.asString(QStringLiteral("NOTE")), QStringLiteral("первая строка\nвторая"));
    QVERIFY(surnamesListed().contains(QStringLiteral("Ёжиков")));

    // Opened again on that contact, the dialog shows what was stored.
    QString shownBirth;
    bool archived = false;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        shownBirth = contact.box(QStringLiteral("DATEBEG"))->text();
        archived = contact.archiveYes()->isChecked();
    }));
    // No record is selected here because the table still stands on record 3 from the checks above.
    m_page->editRecord();
    QCOMPARE(shownBirth, QStringLiteral("07.03.1985"));
    QVERIFY(archived);
}

void TestContact::contactLeavesTheListWhenItNoLongerMatches()
{
    // The letter's position in kAlphabet serves as the tab index, so the tabs must stand in the
    // same order as that string.
    m_page->letters()->setCurrentIndex(int(ContactsPage::kAlphabet.indexOf(u'К')));
    QCOMPARE(surnamesListed(), QStringList({QStringLiteral("Климов"), QStringLiteral("Кузнецов")}));
    QVERIFY(m_state->TableCntc.setRecNo(1));
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TContact>([](TContact& contact) {
        // Shows that the dialog opened on record 1 before the surname is changed.
        QCOMPARE(contact.box(QStringLiteral("SURNAME"))->text(), QStringLiteral("Климов"));
        contact.box(QStringLiteral("SURNAME"))->setText(QStringLiteral("Смирнов"));
        contact.save();
    }));
    m_page->editRecord();
    // The new surname begins with С, so the contact drops out of the К list as soon as the edit
    // ends, without the filter being applied again by the test.
    QCOMPARE(surnamesListed(), QStringList{QStringLiteral("Кузнецов")});
}

void TestContact::categoryChosenInTheDialogLeavesTheListFilter()
{
    m_state->CntcFilterCategory = QStringLiteral("Дом");
    m_page->applyFilter();
    QVERIFY(m_state->TableCntc.setRecNo(1));
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TContact>([&prompter](TContact& contact) {
        // This second answer is queued while the contact dialog is already open, for the picker
        // that choosePicked() opens on top of it. The cast to a reference throws if some other
        // dialog turns up instead.
        prompter.answerDialog([](QDialog& dialog) {
            auto& picker = dynamic_cast<PickListDialog&>(dialog);
            picker.show();
            picker.names()->setCurrentRow(1); // "Работа"
            // The button with id 2 is the archive choice, and the same 2 is expected in
            // CntcFilterArchive below.
            picker.archiveChoice()->button(2)->click();
            picker.buttons().at(0)->click();
            return picker.result();
        });
        contact.choosePicked();
        QCOMPARE(contact.box(QStringLiteral("CATEGORY"))->text(), QStringLiteral("Работа"));
        contact.save();
    }));
    m_page->editRecord();
    // The picker changed the contact's category to Работа, yet both the stored filter and the text
    // on the page must still say Дом.
    QCOMPARE(m_state->CntcFilterCategory, QStringLiteral("Дом"));
    QCOMPARE(m_page->filterView()->text(), QStringLiteral("Дом"));
    QCOMPARE(m_state->CntcFilterArchive, 2); // the archive choice does carry over
    QVERIFY(m_state->TableCntc.setRecNo(1));
    QCOMPARE(m_state->TableCntc.asString(QStringLiteral("CATEGORY")), QStringLiteral("Работа"));
}

void TestContact::photoIsStoredAsABitmapAndRemoved()
{
    const QString jpeg = m_folder->write(QStringLiteral("face.jpg"), MakeTestJpeg(90, 120));
    QVERIFY(m_state->TableCntc.setRecNo(2));
    ScriptedPrompter prompter;
    QImage loaded;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        // The file has to be queued before the click, because the click on the frame is what asks
        // for it.
        prompter.chooseFile(jpeg);
        QTest::mouseClick(contact.photoFrame(), Qt::LeftButton);
        loaded = contact.photo();
        QVERIFY(contact.photoFrame()->pixmap().width() > 0);
        contact.save();
    }));
    m_page->editRecord();
    QCOMPARE(loaded.size(), QSize(90, 120));
    QVERIFY(m_state->TableCntc.setRecNo(2));
    const QByteArray stored = m_state->TableCntc.asBytes(QStringLiteral("FOTO"));
    // "BM" opens a bitmap file. Finding it at offset 8 shows that the field holds 8 bytes ahead of
    // the bitmap itself.
    QCOMPARE(stored.mid(8, 2), QByteArray("BM"));

    // Reopened, the same picture; a right click and save empties FOTO.
    QImage shown;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        shown = contact.photo();
        // Only the release of the right button is sent, and that alone must clear the photo. The
        // stored field is emptied later, by save().
        QTest::mouseRelease(contact.photoFrame(), Qt::RightButton);
        QVERIFY(contact.photo().isNull());
        contact.save();
    }));
    m_page->editRecord();
    // Images of different pixel formats never compare equal, so both are converted to one format
    // first. The comparison is with the decoded JPEG, so the JPEG's own losses don't matter.
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB888),
             loaded.convertToFormat(QImage::Format_RGB888));
    QVERIFY(m_state->TableCntc.setRecNo(2));
    QVERIFY(m_state->TableCntc.asBytes(QStringLiteral("FOTO")).isEmpty());
}

void TestContact::largePhotoIsScaledDownBeforeItIsStored_data()
{
    QTest::addColumn<QSize>("taken");
    QTest::addColumn<QString>("setting"); // the long side set, empty for none
    QTest::addColumn<QSize>("stored");
    // With no setting the long side becomes 640 and the other follows in proportion: 2000 * 640 /
    // 3000 = 426.7, rounded to 427. The portrait row gives the same numbers turned round.
    QTest::newRow("camera, landscape") << QSize(3000, 2000) << "" << QSize(640, 427);
    QTest::newRow("camera, portrait") << QSize(1200, 1800) << "" << QSize(427, 640);
    // A picture whose long side is already below the limit is not enlarged.
    QTest::newRow("small stays") << QSize(300, 200) << "" << QSize(300, 200);
    QTest::newRow("set to 200") << QSize(1000, 500) << "200" << QSize(200, 100);
}

void TestContact::largePhotoIsScaledDownBeforeItIsStored()
{
    QFETCH(QSize, taken);
    QFETCH(QString, setting);
    QFETCH(QSize, stored);
    // The setting is written before the dialog opens, so it is there when the photo is loaded.
    // Rows with an empty setting leave the ini file alone and so test the default.
    if (!setting.isEmpty())
        QVERIFY(IniFile(m_state->app.paths.IniFile)
                    .writeString(QStringLiteral("CONTACTS"), QStringLiteral("PHOTOSIDE"), setting));
    const QString jpeg =
        m_folder->write(QStringLiteral("camera.jpg"), MakeTestJpeg(taken.width(), taken.height()));
    QVERIFY(m_state->TableCntc.setRecNo(1));
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        prompter.chooseFile(jpeg);
        QTest::mouseClick(contact.photoFrame(), Qt::LeftButton);
        contact.save();
    }));
    m_page->editRecord();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QVERIFY(m_state->TableCntc.setRecNo(1));
    QImage picture;
    QString error;
    const QByteArray value = m_state->TableCntc.asBytes(QStringLiteral("FOTO"));
    QVERIFY2(DecodePhotoField(value, &picture, &error), qPrintable(error));
    QCOMPARE(picture.size(), stored);
    // Allows four bytes a pixel and 1024 for headers. For 640 x 427 that is 1094144 bytes, while
    // 3000 x 2000 at three bytes a pixel would need 18000000, so storing the full picture would
    // fail.
    QVERIFY(value.size() < 4 * stored.width() * stored.height() + 1024);
}

void TestContact::brokenJpegChangesNothing()
{
    // The first 30 bytes of a JPEG are too few to hold a picture. The second file carries a PNG
    // signature under a .jpg name, so its extension says nothing about its content.
    const QString broken =
        m_folder->write(QStringLiteral("broken.jpg"), MakeTestJpeg(40, 40).left(30));
    const QString png =
        m_folder->write(QStringLiteral("picture.jpg"), QByteArray("\x89PNG\r\n\x1a\n0000", 12));
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        for (const QString& file :
             {broken, png, m_folder->filePath(QStringLiteral("missing.jpg"))}) {
            prompter.chooseFile(file);
            // Ok is queued just for the two files that exist but can't be read, as the missing one
            // brings up no message to answer.
            if (file != m_folder->filePath(QStringLiteral("missing.jpg")))
                prompter.pressButton(PromptButton::Ok);
            contact.loadPhoto();
            QVERIFY(contact.photo().isNull());
        }
        contact.save();
    }));
    m_page->addRecord();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    const auto& asked = prompter.asked();
    int errors = 0;
    // Each comparison adds 1 when true, so this counts the error messages among everything that
    // was asked.
    for (const auto& question : asked)
        errors +=
            question.kind == ScriptedPrompter::Kind::Message && question.icon == PromptIcon::Error;
    QCOMPARE(errors, 2); // a missing file is ignored silently
    // The contact is still saved as record 3 after the failed loads, with its photo field empty.
    QVERIFY(m_state->TableCntc.setRecNo(3));
    QVERIFY(m_state->TableCntc.asBytes(QStringLiteral("FOTO")).isEmpty());
}

void TestContact::dialButtonsTakeTheSelectionOrTheWholeText()
{
    // The dial pad the telephone line offers, standing in.
    struct DialPad : DialPadService {
        QStringList dialled;
        void DialNumber(const QString& number) override { dialled << number; }
    } dialPad;
    // The service is offered before the dialog opens and withdrawn before dialPad goes out of
    // scope, so the state is not left with a service that no longer exists.
    m_state->services.offer<DialPadService>(dialPad);
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<TContact>([&](TContact& contact) {
        QLineEdit* phone = contact.box(QStringLiteral("MOBILEHOME"));
        phone->setText(QStringLiteral("8 (916) 555-12-34 доб. 7"));
        // setText() leaves nothing selected, so this click dials the whole text just as typed,
        // with its brackets, dashes and extension.
        contact.dialButton(QStringLiteral("MOBILEHOME"))->click();
        // Positions count from 0, so the 13 characters from position 4 are "16) 555-12-34": the
        // selection begins inside the brackets and ends before the extension.
        phone->setSelection(4, 13);
        contact.dialButton(QStringLiteral("MOBILEHOME"))->click();
    }));
    m_page->addRecord();
    m_state->services.withdraw<DialPadService>(dialPad);
    QCOMPARE(dialPad.dialled, QStringList({QStringLiteral("8 (916) 555-12-34 доб. 7"),
                                           QStringLiteral("16) 555-12-34")}));
}

// Written out in place of QTEST_MAIN because the platform must be chosen before QApplication is
// constructed. The temporary folder is declared first, so it is removed only after the application
// is gone.
int main(int argc, char* argv[])
{
    // The screen of a common laptop, 1366 x 768, too low for the contact dialog.
    QTemporaryDir folder;
    const QString screens = folder.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    // write() returns -1 on failure. Stopping here keeps the tests from running on a screen other
    // than the one described.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,
                       "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    // Closing writes out what is still buffered, so the file is complete when the offscreen
    // platform reads it.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication app(argc, argv);
    TestContact test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_contact.moc"
