// SPDX-License-Identifier: GPL-3.0-or-later
// The fax page's viewer: loading pages and saying so, paging, page flags, the zoom menu's steps
// and ticks, Custom Scaling, rotation, copying, and files that cannot be shown.
#include "fax/FaxPage.h"
#include "fax/FaxViewer.h"
#include "fax/TPercentForm.h"
#include "support/DialogAnswers.h"
#include "support/FaxPages.h"
#include "support/ScriptedPrompter.h"
#include "ui/PageStatusBar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gathers the texts in menu order, zoom item before rotation. Comparing the whole list therefore
// checks both groups at once and also fails if a stale tick is left behind.
QStringList Ticked(const FaxPage& page)
{
    QStringList ticked;
    for (QAction* action : page.zoomMenu()->actions())
        if (action->isChecked())
            ticked << action->text();
    return ticked;
}

} // namespace

// Each test works on a FaxPage of its own and drives it mostly through its actions, then reads the
// result from the viewer, the status panel and the ticks. Where a message or dialog may come up, a
// ScriptedPrompter holds the answers and records what was asked.
class tst_faxviewer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_fax; // two pages, fine resolution

private slots:
    // Runs once before all tests, which only read this file afterwards. If writing it fails, Qt
    // Test skips the rest.
    void initTestCase()
    {
        m_fax = m_dir.filePath(u"two pages.tif"_s);
        QVERIFY(WriteFaxTiff(m_fax, PatternPages(2, 300)));
    }

    void aFileIsShownPageByPage()
    {
        // No answers are queued, and asked() must still be empty at the end: loading, paging,
        // copying and closing bring up no box.
        ScriptedPrompter prompter;
        FaxPage page;
        // Before a file is loaded the zoom items are disabled; closing the file brings that state
        // back below.
        QVERIFY(!page.zoomItem(u"25%"_s)->isEnabled());
        QSignalSpy flags(&page, &FaxPage::pageFlagsChanged);
        page.showFaxFile(m_fax);
        QCOMPARE(page.CurrentFaxFile(), m_fax);
        QCOMPARE(page.statusBar()->panel(2), u"  Viewing page 1 of 2 in "_s + m_fax);
        QCOMPARE(Ticked(page), (QStringList{u"100%"_s, u"No Rotate"_s}));
        QVERIFY(page.zoomItem(u"Rotate 90"_s)->isEnabled());
        // At 100 % a fine page is shown one to one: 1728 dots across and its 300 rows down.
        QCOMPARE(page.viewer()->shownPage().size(), QSize(1728, 300));
        QCOMPARE(page.viewer()->pageFlags(), 1); // fine resolution
        page.previousPageAction()->trigger();    // already on the first
        QCOMPARE(page.viewer()->activePage(), 1);
        page.nextPageAction()->trigger();
        // Only the text shown on loading names the file; after turning the page it gives the
        // numbers alone.
        QCOMPARE(page.statusBar()->panel(2), u"  Viewing page 2 of 2"_s);
        QCOMPARE(flags.last().at(0).toInt(), 1);
        page.nextPageAction()->trigger(); // already on the last
        QCOMPARE(page.viewer()->activePage(), 2);
        // Select all and copy put the page as shown on the clipboard.
        page.zoomItem(u"Select All"_s)->trigger();
        page.zoomItem(u"Copy"_s)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(1728, 300));
        page.closeAction()->trigger();
        QCOMPARE(page.statusBar()->panel(2), u"  No file loaded"_s);
        QCOMPARE(page.CurrentFaxFile(), QString());
        QVERIFY(!page.zoomItem(u"Zoom In"_s)->isEnabled());
        QVERIFY(prompter.asked().isEmpty());
    }

    void standardResolutionKeepsItsProportions()
    {
        const QString file = m_dir.filePath(u"standard.tif"_s);
        QVERIFY(WriteFaxTiff(file, PatternPages(1, 100)));
        // The file is reopened for changing so that a single tag can be altered and the picture
        // data stays as written.
        TIFF* tiff = TIFFOpen(QFile::encodeName(file).constData(), "r+");
        QVERIFY(tiff);
        // 98 lines per inch is the standard fax resolution, half that of fine, so the same rows
        // now lie twice as far apart.
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 98.0f);
        // Setting a field changes only the directory in memory; this call puts it into the file.
        // It has to come before closing.
        TIFFRewriteDirectory(tiff);
        TIFFClose(tiff);
        FaxPage page;
        page.showFaxFile(file);
        QCOMPARE(page.viewer()->pageFlags(), 0);
        // The 100 rows are shown as 200, because at standard resolution each row stands for twice
        // the height.
        QCOMPARE(page.viewer()->shownPage().size(), QSize(1728, 200));
        page.SetFaxZoom(50);
        page.rotate(1);
        // Half of 1728 by 200 is 864 by 100, and the quarter turn swaps the sides to 100 by 864.
        QCOMPARE(page.viewer()->shownPage().size(), QSize(100, 864));
    }

    // The steps lie 25 apart, and a zoom between two of them goes to the nearest step in the
    // chosen direction: 110 goes out to 100 and in to 125. At the limits, 25 and 400, the zoom
    // stays and the page beeps; reaching the limit from 375 is still silent.
    void zoomSteps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("beeps");
        QTest::newRow("out from 110") << 110 << u"Zoom Out"_s << 100 << false;
        QTest::newRow("out from 100") << 100 << u"Zoom Out"_s << 75 << false;
        QTest::newRow("in from 110") << 110 << u"Zoom In"_s << 125 << false;
        QTest::newRow("in at 400") << 400 << u"Zoom In"_s << 400 << true;
        QTest::newRow("out at 25") << 25 << u"Zoom Out"_s << 25 << true;
        QTest::newRow("in from 375") << 375 << u"Zoom In"_s << 400 << false;
    }

    void zoomSteps()
    {
        QFETCH(int, from);
        QFETCH(QString, item);
        QFETCH(int, to);
        QFETCH(bool, beeps);
        FaxPage page;
        int beeped = 0;
        // The beep is counted instead of sounded, so a row can demand exactly one at a limit and
        // none elsewhere.
        page.setBeep([&] { ++beeped; });
        page.showFaxFile(m_fax);
        // The starting zoom has to be set after the file is shown, since loading goes back to 100
        // %.
        page.SetFaxZoom(from);
        page.zoomItem(item)->trigger();
        QCOMPARE(page.FaxZoom(), to);
        // The page and the viewer are each asked for the zoom, as the two could drift apart.
        QCOMPARE(page.viewer()->zoom(), to);
        QCOMPARE(beeped, beeps ? 1 : 0);
    }

    // A percentage with an item of its own ticks that item, as 200 does; one without, such as 300,
    // ticks "Other". In the last row "abc" is no number, 500 and 24 lie outside the range, and 75
    // is taken.
    void otherZoomTicksItsItem_data()
    {
        QTest::addColumn<QStringList>("typed"); // tried in turn; the last is accepted
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("ticked");
        QTest::newRow("300") << QStringList{u"300"_s} << QStringList() << u"Other"_s;
        QTest::newRow("200") << QStringList{u"200"_s} << QStringList() << u"200%"_s;
        QTest::newRow("refused first")
            << QStringList{u"abc"_s, u"500"_s, u"24"_s, u"75"_s}
            << QStringList{u"You must enter a number here."_s,
                           u"You must enter a percentage between 25 and 400."_s,
                           u"You must enter a percentage between 25 and 400."_s}
            << u"75%"_s;
    }

    void otherZoomTicksItsItem()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, errors);
        QFETCH(QString, ticked);
        ScriptedPrompter prompter;
        // The answer is queued before the menu item is triggered, because the dialog is run inside
        // that trigger and the test gets control back only after it closes.
        prompter.answerDialog(InDialog<TPercentForm>([&](TPercentForm& form) {
            QCOMPARE(form.windowTitle(), u"Custom Scaling"_s);
            // The box opens with the zoom in force, which is 100 right after loading.
            QCOMPARE(form.percentBox()->text(), u"100"_s);
            for (const QString& text : typed) {
                form.percentBox()->setText(text);
                // A refused text leaves the form open with its message answered, so the next one
                // can be typed into the same form. Only the last text closes it.
                form.accept();
            }
        }));
        // The refusals inside the dialog come after it in the queue.
        for (int i = 0; i < errors.size(); ++i)
            prompter.pressButton(PromptButton::Ok);
        FaxPage page;
        page.showFaxFile(m_fax);
        page.zoomItem(u"Other"_s)->trigger();
        QStringList shown;
        // The dialog is recorded in asked() too; only the messages are compared with the expected
        // errors.
        for (const ScriptedPrompter::Asked& asked : prompter.asked())
            if (asked.kind == ScriptedPrompter::Kind::Message)
                shown << asked.text;
        QCOMPARE(shown, errors);
        QCOMPARE(Ticked(page), (QStringList{ticked, u"No Rotate"_s}));
        QVERIFY(prompter.problems().isEmpty());
    }

    void rotationTicksExactlyOneItem()
    {
        FaxPage page;
        page.showFaxFile(m_fax);
        // The items set an angle and do not add to it: 90 followed by 180 gives two quarter turns,
        // not three.
        page.zoomItem(u"Rotate 90"_s)->trigger();
        page.zoomItem(u"Rotate 180"_s)->trigger();
        QCOMPARE(Ticked(page), (QStringList{u"100%"_s, u"Rotate 180"_s}));
        QCOMPARE(page.viewer()->rotation(), 2);
        // Loading a file goes back to 100 % and no rotation.
        page.SetFaxZoom(200);
        page.showFaxFile(m_fax);
        QCOMPARE(page.viewer()->rotation(), 0);
        QCOMPARE(page.FaxZoom(), 100);
    }

    void filesThatCannotBeShownAreSaid_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Each content takes another way to fail: no TIFF at all, a TIFF that breaks off, and no
        // file.
        QTest::newRow("text") << QByteArray("not a fax\n");
        // The length is given because the content holds zero bytes; without it the array would end
        // at the first of them.
        QTest::newRow("truncated TIFF") << QByteArray("II*\0\x08\0\0\0\x0e\0", 10);
        // A null array, unlike an empty one, tells the test to write no file at all.
        QTest::newRow("missing") << QByteArray();
    }

    void filesThatCannotBeShownAreSaid()
    {
        QFETCH(QByteArray, content);
        // The row's name goes into the file name, so no row finds a file left by another and the
        // missing one is really missing.
        const QString path =
            m_dir.filePath(u"bad %1.tif"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
        // The QFile lives only in this block; leaving it flushes and closes the file before the
        // page reads it.
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        ScriptedPrompter prompter;
        prompter.pressButton(PromptButton::Ok);
        FaxPage page;
        page.showFaxFile(path);
        // One box and no more: the failure is told once, and the page is left as if nothing had
        // been loaded.
        QCOMPARE(prompter.asked().size(), 1);
        QCOMPARE(prompter.lastAsked().text, u"Error opening fax file "_s + path);
        QCOMPARE(page.statusBar()->panel(2), u"  No file loaded"_s);
        QCOMPARE(page.viewer()->pageCount(), 0);
        QVERIFY(!page.zoomItem(u"100%"_s)->isEnabled());
    }

    void aCutOffFaxIsRefused()
    {
        QFile whole(m_fax);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString cut = m_dir.filePath(u"cut.tif"_s);
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes.left(bytes.size() / 3));
        // This QFile lives on to the end of the test, so it is closed by hand; otherwise part of
        // the content could still be in its buffer when the file is read.
        file.close();
        // libtiff writes the page directory last: a fax cut short has none and is refused.
        QList<FaxPageImage> pages;
        QString error;
        // The reader is called directly here, without a page. On failure it must give a reason and
        // hand over no pages, not even those it might have read.
        QVERIFY(!ReadFaxFile(cut, &pages, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(pages.isEmpty());
    }

    void openAndCloseWaitWhileTheLineIsInUse()
    {
        ScriptedPrompter prompter;
        FaxPage page;
        int beeped = 0;
        page.setBeep([&] { ++beeped; });
        // With the line in use both actions only beep. The empty asked() shows that opening
        // stopped before any dialog came up.
        page.setLineInUse([] { return true; });
        page.openAction()->trigger();
        page.closeAction()->trigger();
        QCOMPARE(beeped, 2);
        QVERIFY(prompter.asked().isEmpty());
    }
};

// Widgets and the clipboard need a full application with a GUI, unlike the transfer tests.
QTEST_MAIN(tst_faxviewer)
#include "tst_faxviewer.moc"
