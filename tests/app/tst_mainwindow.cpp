// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SkinsPage.h"
#include "app/TInfoStart.h"
#include "app/TInputPWD.h"
#include "app/TMyDvorlin.h"
#include "companion/OwnerPage.h"
#include "core/ConfigTable.h"
#include "homecontrol/CameraPage.h"
#include "messenger/IcqPage.h"
#include "organizer/ContactsPage.h"
#include "organizer/DiaryPage.h"
#include "organizer/NotebookPage.h"
#include "organizer/OrganizerModule.h"
#include "organizer/OrganizerTables.h"
#include "organizer/RecordDialog.h"
#include "organizer/TFindDialog.h"
#include "organizer/TasksPage.h"
#include "organizer/engine/Rtf.h"
#include "organizer/engine/TableListModel.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/TableLayer.h"
#include "platform/ini/IniFile.h"
#include "support/Responsiveness.h"
#include "support/ScriptedPrompter.h"
#include "support/TableFixture.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"
#include "telephony/PhonePage.h"
#include "ui/IconTheme.h"
#include "ui/PageStatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A window on the test's folder, with its own key file.
std::unique_ptr<TMyDvorlin> startWindow(const TestDataFolder& folder)
{
    return std::make_unique<TMyDvorlin>(folder.paths(),
                                        folder.filePath(QStringLiteral("key/secret.key")));
}

OrganizerState& organizer(TMyDvorlin& window)
{
    return window.module<OrganizerModule>()->state();
}

QStringList tabTexts(const QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Makes the configuration table of the folder enciphered under the password.
void setMainPassword(const TestDataFolder& folder, const QString& password)
{
    AppState state(folder.paths(), folder.filePath(QStringLiteral("key/secret.key")));
    state.paths.createStartupFolders();
    QString error;
    QVERIFY2(ChangeMainPassword(state, password, {}, &error), qPrintable(error));
    QVERIFY(ConfigTable::Write(state, {{QStringLiteral("FMAINPWD"), password}}, &error));
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void pagesHaveTheirCaptionsInOrder();
    void firstStartCreatesFoldersAndTables();
    void listFiltersSurviveARestart();
    void pageMemorySurvivesARestart();
    void windowUsesTheScreenAndKeepsTheUsersSize();
    void missingSettingsFileOpensEveryPageOnItsFirstTab();
    void noPromptWithoutAMainPassword();
    void rightPasswordWithBlanksOpens();
    void cancelOrWrongPasswordEndsAndChangesNothing_data();
    void cancelOrWrongPasswordEndsAndChangesNothing();
    void splashRefusesToCloseBeforeItsTime();
    void passwordPromptTakesEnterAndEscape();
    void idleWritesTheStatusBarOfThePageInFront();
    void contactListFollowsTheAlphabetTabs();
    void closingDeletesSortIndexesAndReportsAFailingStep();
    void damagedTableIsReportedAndTheWindowStillOpens();
    void skinsFromFilesAndFolders();
    void skinsSwitchedOffStayOffAfterARestart();
    void emptySkinsFolderSaysSo();
    void notebookOpensAtStartAndIsSavedAtClose();
    void everyPageAndDialogComesUpAndTheWindowGoesCleanly();
    void aNewMainPasswordReopensTheLists();
    void aFailedReKeyReopensTheListsUnderThePasswordBefore();
    void theWindowAnswersWhileALargeTableIsReKeyed();
    void cameraFollowsThePageAndReportsOnTheSkinsPage();
    void icqContactsComeBackOfflineAndAreKept();
};

void TestMainWindow::cleanup()
{
    qApp->setStyleSheet(QString());
}

void TestMainWindow::pagesHaveTheirCaptionsInOrder()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    QCOMPARE(window->windowTitle(), QStringLiteral("MyDvorlin"));
    QCOMPARE(tabTexts(window->topPages()),
             QStringList({QStringLiteral("Секретарь"), QStringLiteral("Связь"),
                          QStringLiteral("Управление"), QStringLiteral("Медиа"),
                          QStringLiteral("Дворлин")}));
    QCOMPARE(tabTexts(window->subPages(0)),
             QStringList({QStringLiteral("Ежедневник"), QStringLiteral("Задачи"),
                          QStringLiteral("Контакты"), QStringLiteral("Блокнот")}));
    QCOMPARE(
        tabTexts(window->subPages(1)),
        QStringList({QStringLiteral("Телефон"), QStringLiteral("Факс"), QStringLiteral("E-Mail"),
                     QStringLiteral("VoIP"), QStringLiteral("ICQ")}));
    QCOMPARE(tabTexts(window->subPages(2)),
             QStringList({QStringLiteral("Пульт"), QStringLiteral("Web-камера")}));
    QCOMPARE(tabTexts(window->subPages(3)),
             QStringList({QStringLiteral("Плайер"), QStringLiteral("Радио")}));
    QCOMPARE(
        tabTexts(window->subPages(4)),
        QStringList({QStringLiteral("Имя"), QStringLiteral("Скин`ы"), QStringLiteral("Диалог")}));

    // List pages end in three panels; the first two top pages centre their numbers.
    for (const char* name :
         {"StatusBarEvent", "StatusBarTask", "StatusBarCont", "StatusBarPhone", "StatusBarFax",
          "StatusBarEmail", "StatusBarICQ", "StatusBarPlay", "StatusBarRadio", "StatusBarUM"})
        QVERIFY2(window->findChild<PageStatusBar*>(QString::fromLatin1(name)), name);
    auto* event = window->findChild<PageStatusBar*>(QStringLiteral("StatusBarEvent"));
    QCOMPARE(event->findChild<QLabel*>(QStringLiteral("StatusBarEventPanel0"))->alignment(),
             Qt::AlignCenter);
    QCOMPARE(event->findChild<QLabel*>(QStringLiteral("StatusBarEventPanel1"))->width(), 50);
    QVERIFY(event->gauge());
    QVERIFY(!event->gauge()->isVisibleTo(window.get()));
    QCOMPARE(event->gauge()->format(), QStringLiteral("%p%"));
    QVERIFY(!window->findChild<PageStatusBar*>(QStringLiteral("StatusBarPhone"))->gauge());
    QVERIFY(window->findChild<QProgressBar*>(QStringLiteral("GaugeMain")));
    auto* emailSettings = window->findChild<QToolButton*>(QStringLiteral("ToolButtonTuneEmail"));
    QVERIFY(emailSettings);
    QCOMPARE(emailSettings->toolTip(), QStringLiteral("Настройка E-Mail"));
    QVERIFY(prompter.problems().isEmpty());
}

