// SPDX-License-Identifier: GPL-3.0-or-later
// The fax page of a running window: a document converted into the outgoing faxes and shown,
// a document the converter does not take, printing with header and footer, and the "Convert"
// settings with the shown page's flags.
#include "app/TMyDvorlin.h"
#include "fax/FaxModule.h"
#include "fax/FaxPage.h"
#include "fax/FaxViewer.h"
#include "fax/TCvtProgressForm.h"
#include "fax/TTune_Convert.h"
#include "fax/engine/FaxSettings.h"
#include "platform/ini/IniFile.h"
#include "support/DialogAnswers.h"
#include "support/FaxPages.h"
#include "support/Responsiveness.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "ui/PageStatusBar.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QToolButton>
#include <dlfcn.h>
#include <sane/sane.h>

using namespace Qt::Literals::StringLiterals;

// SANE unloads its backend at sane_exit(). Holding one more reference keeps the test scanner's
// library mapped to the end, so that what it leaves allocated at exit is reported under its own
// name (and suppressed as a library's) instead of under an unknown module.
bool KeepSaneTestBackendLoaded()
{
    Dl_info info{};
    // dladdr() names the file that sane_init was loaded from. The backends are looked for beside
    // it, so a library in /usr/lib gives /usr/lib/sane/libsane-test.so.1, wherever the system
    // keeps its libraries.
    if (dladdr(reinterpret_cast<void*>(&sane_init), &info) == 0 || !info.dli_fname)
        return false;
    const QByteArray backend =
        QFile::encodeName(QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath()) +
        "/sane/libsane-test.so.1";
    // Being static, the handle is opened once per process and never closed. A failed first attempt
    // is remembered too, so later calls return false again.
    static void* const kept = dlopen(backend.constData(), RTLD_NOW | RTLD_LOCAL);
    return kept != nullptr;
}

class TestFaxPage : public QObject {
    Q_OBJECT

private:
    // The window is built on the folder's paths and may ask the prompter at any time, so both are
    // declared before it and must outlive it.
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TMyDvorlin> m_window;

    FaxModule& fax() { return *m_window->module<FaxModule>(); }
    FaxPage& page() { return *m_window->findChild<FaxPage*>(); }

    QString bitmap(const QString& name)
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // The painter is a temporary and ends here, so the picture is free to be saved.
        QPainter(&picture).fillRect(20, 20, 100, 50, Qt::black);
        const QString path = m_folder->filePath(name);
        picture.save(path, "BMP");
        return path;
    }

    // A long report: some two hundred pages of text.
    QString report(int pages = 200)
    {
        QByteArray text;
        for (int line = 0; line < pages * 60; ++line)
            text += "Строка " + QByteArray::number(line) + " отчёта за год, с цифрами и словами.\n";
        return m_folder->write(u"report.txt"_s, text);
    }

