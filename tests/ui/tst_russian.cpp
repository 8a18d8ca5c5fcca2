// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Russian.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>

// Whatever LANG says (the test runs under LANG=C as CI does), the program is Russian.
class TestRussian : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(UseRussian(*qApp)); }

    void standardButtonsAreRussian()
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), QStringLiteral("Да"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove(u'&'), QStringLiteral("Нет"));
    }

    void datesAndNumbersTakeTheRussianForm()
    {
        QCOMPARE(QLocale().toString(1500.5, 'f', 2), QStringLiteral("1500,50"));
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        QCOMPARE(QLocale().standaloneMonthName(3), QStringLiteral("март"));
        QCalendarWidget calendar;
        QCOMPARE(calendar.locale().language(), QLocale::Russian);
        QCOMPARE(calendar.firstDayOfWeek(), Qt::Monday);
    }
};

int main(int argc, char* argv[])
{
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    QApplication app(argc, argv);
    TestRussian test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_russian.moc"