void TestMainWindow::firstStartCreatesFoldersAndTables()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    for (const char* path :
         {"dvorlin.dbf", "mailcfg.dbf", "BASE/event.dbf", "BASE/event.dbt", "BASE/task.dbf",
          "BASE/contact.dbf", "BASE/contact.dbt", "TEL", "FAX/IN", "FAX/OUT", "DICT", "WAV"})
        QVERIFY2(folder.exists(QString::fromLatin1(path)), path);
    QVERIFY(!folder.exists(QStringLiteral("Skins")));
    QVERIFY(!folder.exists(QStringLiteral("MAIL")));
    QVERIFY(organizer(*window).TableEvent.isOpen());
    QVERIFY(window->close());
    QVERIFY(!organizer(*window).TableEvent.isOpen());
}

void TestMainWindow::listFiltersSurviveARestart()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    {
        auto window = startWindow(folder);
        organizer(*window).CntcFilterCategory = QStringLiteral("Семья");
        organizer(*window).CntcFilterArchive = 1;
        window->close();
    }
    auto window = startWindow(folder);
    QCOMPARE(organizer(*window).CntcFilterCategory, QStringLiteral("Семья"));
    QCOMPARE(organizer(*window).CntcFilterArchive, 1);
    QVERIFY(prompter.problems().isEmpty());
}

void TestMainWindow::pageMemorySurvivesARestart()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    {
        auto window = startWindow(folder);
        window->topPages()->setCurrentIndex(1);
        window->subPages(1)->setCurrentIndex(1); // "Связь" / "Факс"
        window->subPages(0)->setCurrentIndex(3);
        window->subPages(4)->setCurrentIndex(2);
        window->close();
    }
    auto window = startWindow(folder);
    QCOMPARE(window->topPages()->currentIndex(), 1);
    QCOMPARE(window->subPages(1)->currentIndex(), 1);
    QCOMPARE(window->subPages(0)->currentIndex(), 3);
    QCOMPARE(window->subPages(4)->currentIndex(), 2);
    QCOMPARE(window->subPages(2)->currentIndex(), 0);
    QCOMPARE(IniFile(folder.paths().IniFile)
                 .readInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE2"), -1),
             1);
}

