// SPDX-License-Identifier: GPL-3.0-or-later
// A test program that asks a question it was not told to expect, for tst_prompter to see the
// run fail at once instead of waiting: "in-test" asks inside a test function, "before-tests"
// before any test function runs.
#include "ui/prompts/Prompter.h"

#include <QApplication>
#include <QTest>

class AsksUnexpectedly : public QObject {
    Q_OBJECT

private slots:
    void asks()
    {
        const bool yes = Prompter::current().askYesNo(QStringLiteral("Удалить запись?"),
                                                      QStringLiteral("Подтверждение"));
        // Answered as closed, so the test goes on to its end.
        QVERIFY(!yes);
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.contains(QStringLiteral("before-tests")))
        Prompter::current().inform(QStringLiteral("Файл не найден"), QStringLiteral("Ошибка"));
    AsksUnexpectedly test;
    return QTest::qExec(&test, {arguments.first()});
}

#include "asks_unexpectedly.moc"
