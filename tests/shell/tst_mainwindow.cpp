// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TMyDvorlin.h"
#include "support/TestDataFolder.h"

#include <QTest>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void showsWithItsCaption();
};

void TestMainWindow::showsWithItsCaption() {
    TestDataFolder folder;
    TMyDvorlin window(folder.paths());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("MyDvorlin"));
    QCOMPARE(window.paths().AppFolder, folder.path() + u'/');
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