void TestMainWindow::windowUsesTheScreenAndKeepsTheUsersSize()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    auto window = startWindow(folder);
    // Three quarters of the screen, never less than the pages are laid out for, never more
    // than the screen.
    QCOMPARE(window->size(),
             (room.size() * 3 / 4).expandedTo(QSize(800, 620)).boundedTo(room.size()));
    // The user's own size comes back at the next start.
    const QSize chosen = room.size() - QSize(37, 23);
    window->resize(chosen);
    QVERIFY(window->close());
    window = startWindow(folder);
    QCOMPARE(window->size(), chosen);
    QVERIFY(!window->isMaximized());
    QVERIFY(window->close());
    // A size kept from a larger screen is cut to this one.
    QString error;
    IniFile ini(folder.paths().IniFile);
    QVERIFY(ini.writeInteger(u"WINDOW"_s, u"WIDTH"_s, room.width() * 3, &error));
    QVERIFY(ini.writeInteger(u"WINDOW"_s, u"HEIGHT"_s, room.height() * 3, &error));
    window = startWindow(folder);
    QCOMPARE(window->size(), room.size());
}

void TestMainWindow::missingSettingsFileOpensEveryPageOnItsFirstTab()
{
    TestDataFolder folder;
    folder.write(QStringLiteral("dvorlin.ini"), "[SKINS]\nNAME=Retro\n");
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    QCOMPARE(window->topPages()->currentIndex(), 0);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(window->subPages(i)->currentIndex(), 0);
    QVERIFY(window->skinsPage()->engineOn());
    QCOMPARE(window->skinsPage()->currentSkin(), QStringLiteral("Retro"));
}

void TestMainWindow::noPromptWithoutAMainPassword()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    QVERIFY(prompter.asked().isEmpty());
    QVERIFY(!window->state().StartupFailed);
    QCOMPARE(window->state().MainPassword, QString());
}

void TestMainWindow::rightPasswordWithBlanksOpens()
{
    TestDataFolder folder;
    setMainPassword(folder, QStringLiteral("секрет"));
    ScriptedPrompter prompter;
    prompter.answerDialog([](QDialog& dialog) {
        auto& prompt = dynamic_cast<TInputPWD&>(dialog);
        // The entry hides what is typed.
        if (prompt.entry()->echoMode() != QLineEdit::Password)
            return int(QDialog::Rejected);
        prompt.entry()->setText(QStringLiteral("  секрет "));
        return int(QDialog::Accepted);
    });
    auto window = startWindow(folder);
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QCOMPARE(prompter.asked().size(), 1);
    QCOMPARE(prompter.lastAsked().caption, QStringLiteral("Password"));
    QVERIFY(!window->state().StartupFailed);
    QCOMPARE(window->state().MainPassword, QStringLiteral("секрет"));
    QVERIFY(organizer(*window).TableEvent.isWritable());
}

void TestMainWindow::cancelOrWrongPasswordEndsAndChangesNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("cancel") << QString();
    QTest::newRow("wrong") << QStringLiteral("секрeт"); // a Latin "e"
}

void TestMainWindow::cancelOrWrongPasswordEndsAndChangesNothing()
{
    QFETCH(QString, typed);
    TestDataFolder folder;
    setMainPassword(folder, QStringLiteral("секрет"));
    folder.write(QStringLiteral("dvorlin.ini"), "[PAGES]\nPAGE0=2\n");
    const QByteArray ini = folder.read(QStringLiteral("dvorlin.ini"));
    const QByteArray config = folder.read(QStringLiteral("dvorlin.dbf"));

    ScriptedPrompter prompter;
    prompter.answerDialog([typed](QDialog& dialog) {
        if (typed.isEmpty())
            return int(QDialog::Rejected);
        dynamic_cast<TInputPWD&>(dialog).entry()->setText(typed);
        return int(QDialog::Accepted);
    });
    auto window = startWindow(folder);
    QVERIFY(window->state().StartupFailed);
    window->show();
    // It closes itself as soon as it is up.
    QTRY_VERIFY(!window->isVisible());
    window.reset();
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")), ini);
    QCOMPARE(folder.read(QStringLiteral("dvorlin.dbf")), config);
    // No message either.
    QCOMPARE(prompter.asked().size(), 1);
}