private slots:
    void init()
    {
        // Each test starts with a new data folder and a new window, so settings saved by one test
        // cannot reach the next.
        m_folder = std::make_unique<TestDataFolder>();
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_window = std::make_unique<TMyDvorlin>(m_folder->paths(),
                                                m_folder->filePath(u"key/secret.key"_s));
    }
    void cleanup()
    {
        // The window goes first, while the prompter can still answer. The problems are read only
        // afterwards, so that questions asked during closing count as well.
        m_window.reset();
        const QStringList problems = m_prompter->problems();
        m_prompter.reset();
        m_folder.reset();
        // Checked last because a failure returns at once; by then everything has been taken down.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void aConvertedDocumentIsShownReadyToSend()
    {
        const QString document = bitmap(u"scan.bmp"_s);
        // The answers have to be queued before the action is triggered, since the file choice and
        // the progress dialog both run inside trigger().
        m_prompter->chooseFile(document);
        m_prompter->answerDialog(InDialog<TCvtProgressForm>([](TCvtProgressForm& form) {
            QCOMPARE(form.windowTitle(), u"Convert to fax format - progress"_s);
            // The form hides itself when the conversion is done; waiting here keeps the event loop
            // running until then.
            QTRY_VERIFY(!form.isVisible());
        }));
        page().convertAction()->trigger();
        // The document's base name is kept and only the extension changes, so scan.bmp becomes
        // scan.tif in the outgoing folder.
        const QString made = m_folder->paths().FaxOutFolder + u"scan.tif"_s;
        QVERIFY(QFile::exists(made));
        QVERIFY(QFile::exists(document)); // the document stays
        QCOMPARE(page().CurrentFaxFile(), made);
        QCOMPARE(page().statusBar()->panel(2), u"  Viewing page 1 of 1 in "_s + made);
        QVERIFY(fax().progressForm()->ConvertList()->count() == 0);

        // Printed: one sheet with the file's name above and the page count below.
        const QString pdf = m_folder->filePath(u"printed.pdf"_s);
        // The module's own printer is turned to a PDF file, so the page's print action runs
        // unchanged and needs no real printer.
        fax().printer().setOutputFormat(QPrinter::PdfFormat);
        fax().printer().setOutputFileName(pdf);
        page().printAction()->trigger();
        QProcess text;
        // The "-" sends the text to standard output, where the header and the footer can be
        // searched for.
        text.start(u"pdftotext"_s, {pdf, u"-"_s});
        QVERIFY(text.waitForFinished(10000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains(u"FILE: scan.tif"_s), qPrintable(printed));
        QVERIFY2(printed.contains(u"PAGE: 1 of 1"_s), qPrintable(printed));
    }

    // While a long document is converted, the window and its other pages take their clicks at
    // once; the fax comes out whole all the same.
    void theWindowAnswersWhileABigDocumentIsConverted()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTabWidget& top = *m_window->topPages();
        QTest::mouseClick(top.tabBar(), Qt::LeftButton, {}, top.tabBar()->tabRect(1).center());
        QTabBar* link = m_window->subPages(1)->tabBar();
        QTest::mouseClick(link, Qt::LeftButton, {}, link->tabRect(1).center());
        QVERIFY(page().isVisible());
        const QString document = report();
        m_prompter->chooseFile(document);
        Responsiveness seen;
        m_prompter->answerDialog(InDialog<TCvtProgressForm>([&](TCvtProgressForm& form) {
            seen = ClickPagesWhile(top, 0, 1, [&form] { return form.isVisible(); });
        }));
        page().convertAction()->trigger();
        QVERIFY2(seen.clicks >= 5, qPrintable(QString::number(seen.clicks)));
        QVERIFY(seen.allTaken);
        QVERIFY2(seen.slowest < 200, qPrintable(QString::number(seen.slowest)));
        // The same fax as the converter makes of it on its own.
        const QString made = m_folder->paths().FaxOutFolder + u"report.tif"_s;
        QCOMPARE(page().CurrentFaxFile(), made);
        const QString direct = m_folder->filePath(u"direct.tif"_s);
        QString error;
        bool aborted = false;
        QVERIFY(ConvertToFaxFile(document, FaxDocument::EnhancedText, direct,
                                 fax().convertSettings()->values().options(), {}, &error,
                                 &aborted));
        QVERIFY(page().viewer()->pageCount() > 100);
        QCOMPARE(page().viewer()->pageCount(), FaxPageCount(direct));
        QCOMPARE(m_folder->read(u"FAX/OUT/report.tif"_s), m_folder->read(u"direct.tif"_s));
    }

    // Cancel stops the document being converted: the form closes as cancelled, no fax comes
    // of it, and the fax shown before stays.
    void aConversionIsCancelledHalfway()
    {
        const QString shown = m_folder->paths().FaxOutFolder + u"earlier.tif"_s;
        QVERIFY(WriteFaxTiff(shown, PatternPages(1, 50)));
        page().showFaxFile(shown);
        m_prompter->chooseFile(report());
        m_prompter->answerDialog(InDialog<TCvtProgressForm>([](TCvtProgressForm& form) {
            QTRY_VERIFY(form.meter()->value() > 0);
            QTest::mouseClick(form.cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(!form.isVisible());
            QCOMPARE(form.result(), int(QDialog::Rejected));
        }));
        m_prompter->pressButton(PromptButton::Ok); // the move's error
        page().convertAction()->trigger();
        QVERIFY(m_prompter->lastAsked().text.contains(u"report.tif"_s));
        QVERIFY(!QFile::exists(m_folder->paths().FaxOutFolder + u"report.tif"_s));
        QCOMPARE(QDir(m_folder->paths().TempFolder)
                     .entryList({u"*.tif"_s, u".fax*"_s}, QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(page().CurrentFaxFile(), shown);
    }

    void aDocumentInCapitalsIsNotConverted()
    {
        const QString shown = m_folder->paths().FaxOutFolder + u"earlier.tif"_s;
        QVERIFY(WriteFaxTiff(shown, PatternPages(1, 50)));
        // An earlier fax is shown first, so the last check can tell that the failed conversion
        // left it in place.
        page().showFaxFile(shown);
        const QString document = bitmap(u"SCAN.BMP"_s);
        m_prompter->chooseFile(document);
        m_prompter->answerDialog(InDialog<TCvtProgressForm>(
            [](TCvtProgressForm& form) { QTRY_VERIFY(!form.isVisible()); }));
        // The converter takes only the extension in lower case, so no file is made for SCAN.BMP,
        // and moving the missing result is what brings up this message.
        m_prompter->pressButton(PromptButton::Ok); // the move's error
        page().convertAction()->trigger();
        QVERIFY(m_prompter->lastAsked().text.contains(u"SCAN.tif"_s));
        QVERIFY(!QFile::exists(m_folder->paths().FaxOutFolder + u"SCAN.tif"_s));
        QCOMPARE(page().CurrentFaxFile(), shown);
    }

    void aScannedPageBecomesAnOutgoingFax_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::newRow("scanner") << false;
        // A scanner that takes a second or two over its page: the window takes its clicks
        // meanwhile.
        QTest::newRow("slow scanner") << true;
    }
    void aScannedPageBecomesAnOutgoingFax()
    {
        QFETCH(bool, slow);
        // SANE's test scanner, configured in a folder of the test's own: one for the whole
        // run, since SANE keeps to the folder it first found.
        static const QTemporaryDir sane;
        const QString config = sane.path();
        const auto write = [&config](const QString& name, const QByteArray& text) {
            QFile file(config + u'/' + name);
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        QVERIFY(write(u"dll.conf"_s, "test\n"));
        QVERIFY(write(u"test.conf"_s,
                      slow ? "resolution 300\nread-delay true\nread-delay-duration 100000\n" : ""));
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(config));
        const auto unset = qScopeGuard([] { qunsetenv("SANE_CONFIG_DIR"); });
        QVERIFY(KeepSaneTestBackendLoaded());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTabWidget& top = *m_window->topPages();
        QTest::mouseClick(top.tabBar(), Qt::LeftButton, {}, top.tabBar()->tabRect(1).center());

        m_prompter->answerDialog([](QDialog& dialog) {
            [&] {
                QCOMPARE(dialog.windowTitle(), u"Выбор сканера"_s);
            }();
            return int(QDialog::Accepted);
        });
        m_prompter->pressButton(PromptButton::Ok); // "Called back!" for the one page
        m_prompter->chooseFile(m_folder->paths().FaxOutFolder + u"Scan.bmp"_s);
        m_prompter->answerDialog(InDialog<TCvtProgressForm>(
            [](TCvtProgressForm& form) { QTRY_VERIFY(!form.isVisible()); }));
        QElapsedTimer click;
        click.start();
        page().scanAction()->trigger();
        QVERIFY2(click.elapsed() < 200, qPrintable(QString::number(click.elapsed())));
        const QList<ScriptedPrompter::Asked>& asked = m_prompter->asked();
        if (slow) {
            QTRY_VERIFY(!asked.isEmpty()); // the scanner chosen: its page comes in now
            const Responsiveness seen =
                ClickPagesWhile(top, 1, 0, [&asked] { return asked.size() < 2; });
            QVERIFY2(seen.clicks >= 5, qPrintable(QString::number(seen.clicks)));
            QVERIFY(seen.allTaken);
            QVERIFY2(seen.slowest < 200, qPrintable(QString::number(seen.slowest)));
        }
        const QString made = m_folder->paths().FaxOutFolder + u"Scan.tif"_s;
        QTRY_VERIFY_WITH_TIMEOUT(page().CurrentFaxFile() == made, 20000);
        QVERIFY(asked.size() >= 2);
        QCOMPARE(asked.at(1).text, u"Called back!"_s);
        QCOMPARE(asked.at(1).caption, u"CallbackFxn"_s);
        QVERIFY(QFile::exists(made));
        QVERIFY(QFile::exists(m_folder->paths().TempFolder + u"Scan.bmp"_s));
        QCOMPARE(page().viewer()->pageCount(), 1);
        QTRY_VERIFY(page().scanAction()->isEnabled());
    }

    // A page scanned while a document is being converted waits for it, and becomes its fax
    // after: neither is lost.
    void aPageScannedDuringAConversionIsConvertedAfterIt()
    {
        // SANE's test scanner, slow over its page, so that the conversion begins meanwhile.
        static const QTemporaryDir sane;
        for (const auto& [name, text] :
             {std::pair{u"dll.conf"_s, QByteArray("test\n")},
              std::pair{u"test.conf"_s,
                        QByteArray("resolution 300\nread-delay true\nread-delay-duration "
                                   "100000\n")}}) {
            QFile file(sane.path() + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        }
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
        const auto unset = qScopeGuard([] { qunsetenv("SANE_CONFIG_DIR"); });
        QVERIFY(KeepSaneTestBackendLoaded());

        m_prompter->answerDialog([](QDialog&) { return int(QDialog::Accepted); }); // the scanner
        page().scanAction()->trigger();
        const QList<ScriptedPrompter::Asked>& asked = m_prompter->asked();
        QTRY_VERIFY(!asked.isEmpty()); // the scanner chosen: its page comes in now
        // A document long enough to be still converting when the page is in.
        m_prompter->chooseFile(report(1000));
        m_prompter->answerDialog(InDialog<TCvtProgressForm>([this](TCvtProgressForm& form) {
            // The scan ends while the document converts.
            m_prompter->pressButton(PromptButton::Ok); // "Called back!"
            m_prompter->chooseFile(m_folder->paths().FaxOutFolder + u"Scan.bmp"_s);
            // The scanned page's own conversion, after this one.
            m_prompter->answerDialog(InDialog<TCvtProgressForm>(
                [](TCvtProgressForm& next) { QTRY_VERIFY(!next.isVisible()); }));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_folder->paths().TempFolder + u"Scan.bmp"_s),
                                     20000);
            QVERIFY(form.isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 60000);
        }));
        page().convertAction()->trigger();
        const QString out = m_folder->paths().FaxOutFolder;
        QTRY_VERIFY_WITH_TIMEOUT(page().CurrentFaxFile() == out + u"Scan.tif"_s, 20000);
        QVERIFY(QFile::exists(out + u"report.tif"_s));
        QCOMPARE(page().viewer()->pageCount(), 1);
    }

    void convertSettingsAndPageFlags()
    {
        TTune_Convert& settings = *fax().convertDialog();
        const ConvertSettings& inForce = *fax().convertSettings();
        QCOMPARE(settings.windowTitle(), u"Convert"_s);
        QCOMPARE(settings.scaling()->checkedId(), 1);
        QVERIFY(settings.enhancedTextBox()->isChecked());
        settings.show();
        settings.resolution()->button(1)->setChecked(true);
        QVERIFY(!settings.scalingGroup()->isEnabled());
        QVERIFY(inForce.values().options().highResolution);
        settings.findChild<QToolButton*>(u"ToolButton4"_s)->click(); // undo
        QVERIFY(!inForce.values().options().highResolution);
        QVERIFY(settings.scalingGroup()->isEnabled());
        settings.show();
        settings.width()->button(1)->setChecked(true);
        settings.findChild<QToolButton*>(u"ToolButton91"_s)->click(); // save
        QCOMPARE(IniFile(m_folder->paths().IniFile).readInteger(u"FAX"_s, u"cfWidth"_s, 0), 1);
        QCOMPARE(IniFile(m_folder->paths().IniFile).readInteger(u"FAX"_s, u"cfScaling"_s, 0), 1);

        // A fine page shows "High Res." ticked while it is shown.
        const QString fine = m_folder->filePath(u"fine.tif"_s);
        QVERIFY(WriteFaxTiff(fine, PatternPages(1, 50)));
        page().showFaxFile(fine);
        QVERIFY(settings.pageFlag(0)->isChecked());
        QVERIFY(!settings.pageFlag(1)->isChecked());
    }
};

QTEST_MAIN(TestFaxPage)
#include "tst_faxpage.moc"
