// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TMyDvorlin.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QTest>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void firstStartCreatesFoldersAndTables();
    void listFiltersSurviveARestart();
    void damagedTableIsReportedAndTheWindowStillOpens();
};

void TestMainWindow::firstStartCreatesFoldersAndTables()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    TMyDvorlin window(folder.paths(), nullptr, folder.filePath(QStringLiteral("key")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("MyDvorlin"));
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    for (const char* path :
         {"dvorlin.dbf", "mailcfg.dbf", "BASE/event.dbf", "BASE/event.dbt", "BASE/task.dbf",
          "BASE/contact.dbf", "BASE/contact.dbt", "TEL", "FAX/IN", "FAX/OUT", "DICT", "WAV"})
        QVERIFY2(folder.exists(QString::fromLatin1(path)), path);
    QVERIFY(!folder.exists(QStringLiteral("Skins")));
    QVERIFY(!folder.exists(QStringLiteral("MAIL")));
    QVERIFY(window.state().TableEvent.isOpen());
    QVERIFY(window.state().TableCntc.isOpen());
    window.close();
    QVERIFY(!window.state().TableEvent.isOpen());
}

void TestMainWindow::listFiltersSurviveARestart()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    {
        TMyDvorlin window(folder.paths(), nullptr, folder.filePath(QStringLiteral("key")));
        window.state().CntcFilterCategory = QStringLiteral("Семья");
        window.state().CntcFilterArchive = 1;
        window.close();
    }
    TMyDvorlin window(folder.paths(), nullptr, folder.filePath(QStringLiteral("key")));
    QCOMPARE(window.state().CntcFilterCategory, QStringLiteral("Семья"));
    QCOMPARE(window.state().CntcFilterArchive, 1);
    QVERIFY(prompter.problems().isEmpty());
}

void TestMainWindow::damagedTableIsReportedAndTheWindowStillOpens()
{
    TestDataFolder folder;
    const QByteArray garbage("this is not a table at all, just some text that is long enough");
    folder.write(QStringLiteral("BASE/task.dbf"), garbage);
    ScriptedPrompter prompter;
    prompter.pressButton(PromptButton::Ok);
    TMyDvorlin window(folder.paths(), nullptr, folder.filePath(QStringLiteral("key")));
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY(prompter.lastAsked().text.contains(QStringLiteral("task.dbf")));
    QCOMPARE(prompter.lastAsked().icon, PromptIcon::Error);
    // What was stored stays as it was.
    QCOMPARE(folder.read(QStringLiteral("BASE/task.dbf")), garbage);
    // The other lists open all the same.
    QVERIFY(window.state().TableEvent.isOpen());
    QVERIFY(window.state().TableCntc.isOpen());
    window.close();
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