void TestMainWindow::splashRefusesToCloseBeforeItsTime()
{
    TInfoStart splash(QStringLiteral("https://example.org"));
    splash.show();
    QCOMPARE(splash.size(), QSize(350, 295));
    QVERIFY(qAbs(splash.windowOpacity() - 240.0 / 255.0) < 0.01);
    QVERIFY(!splash.mask().isEmpty());
    QVERIFY(!splash.canClose());
    QVERIFY(!splash.close());
    QVERIFY(splash.isVisible());
    splash.timeUp();
    QVERIFY(splash.canClose());
    QVERIFY(splash.close());
    QVERIFY(!splash.grab().isNull());
}

void TestMainWindow::passwordPromptTakesEnterAndEscape()
{
    TInputPWD prompt;
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Password"));
    prompt.open();
    prompt.entry()->setText(QStringLiteral("тайна"));
    QTest::keyClick(prompt.entry(), Qt::Key_Return);
    QCOMPARE(prompt.result(), int(QDialog::Accepted));
    QCOMPARE(prompt.text(), QStringLiteral("тайна"));

    TInputPWD other;
    other.open();
    QTest::keyClick(other.entry(), Qt::Key_Escape);
    QCOMPARE(other.result(), int(QDialog::Rejected));
}

void TestMainWindow::idleWritesTheStatusBarOfThePageInFront()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    auto* diary = window->findChild<PageStatusBar*>(QStringLiteral("StatusBarEvent"));
    auto* contacts = window->findChild<PageStatusBar*>(QStringLiteral("StatusBarCont"));
    window->idle();
    QCOMPARE(diary->panel(0), QStringLiteral("0"));
    QCOMPARE(diary->panel(1), QStringLiteral("0"));
    QCOMPARE(diary->panel(2), QString());

    dbf::DbfTable& events = organizer(*window).TableEvent;
    for (const QString& tema : {QStringLiteral("Встреча"), QStringLiteral("Звонок")})
        QVERIFY(events.append() && events.setString(QStringLiteral("TEMA"), tema) && events.post());
    window->idle();
    QCOMPARE(diary->panel(0), QStringLiteral("2"));
    QCOMPARE(diary->panel(1), QStringLiteral("2"));
    QCOMPARE(diary->panel(2), QStringLiteral("Звонок"));

    dbf::DbfTable& people = organizer(*window).TableCntc;
    QVERIFY(people.append() && people.setString(QStringLiteral("NAME"), QStringLiteral("Анна")) &&
            people.setString(QStringLiteral("SURNAME"), QStringLiteral("Петрова")) &&
            people.post());
    window->idle();
    QCOMPARE(contacts->panel(2), QString()); // not in front: nothing written
    window->subPages(0)->setCurrentIndex(2);
    window->idle();
    QCOMPARE(contacts->panel(2), QStringLiteral("Анна Петрова"));
    QCOMPARE(contacts->panel(1), QStringLiteral("1"));
    // The diary keeps what it showed while another page is in front.
    QCOMPARE(diary->panel(2), QStringLiteral("Звонок"));
}

void TestMainWindow::contactListFollowsTheAlphabetTabs()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    {
        AppState state(folder.paths(), folder.filePath(QStringLiteral("key/secret.key")));
        state.paths.createStartupFolders();
        QString error;
        QVERIFY(ConfigTable::EnsureExists(state, &error));
        QVERIFY(ConfigTable::Write(state,
                                   {{QStringLiteral("CNTCFILTA"), QStringLiteral("Ё")},
                                    {QStringLiteral("CNTCFILTS"), QStringLiteral("Дом")}},
                                   &error));
        dbf::DbfTable table;
        QVERIFY(dbf::OpenTable(table, state.paths.ContactTable, QString(), &ContactTableLayout(),
                               &error));
        const QString surname = QStringLiteral("SURNAME");
        const QString category = QStringLiteral("CATEGORY");
        QVERIFY(AppendRecords(
            table, {{{surname, QStringLiteral("Ёлкин")}, {category, QStringLiteral("Дом")}},
                    {{surname, QStringLiteral("Егоров")}, {category, QStringLiteral("Дом")}},
                    {{surname, QStringLiteral("ёжиков")}, {category, QStringLiteral("Домашние")}},
                    {{surname, QStringLiteral("Ёршов")}, {category, QStringLiteral("Работа")}}}));
    }
    auto window = startWindow(folder);
    auto* page = window->findChild<ContactsPage*>();
    QVERIFY(page);
    QTabBar* letters = page->letters();
    QCOMPARE(letters->count(), 34);
    QCOMPARE(letters->tabText(0), QStringLiteral(" "));
    QCOMPARE(letters->tabText(6), QStringLiteral("Е"));
    QCOMPARE(letters->tabText(7), QStringLiteral("Ё"));
    // The saved letter's tab is chosen at start, and the saved filter is in force.
    QCOMPARE(letters->currentIndex(), 7);
    QCOMPARE(page->filterView()->text(), QStringLiteral("Дом"));
    QCOMPARE(page->model()->rowCount(), 2); // Ёлкин and ёжиков (a longer category matches too)
    QCOMPARE(page->model()->columnCount(), 20);
    QCOMPARE(page->model()->headerData(19, Qt::Horizontal).toString(), QStringLiteral("Архив"));

    letters->setCurrentIndex(6); // "Е"
    QCOMPARE(organizer(*window).CntcFilterLetter, QStringLiteral("Е"));
    QCOMPARE(page->model()->rowCount(), 1);
    QCOMPARE(page->model()->data(page->model()->index(0, 0)).toString(), QStringLiteral("Егоров"));
    letters->setCurrentIndex(0); // every surname
    QCOMPARE(organizer(*window).CntcFilterLetter, QString());
    QCOMPARE(page->model()->rowCount(), 3);
    // Choosing a row makes it the current contact.
    page->grid()->selectRow(2);
    QCOMPARE(organizer(*window).TableCntc.asString(QStringLiteral("SURNAME")),
             QStringLiteral("ёжиков"));
    QVERIFY(prompter.problems().isEmpty());
}

