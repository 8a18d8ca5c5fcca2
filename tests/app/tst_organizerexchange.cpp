// SPDX-License-Identifier: GPL-3.0-or-later
// Contacts and events brought in from the main window, as a user does it: the page chosen, its
// "Импорт" clicked, the file picked, the preview accepted, the summary read; the caller's name
// and the diary's birthday follow at once.
#include "app/TMyDvorlin.h"
#include "core/Services.h"
#include "organizer/BirthdayStrip.h"
#include "organizer/ContactsPage.h"
#include "organizer/DiaryPage.h"
#include "organizer/ListExchange.h"
#include "organizer/OrganizerModule.h"
#include "organizer/TImportPreview.h"
#include "organizer/engine/TableListModel.h"
#include "support/DialogAnswers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"

#include <QAction>
#include <QDateEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

class TestOrganizerExchange : public QObject {
    Q_OBJECT

private slots:
    void contactsComeInThroughTheContactsPage();
};

void TestOrganizerExchange::contactsComeInThroughTheContactsPage()
{
    TestClock clock(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = std::make_unique<TMyDvorlin>(folder.paths(),
                                               folder.filePath(QStringLiteral("key/secret.key")));
    window->show();
    // "Секретарь", then "Контакты".
    window->topPages()->setCurrentIndex(0);
    window->subPages(0)->setCurrentIndex(2);
    auto* page = window->findChild<ContactsPage*>();
    QVERIFY(page && page->isVisible());
    auto* import = page->findChild<QAction*>(QStringLiteral("ImportCntcAction"));
    QVERIFY(import);
    QCOMPARE(import->text(), QStringLiteral("Импорт"));
    QVERIFY(import->toolTip().contains(QStringLiteral("vCard")));
    auto* button = qobject_cast<QToolButton*>(page->toolBar()->widgetForAction(import));
    QVERIFY(button && button->isVisible());

    QString previewSaid;
    prompter.chooseFile(QStringLiteral(EXCHANGE_FIXTURES "/android-2.1.vcf"));
    prompter.answerDialog(InDialog<TImportPreview>([&](TImportPreview& preview) {
        previewSaid = preview.windowTitle();
        QTest::mouseClick(preview.importButton(), Qt::LeftButton);
    }));
    prompter.pressButton(PromptButton::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    // The window goes on while the file is read and written.
    QVERIFY(!page->isEnabled());
    QVERIFY(window->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->exchange()->busy(), 15000);
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QCOMPARE(previewSaid, QStringLiteral("Импорт контактов"));
    QCOMPARE(prompter.lastAsked().text, QStringLiteral("Добавлено: 2, пропущено: 0."));
    QCOMPARE(prompter.lastAsked().caption, QStringLiteral("Импорт контактов"));

    // In the list, for the caller's name, and as a birthday in the diary.
    QCOMPARE(page->model()->rowCount(), 2);
    QCOMPARE(page->model()->data(page->model()->index(0, 0)).toString(), QStringLiteral("Петров"));
    OrganizerState& state = window->module<OrganizerModule>()->state();
    QCOMPARE(state.services.get<ContactLookupService>().ContactNameForNumber(
                 QStringLiteral("8 916 123 45 67")),
             std::optional<QString>(QStringLiteral("Иван Петров")));
    window->subPages(0)->setCurrentIndex(0);
    auto* diary = window->findChild<DiaryPage*>();
    QCOMPARE(diary->calendar()->date(), QDate(2024, 3, 15));
    QVERIFY(diary->birthdays()->isVisible());
    QCOMPARE(diary->birthdays()->text(), QStringLiteral("День рождения: Иван Петров, 40 лет"));
    window->close();
}

QTEST_MAIN(TestOrganizerExchange)
#include "tst_organizerexchange.moc"