void TestMainWindow::closingDeletesSortIndexesAndReportsAFailingStep()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    for (const char* index : {"tmp/event.ntx", "tmp/task.ntx", "tmp/contact.ntx"})
        folder.write(QString::fromLatin1(index), "index");
    organizer(*window).TaskFilterProject = QStringLiteral("Дача");
    // A settings file that cannot be written: a folder stands in its place.
    QDir(folder.path()).mkdir(QStringLiteral("dvorlin.ini"));
    prompter.pressButton(PromptButton::Ok);
    window->close();
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY(prompter.lastAsked().text.contains(QStringLiteral("dvorlin.ini")));
    // The steps after the failing one still ran.
    for (const char* index : {"tmp/event.ntx", "tmp/task.ntx", "tmp/contact.ntx"})
        QVERIFY(!folder.exists(QString::fromLatin1(index)));
    TestOrganizer state(folder.paths(), folder.filePath(QStringLiteral("key/secret.key")));
    QString error;
    QVERIFY(ReadListFilters(state, &error));
    QCOMPARE(state.TaskFilterProject, QStringLiteral("Дача"));
}

void TestMainWindow::damagedTableIsReportedAndTheWindowStillOpens()
{
    TestDataFolder folder;
    const QByteArray garbage("this is not a table at all, just some text that is long enough");
    folder.write(QStringLiteral("BASE/task.dbf"), garbage);
    ScriptedPrompter prompter;
    prompter.pressButton(PromptButton::Ok);
    auto window = startWindow(folder);
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY(prompter.lastAsked().text.contains(QStringLiteral("task.dbf")));
    QCOMPARE(prompter.lastAsked().icon, PromptIcon::Error);
    QCOMPARE(folder.read(QStringLiteral("BASE/task.dbf")), garbage);
    QVERIFY(organizer(*window).TableEvent.isOpen());
    QVERIFY(organizer(*window).TableCntc.isOpen());
}

void TestMainWindow::skinsFromFilesAndFolders()
{
    TestDataFolder folder;
    folder.write(QStringLiteral("Skins/Retro.qss"), "QWidget { background: #f5e6c8; }");
    folder.write(QStringLiteral("Skins/ocean/skin.qss"),
                 "QTabBar::tab { background-image: url(wave.png); }");
    folder.write(QStringLiteral("Skins/ocean/wave.png"), "png");
    folder.write(QStringLiteral("Skins/notes.txt"), "not a skin");
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    SkinsPage* page = window->skinsPage();
    QListWidget* list = page->skinList();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("ocean"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Retro"));
    QVERIFY(list->isEnabled());
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("#f5e6c8")));

    // A click on a name puts that skin in force at once; its pictures are found by full path.
    const QRect place = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
    QCOMPARE(page->currentSkin(), QStringLiteral("ocean"));
    QVERIFY(qApp->styleSheet().contains(folder.filePath(QStringLiteral("Skins/ocean/wave.png"))));
}

void TestMainWindow::skinsSwitchedOffStayOffAfterARestart()
{
    TestDataFolder folder;
    folder.write(QStringLiteral("Skins/Retro.qss"), "QWidget { background: #f5e6c8; }");
    ScriptedPrompter prompter;
    {
        auto window = startWindow(folder);
        SkinsPage* page = window->skinsPage();
        page->engineSwitch()->click();
        QVERIFY(!page->skinList()->isEnabled());
        QCOMPARE(qApp->styleSheet(), LookStyleSheet(QString())); // the plain look
        page->findChild<QToolButton*>(QStringLiteral("SkinsSaveButton"))->click();
        QCOMPARE(page->findChild<QToolButton*>(QStringLiteral("SkinsSaveButton"))->toolTip(),
                 QStringLiteral("Сохранить настройки"));
        window->close();
    }
    qApp->setStyleSheet(QStringLiteral("QWidget {}"));
    auto window = startWindow(folder);
    QVERIFY(!window->skinsPage()->engineSwitch()->isChecked());
    QVERIFY(!window->skinsPage()->skinList()->isEnabled());
    QCOMPARE(qApp->styleSheet(), LookStyleSheet(QString())); // the plain look
    QCOMPARE(IniFile(folder.paths().IniFile)
                 .readString(QStringLiteral("SKINS"), QStringLiteral("CHECK")),
             QStringLiteral("0"));
}

void TestMainWindow::emptySkinsFolderSaysSo()
{
    TestDataFolder folder;
    QDir(folder.path()).mkdir(QStringLiteral("Skins"));
    folder.write(QStringLiteral("dvorlin.ini"), "[SKINS]\nNAME=Nowhere\nCHECK=1\n");
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    QListWidget* list = window->skinsPage()->skinList();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("No skins available"));
    // A skin name that names no skin leaves the plain look, without a message.
    QCOMPARE(qApp->styleSheet(), LookStyleSheet(QString())); // the plain look
    QVERIFY(prompter.asked().isEmpty());
}

void TestMainWindow::notebookOpensAtStartAndIsSavedAtClose()
{
    TestDataFolder folder;
    QTextDocument shipped;
    shipped.setPlainText(QStringLiteral("Блокнот"));
    const QString notebook = folder.write(QStringLiteral("BASE/notebook.rtf"), rtf::Write(shipped));
    ScriptedPrompter prompter;
    {
        auto window = startWindow(folder);
        auto* page = window->findChild<NotebookPage*>();
        QCOMPARE(page->fileBox()->title(), notebook);
        QCOMPARE(page->editor()->toPlainText(), QStringLiteral("Блокнот"));
        page->editor()->insertPlainText(QStringLiteral("Запись: "));
        window->close();
    }
    QVERIFY(prompter.asked().isEmpty());
    QTextDocument saved;
    rtf::Read(folder.read(QStringLiteral("BASE/notebook.rtf")), &saved);
    QCOMPARE(saved.toPlainText(), QStringLiteral("Запись: Блокнот"));
    QCOMPARE(IniFile(folder.paths().IniFile)
                 .readString(QStringLiteral("NOTEBOOK"), QStringLiteral("FILENAME")),
             notebook);
}

void TestMainWindow::everyPageAndDialogComesUpAndTheWindowGoesCleanly()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    int pages = 0;
    for (int top = 0; top < 5; ++top) {
        window->topPages()->setCurrentIndex(top);
        for (int sub = 0; sub < window->subPages(top)->count(); ++sub) {
            window->subPages(top)->setCurrentIndex(sub);
            QVERIFY(window->subPages(top)->currentWidget()->isVisible());
            window->idle();
            ++pages;
        }
    }
    QCOMPARE(pages, 16);

    // Each dialog the pages open comes up once, shown as a user would see it.
    QStringList shown;
    auto show = [&shown](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        shown << dialog.objectName();
        dialog.reject();
        return int(QDialog::Rejected);
    };
    auto showWithCard = [&shown, show](QDialog& dialog) {
        shown << dialog.objectName();
        dynamic_cast<RecordDialog&>(dialog).showCard();
        return show(dialog);
    };
    window->topPages()->setCurrentIndex(0);
    for (ListPage* list : {static_cast<ListPage*>(window->findChild<DiaryPage*>()),
                           static_cast<ListPage*>(window->findChild<TasksPage*>()),
                           static_cast<ListPage*>(window->findChild<ContactsPage*>())}) {
        window->subPages(0)->setCurrentWidget(list);
        prompter.answerDialog(showWithCard);
        prompter.answerDialog(show);
        list->addRecord();
    }
    prompter.answerDialog(show);
    window->findChild<TasksPage*>()->chooseFilter();
    prompter.answerDialog(show);
    window->findChild<ContactsPage*>()->chooseFilter();
    prompter.answerDialog(show);
    window->findChild<DiaryPage*>()->settingsButton()->click();
    // The line's settings, from the telephone page.
    prompter.answerDialog(show);
    window->findChild<PhonePage*>()->modemSettingsButton()->click();
    prompter.answerDialog(show);
    window->findChild<PhonePage*>()->phoneSettingsButton()->click();
    window->findChild<TFindDialog*>()->show();
    QCoreApplication::processEvents();
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QCOMPARE(shown, QStringList({QStringLiteral("TEvent"), QStringLiteral("TPreViewPRN"),
                                 QStringLiteral("TEvent"), QStringLiteral("TTasks"),
                                 QStringLiteral("TPreViewPRN"), QStringLiteral("TTasks"),
                                 QStringLiteral("TContact"), QStringLiteral("TPreViewPRN"),
                                 QStringLiteral("TContact"), QStringLiteral("TTaskFilter"),
                                 QStringLiteral("TCntcFilter"), QStringLiteral("TTune_Event"),
                                 QStringLiteral("Tune_Modem"), QStringLiteral("Tune_Phone")}));
    // Closing runs the closing steps; going then takes the pages and dialogs before the
    // modules and the state they use (a sanitized build reports any use after that).
    QVERIFY(window->close());
    window.reset();
    QVERIFY(prompter.problems().isEmpty());
}

void TestMainWindow::aNewMainPasswordReopensTheLists()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    OrganizerState& lists = organizer(*window);
    QVERIFY(
        AppendRecords(lists.TableCntc, {{{QStringLiteral("SURNAME"), QStringLiteral("Климов")}}}));
    QString error;
    QVERIFY2(ChangeMainPassword(window->state(), QStringLiteral("секрет"), {}, &error),
             qPrintable(error));
    // Every protected table went over, and the lists are open again under the new password,
    // once the worker has opened them.
    QCOMPARE(window->state().protectedTables().size(), 7);
    auto* contacts = window->findChild<ContactsPage*>();
    QTRY_VERIFY(contacts->isEnabled());
    QVERIFY(lists.TableCntc.isOpen());
    QVERIFY(lists.TableCntc.isWritable());
    QVERIFY(lists.TableCntc.first());
    QCOMPARE(lists.TableCntc.asString(QStringLiteral("SURNAME")), QStringLiteral("Климов"));
    QCOMPARE(contacts->model()->rowCount(), 1);
    QVERIFY(prompter.problems().isEmpty());
}

void TestMainWindow::aFailedReKeyReopensTheListsUnderThePasswordBefore()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    OrganizerState& lists = organizer(*window);
    QVERIFY(AppendRecords(lists.TableTask, {{{QStringLiteral("TEMA"), QStringLiteral("Крыша")}}}));
    // The copy of the task table stops half-way, as a full disk would stop it.
    dbf::RekeyProgress progress;
    progress.record = [](int table, std::uint32_t, std::uint32_t) {
        return table != 3;
    };
    QString error;
    QVERIFY(!ChangeMainPassword(window->state(), QStringLiteral("секрет"), progress, &error));
    QCOMPARE(window->state().MainPassword, QString());
    // Every list is open again, writable under the password still in force, and usable.
    auto* tasks = window->findChild<TasksPage*>();
    QTRY_VERIFY(tasks->isEnabled());
    for (dbf::DbfTable* table : {&lists.TableEvent, &lists.TableTask, &lists.TableCntc}) {
        QVERIFY(table->isOpen());
        QVERIFY(table->isWritable());
    }
    QCOMPARE(tasks->model()->rowCount(), 1);
    QVERIFY(lists.TableTask.append() && lists.TableTask.post());
    QVERIFY(prompter.problems().isEmpty());
}

// A new main password typed on the owner page and saved: the click comes back at once, and while
// a large contact table is re-enciphered the other pages take their clicks without delay.
void TestMainWindow::theWindowAnswersWhileALargeTableIsReKeyed()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Years of contacts, each with a photo.
    constexpr int kContacts = 600;
    dbf::DbfTable& contacts = organizer(*window).TableCntc;
    const QByteArray photo(150 * 1024, 'f');
    for (int i = 0; i < kContacts; ++i)
        QVERIFY(contacts.append() &&
                contacts.setString(QStringLiteral("SURNAME"), QStringLiteral("Климов %1").arg(i)) &&
                contacts.setBytes(QStringLiteral("FOTO"), photo) && contacts.post());

    QTabWidget& top = *window->topPages();
    QTest::mouseClick(top.tabBar(), Qt::LeftButton, {}, top.tabBar()->tabRect(4).center());
    QTabBar* own = window->subPages(4)->tabBar();
    QTest::mouseClick(own, Qt::LeftButton, {}, own->tabRect(0).center());
    auto* owner = window->findChild<OwnerPage*>();
    QVERIFY(owner->isVisible());
    QTest::keyClicks(owner->mainPassword1(), QStringLiteral("sekret42"));
    QTest::keyClicks(owner->mainPassword2(), QStringLiteral("sekret42"));
    QSignalSpy finished(&window->state(), &AppState::rekeyFinished);
    QElapsedTimer click;
    click.start();
    QTest::mouseClick(owner->saveButton(), Qt::LeftButton);
    QVERIFY2(click.elapsed() < 200, qPrintable(QString::number(click.elapsed())));

    // The whole of it: the copies, then the lists opened again.
    auto* contactList = window->findChild<ContactsPage*>();
    const Responsiveness seen = ClickPagesWhile(top, 0, 4, [&finished, contactList] {
        return finished.isEmpty() || !contactList->isEnabled();
    });
    QVERIFY2(seen.clicks >= 5, qPrintable(QString::number(seen.clicks)));
    QVERIFY(seen.allTaken);
    QVERIFY2(seen.slowest < 200, qPrintable(QString::number(seen.slowest)));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(window->state().MainPassword, QStringLiteral("sekret42"));
    QVERIFY(contacts.isOpen() && contacts.isWritable());
    QCOMPARE(contacts.recordCount(), std::uint32_t(kContacts));
    QVERIFY(contacts.setRecNo(kContacts));
    QCOMPARE(contacts.asBytes(QStringLiteral("FOTO")), photo);
    QVERIFY(prompter.problems().isEmpty());
}

// The camera lets go when its page is left for another and takes up again on return; what it
// does is written on the skins page.
void TestMainWindow::cameraFollowsThePageAndReportsOnTheSkinsPage()
{
    TestDataFolder folder;
    IniFile(folder.paths().IniFile)
        .writeString(QStringLiteral("CAMERA"), QStringLiteral("Device"),
                     QStringLiteral("videotestsrc"));
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* camera = window->findChild<CameraPage*>();
    QVERIFY(camera);
    window->topPages()->setCurrentIndex(2);
    window->subPages(2)->setCurrentWidget(camera);
    camera->switchOn();
    const QLabel* status = window->findChild<QLabel*>(QStringLiteral("VideoLabel"));
    QVERIFY(status);
    QTRY_VERIFY(status->text().startsWith(QStringLiteral("Изображение ")));

    window->topPages()->setCurrentIndex(3);
    QVERIFY(!camera->stream().isRunning());
    QCOMPARE(status->text(), QStringLiteral("Камера отключена"));
    window->topPages()->setCurrentIndex(2);
    QVERIFY(camera->stream().isRunning());
    QTRY_VERIFY(camera->captureWindow() && !camera->captureWindow()->pixmap().isNull());
}

// "dvorlin.icq" gives the contact view its rows, all offline, once the window is up; the list,
// with a contact removed, is written back when the window goes.
void TestMainWindow::icqContactsComeBackOfflineAndAreKept()
{
    TestDataFolder folder;
    folder.write(QStringLiteral("dvorlin.icq"), "111\r\n222\r\n333\r\n");
    ScriptedPrompter prompter;
    {
        auto window = startWindow(folder);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* page = window->findChild<IcqPage*>();
        QVERIFY(page);
        QCOMPARE(page->statusLine(), QStringLiteral("Offline"));
        QTreeWidget* view = page->contactView();
        QCOMPARE(view->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(IcqPage::RowIcon(view->topLevelItem(i)), 27);
        view->setCurrentItem(page->findContactRow(QStringLiteral("222")));
        page->contactAction(IcqPage::RemoveContact)->trigger();
        window->close();
    }
    QCOMPARE(folder.read(QStringLiteral("dvorlin.icq")), QByteArray("111\r\n333\r\n"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
