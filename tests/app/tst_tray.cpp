// SPDX-License-Identifier: GPL-3.0-or-later
// The program in the background: the tray icon and its menu, closing to the tray while the
// machine answers, the start at login, from the main window as a user reaches them.
#include "app/CloseToTrayDialog.h"
#include "app/SkinsPage.h"
#include "app/TMyDvorlin.h"
#include "app/TrayIcon.h"
#include "app/engine/AutostartEntry.h"
#include "app/engine/BackgroundSettings.h"
#include "platform/audio/SoundCard.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "support/TestDataFolder.h"
#include "telephony/PhonePage.h"
#include "ui/IconTheme.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The answering machine as the tray sees it: on or off, and what was asked of it.
class RecordingAnswering : public AnsweringService {
public:
    void StartAnswering() override
    {
        ++starts;
        on = true;
    }
    void StopAnswering() override
    {
        ++stops;
        on = false;
    }
    bool AnsweringOn() override { return on; }
    bool on = false;
    int starts = 0;
    int stops = 0;
};

std::unique_ptr<TMyDvorlin> startWindow(const TestDataFolder& folder)
{
    return std::make_unique<TMyDvorlin>(folder.paths(),
                                        folder.filePath(QStringLiteral("key/secret.key")));
}

QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

QAction* menuAction(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Clicks the tab with the text in the tab widget.
void clickTab(QTabWidget* tabs, const QString& text)
{
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == text) {
            QTabBar* bar = tabs->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no tab %1").arg(text)));
}

// Clicks a check box on its indicator (a box stretched across a form is wider than its text).
void clickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The panel's side of the tray on the session bus, as the desktop's watcher answers it.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    bool hostRegistered() const { return true; }
};

} // namespace

class TestTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void execLineIsQuotedAsDesktopEntriesAsk_data();
    void execLineIsQuotedAsDesktopEntriesAsk();
    void autostartEntryIsMadeFromTheInstalledOne();
    void autostartIsSwitchedFromTheSkinsPage();
    void menuSwitchesAnsweringAndListsWhatIsNew();
    void pictureAndTipFollowTheLightAndTheCount();
    void aClickOnTheIconShowsAndHidesTheWindow();
    void closingWhileAnsweringAsksAndKeepsTheAnswer();
    void closingWithoutAnsweringOrWithoutATrayEndsTheProgram();
    void quitFromTheTrayRunsTheClosingSteps();
    void aStartAtLoginWaitsForTheTrayOrComesUpMinimized();
    void aStartAtLoginShowsTheIconOnceThePanelIsUp();
    void showPageBringsThePageInFront();
    void aWindowInTheTrayGoesOnTakingCalls();

private:
    std::unique_ptr<QTemporaryDir> m_config;
    QProcess m_bus;
    QString m_address;
};

void TestTray::initTestCase()
{
    SetUpIconTheme();
    // A session bus of the test's own, before anything asks for one.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address")});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon cannot be started");
    QTRY_VERIFY(m_bus.canReadLine());
    m_address = QString::fromUtf8(m_bus.readLine().trimmed());
    QVERIFY(!m_address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

void TestTray::cleanupTestCase()
{
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestTray::init()
{
    // The user's autostart folder, inside the test's own folder.
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    // Under the offscreen platform no desktop has a tray; these tests give it one.
    TrayIcon::SetDesktopCheck([] { return true; });
}

void TestTray::cleanup()
{
    TrayIcon::SetDesktopCheck([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    qunsetenv("XDG_CONFIG_HOME");
    m_config.reset();
}

void TestTray::execLineIsQuotedAsDesktopEntriesAsk_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/mydvorlin"
                           << "/usr/bin/mydvorlin --minimized";
    QTest::newRow("blank") << "/home/ann/My Programs/mydvorlin"
                           << "\"/home/ann/My Programs/mydvorlin\" --minimized";
    // Inside quotes a quote, a backquote, a dollar and a backslash take a backslash, and the
    // value's own escaping doubles every backslash; a "%" is written twice.
    QTest::newRow("reserved") << "/opt/a\"b`c$d\\e/x"
                              << "\"/opt/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e/x\" --minimized";
    QTest::newRow("percent") << "/opt/100%/mydvorlin"
                             << "\"/opt/100%%/mydvorlin\" --minimized";
    QTest::newRow("cyrillic") << "/home/анна/mydvorlin"
                              << "\"/home/анна/mydvorlin\" --minimized";
}

void TestTray::execLineIsQuotedAsDesktopEntriesAsk()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(AutostartEntry::ExecLine(program), exec);
}

void TestTray::autostartEntryIsMadeFromTheInstalledOne()
{
    QTemporaryDir prefix;
    QDir(prefix.path()).mkpath(QStringLiteral("share/applications"));
    QFile installed(prefix.filePath(QStringLiteral("share/applications/mydvorlin.desktop")));
    QVERIFY(installed.open(QIODevice::WriteOnly));
    installed.write("[Desktop Entry]\nType=Application\nName=MyDvorlin\nName[ru]=Дворлин\n"
                    "Exec=mydvorlin\nTryExec=mydvorlin\nIcon=mydvorlin\nActions=Quiet;\n\n"
                    "[Desktop Action Quiet]\nName=Тихо\nExec=mydvorlin --quiet\n");
    installed.close();
    const QString program = prefix.filePath(QStringLiteral("bin/mydvorlin"));
    QCOMPARE(AutostartEntry::InstalledEntryFor(program), installed.fileName());

    const AutostartEntry entry(program, installed.fileName());
    QVERIFY(!entry.present());
    QString error;
    QVERIFY2(entry.write(&error), qPrintable(error));
    QVERIFY(entry.present());
    QCOMPARE(AutostartEntry::EntryPath(),
             m_config->filePath(QStringLiteral("autostart/mydvorlin.desktop")));
    QFile written(AutostartEntry::EntryPath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("Name[ru]=Дворлин")));
    QVERIFY(lines.contains(QStringLiteral("Exec=") + program + QStringLiteral(" --minimized")));
    // One Exec, and nothing of the menu entry's actions.
    QCOMPARE(lines.filter(QStringLiteral("Exec=")).size(), 1);
    QVERIFY(lines.filter(QStringLiteral("TryExec")).isEmpty());
    QVERIFY(lines.filter(QStringLiteral("Action")).isEmpty());
    written.close();

    // An entry the desktop's own settings switched off does not count as starting.
    QVERIFY(written.open(QIODevice::Append));
    written.write("Hidden=true\n");
    written.close();
    QVERIFY(!entry.present());
    QVERIFY2(entry.remove(&error), qPrintable(error));
    QVERIFY(!QFile::exists(AutostartEntry::EntryPath()));
    QVERIFY2(entry.remove(&error), "removing a missing entry is no error");
}

void TestTray::autostartIsSwitchedFromTheSkinsPage()
{
    TestDataFolder folder;
    auto window = startWindow(folder);
    window->show();
    clickTab(window->topPages(), QStringLiteral("Дворлин"));
    clickTab(window->subPages(4), QStringLiteral("Скин`ы"));
    auto* box = window->findChild<QCheckBox*>(QStringLiteral("AutostartBox"));
    QVERIFY(box && box->isVisible() && box->isEnabled());
    QCOMPARE(box->text(), QStringLiteral("Запускать при входе в систему"));
    QVERIFY(!box->isChecked());

    clickBox(box);
    QVERIFY(box->isChecked());
    QFile entry(AutostartEntry::EntryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    QVERIFY2(text.contains(QByteArray(QByteArray("Exec=") +
                                      QCoreApplication::applicationFilePath().toUtf8() +
                                      QByteArray(" --minimized"))),
             text.constData());
    entry.close();
    clickBox(box);
    QVERIFY(!box->isChecked());
    QVERIFY(!entry.exists());

    // An autostart folder that cannot be made: the box stays clear and says why.
    QVERIFY(QDir(m_config->filePath(QStringLiteral("autostart"))).removeRecursively());
    QFile blocker(m_config->filePath(QStringLiteral("autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScriptedPrompter prompter;
    prompter.pressButton(PromptButton::Ok);
    clickBox(box);
    QVERIFY(!box->isChecked());
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY(prompter.lastAsked().text.contains(QStringLiteral("autostart")));

    // The choice on closing: in force at once, written by the save button.
    auto* choice = window->findChild<QComboBox*>(QStringLiteral("CloseChoice"));
    QVERIFY(choice && choice->isVisible());
    // One step down the list, as a user picks it.
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down);
    QCOMPARE(choice->currentText(), QStringLiteral("оставаться в трее"));
    QCOMPARE(window->background().closeChoice(), CloseChoice::Tray);
    auto* save = window->findChild<QToolButton*>(QStringLiteral("SkinsSaveButton"));
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(IniFile(folder.paths().IniFile)
                 .readInteger(QStringLiteral("TRAY"), QStringLiteral("CLOSE"), -1),
             int(CloseChoice::Tray));
    QCOMPARE(BackgroundSettings(folder.paths().IniFile).closeChoice(), CloseChoice::Tray);
}

void TestTray::menuSwitchesAnsweringAndListsWhatIsNew()
{
    TestDataFolder folder;
    auto window = startWindow(folder);
    RecordingAnswering answering;
    window->services().offer<AnsweringService>(answering);
    window->show();
    TrayIcon* tray = window->tray();
    QVERIFY(tray->present());
    QVERIFY(tray->icon() && tray->icon()->contextMenu() == tray->menu());

    TrayService& service = window->services().get<TrayService>();
    QCOMPARE(&service, static_cast<TrayService*>(tray));
    service.ShowAnswering(AnsweringLight::Off);
    QCOMPARE(menuTexts(tray->menu()),
             (QStringList{QStringLiteral("Показать окно"), QStringLiteral("Автоответчик: включить"),
                          QStringLiteral("Выход")}));
    tray->answeringAction()->trigger();
    QCOMPARE(answering.starts, 1);
    service.ShowAnswering(AnsweringLight::On);
    QCOMPARE(tray->answeringAction()->text(), QStringLiteral("Автоответчик: выключить"));
    tray->answeringAction()->trigger();
    QCOMPARE(answering.stops, 1);
    // Without a line there is nothing to switch.
    service.ShowAnswering(AnsweringLight::Unavailable);
    QVERIFY(!tray->answeringAction()->isEnabled());

    QStringList opened;
    std::vector<WaitingItem> messages;
    for (int i = 0; i < 12; ++i) {
        const QString title = QStringLiteral("Звонивший %1").arg(i);
        messages.push_back({title, [&opened, title] {
                                opened << title;
                            }});
    }
    service.ShowWaiting(WaitingKind::Messages, messages);
    service.ShowWaiting(WaitingKind::Faxes, {{QStringLiteral("Факс от 12345"), [&opened] {
                                                  opened << QStringLiteral("факс");
                                              }}});
    const QStringList texts = menuTexts(tray->menu());
    QCOMPARE(texts.first(), QStringLiteral("Показать окно"));
    QCOMPARE(texts.last(), QStringLiteral("Выход"));
    QVERIFY(texts.contains(QStringLiteral("Новые сообщения")));
    QVERIFY(texts.contains(QStringLiteral("Звонивший 9")));
    // Ten of a kind are listed; the rest are counted.
    QVERIFY(!texts.contains(QStringLiteral("Звонивший 10")));
    QVERIFY(texts.contains(QStringLiteral("… и ещё 2")));
    QVERIFY(texts.indexOf(QStringLiteral("Новые факсы")) >
            texts.indexOf(QStringLiteral("… и ещё 2")));
    menuAction(tray->menu(), QStringLiteral("Звонивший 3"))->trigger();
    menuAction(tray->menu(), QStringLiteral("Факс от 12345"))->trigger();
    QCOMPARE(opened, (QStringList{QStringLiteral("Звонивший 3"), QStringLiteral("факс")}));
    QCOMPARE(tray->waitingCount(), 13);

    // What is new comes in place of what was: heard messages leave the menu.
    service.ShowWaiting(WaitingKind::Messages, {});
    QVERIFY(!menuTexts(tray->menu()).contains(QStringLiteral("Новые сообщения")));
    QCOMPARE(tray->waitingCount(), 1);
    window->services().withdraw<AnsweringService>(answering);
}

void TestTray::pictureAndTipFollowTheLightAndTheCount()
{
    TestDataFolder folder;
    auto window = startWindow(folder);
    window->show();
    TrayIcon* tray = window->tray();
    tray->ShowAnswering(AnsweringLight::On);
    const QImage on = tray->icon()->icon().pixmap(48, 48).toImage();
    QCOMPARE(tray->icon()->toolTip(), QStringLiteral("MyDvorlin: автоответчик включён"));
    tray->ShowAnswering(AnsweringLight::Unavailable);
    const QImage unavailable = tray->icon()->icon().pixmap(48, 48).toImage();
    QVERIFY(on != unavailable);
    tray->ShowWaiting(WaitingKind::Messages,
                      {{QStringLiteral("a"), {}}, {QStringLiteral("b"), {}}});
    tray->ShowWaiting(WaitingKind::Faxes, {{QStringLiteral("c"), {}}});
    QCOMPARE(tray->icon()->toolTip(),
             QStringLiteral("MyDvorlin: линия недоступна\nНовых сообщений: 2\nНовых факсов: 1"));
    // The count's badge is red at the icon's top right corner.
    const QImage counted = tray->icon()->icon().pixmap(48, 48).toImage();
    const QColor corner = counted.pixelColor(44, 10);
    QVERIFY2(corner.red() > 180 && corner.green() < 120, qPrintable(corner.name()));
}

void TestTray::aClickOnTheIconShowsAndHidesTheWindow()
{
    TestDataFolder folder;
    auto window = startWindow(folder);
    window->show();
    QSystemTrayIcon* icon = window->tray()->icon();
    emit icon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window->isVisible());
    emit icon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isVisible());
    window->showMinimized();
    emit icon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isVisible() && !window->isMinimized());
    window->hide();
    window->tray()->showAction()->trigger();
    QVERIFY(window->isVisible());
}

void TestTray::closingWhileAnsweringAsksAndKeepsTheAnswer()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    auto window = startWindow(folder);
    RecordingAnswering answering;
    answering.on = true;
    window->services().offer<AnsweringService>(answering);
    window->show();
    QSignalSpy closed(window.get(), &TMyDvorlin::closed);

    // Cancelled: the window stays.
    prompter.answerDialog([](QDialog&) { return int(QDialog::Rejected); });
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(prompter.asked().size(), 1);

    // To the tray, asked each time until "Больше не спрашивать".
    prompter.answerDialog([](QDialog& dialog) {
        auto& question = static_cast<CloseToTrayDialog&>(dialog);
        question.trayButton()->click();
        return dialog.result();
    });
    QVERIFY(!window->close());
    QVERIFY(!window->isVisible());
    window->showFromBackground();
    prompter.answerDialog([](QDialog& dialog) {
        auto& question = static_cast<CloseToTrayDialog&>(dialog);
        // Asked afresh: the box starts clear.
        if (question.dontAskBox()->isChecked() ||
            question.dontAskBox()->text() != QStringLiteral("Больше не спрашивать"))
            return int(QDialog::Rejected);
        question.dontAskBox()->setChecked(true);
        question.trayButton()->click();
        return dialog.result();
    });
    QVERIFY(!window->close());
    QCOMPARE(prompter.asked().size(), 3);
    QCOMPARE(IniFile(folder.paths().IniFile)
                 .readInteger(QStringLiteral("TRAY"), QStringLiteral("CLOSE"), -1),
             int(CloseChoice::Tray));
    auto* choice = window->findChild<QComboBox*>(QStringLiteral("CloseChoice"));
    QCOMPARE(choice->currentIndex(), int(CloseChoice::Tray));
    window->showFromBackground();
    QVERIFY(!window->close());
    QCOMPARE(prompter.asked().size(), 3);
    QVERIFY(!window->isVisible());
    QTest::qWait(10);
    QCOMPARE(closed.size(), 0);

    // "Выйти" with the box checked: quitting is the choice from now on.
    window->background().setCloseChoice(CloseChoice::Ask);
    window->showFromBackground();
    prompter.answerDialog([](QDialog& dialog) {
        auto& question = static_cast<CloseToTrayDialog&>(dialog);
        question.dontAskBox()->setChecked(true);
        question.quitButton()->click();
        return dialog.result();
    });
    QVERIFY(window->close());
    QVERIFY(closed.wait(1000));
    QCOMPARE(IniFile(folder.paths().IniFile)
                 .readInteger(QStringLiteral("TRAY"), QStringLiteral("CLOSE"), -1),
             int(CloseChoice::Quit));
    window->services().withdraw<AnsweringService>(answering);
}

void TestTray::closingWithoutAnsweringOrWithoutATrayEndsTheProgram()
{
    for (const bool trayThere : {true, false}) {
        TrayIcon::SetDesktopCheck([trayThere] { return trayThere; });
        TestDataFolder folder;
        ScriptedPrompter prompter;
        auto window = startWindow(folder);
        RecordingAnswering answering;
        // With a tray the machine is off; without one it answers, and closing still ends all.
        answering.on = !trayThere;
        window->services().offer<AnsweringService>(answering);
        window->show();
        QCOMPARE(window->tray()->present(), trayThere);
        QSignalSpy closed(window.get(), &TMyDvorlin::closed);
        QVERIFY(window->close());
        QVERIFY(closed.wait(1000));
        QVERIFY(prompter.asked().isEmpty());
        window->services().withdraw<AnsweringService>(answering);
    }
}

void TestTray::quitFromTheTrayRunsTheClosingSteps()
{
    TestDataFolder folder;
    auto window = startWindow(folder);
    RecordingAnswering answering;
    answering.on = true;
    window->services().offer<AnsweringService>(answering);
    window->background().setCloseChoice(CloseChoice::Tray);
    window->show();
    window->topPages()->setCurrentIndex(2);
    QVERIFY(!window->close());
    QSignalSpy closed(window.get(), &TMyDvorlin::closed);
    window->tray()->quitAction()->trigger();
    QVERIFY(closed.wait(1000));
    // The closing steps ran: the page in front is remembered.
    QCOMPARE(IniFile(folder.paths().IniFile)
                 .readInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE0"), -1),
             2);
    window->services().withdraw<AnsweringService>(answering);
}

void TestTray::aStartAtLoginWaitsForTheTrayOrComesUpMinimized()
{
    for (const bool trayThere : {true, false}) {
        TrayIcon::SetDesktopCheck([trayThere] { return trayThere; });
        TestDataFolder folder;
        auto window = startWindow(folder);
        QSignalSpy decided(window->tray(), &TrayIcon::decided);
        window->startInBackground(300);
        // No panel on this bus: the question waits for it, then Qt's answer holds.
        QVERIFY(decided.size() == 1 || decided.wait(5000));
        QCOMPARE(decided.first().first().toBool(), trayThere);
        QCOMPARE(window->isVisible(), !trayThere);
        if (!trayThere)
            QVERIFY(window->isMinimized());
    }
}

void TestTray::aStartAtLoginShowsTheIconOnceThePanelIsUp()
{
    TestDataFolder folder;
    auto window = startWindow(folder);
    QSignalSpy decided(window->tray(), &TrayIcon::decided);
    QElapsedTimer clock;
    clock.start();
    window->startInBackground(20000);
    QTest::qWait(300);
    QVERIFY(decided.isEmpty());
    // The panel comes up after the program, as it may at login.
    QDBusConnection panel = QDBusConnection::connectToBus(m_address, QStringLiteral("panel"));
    StatusNotifierWatcher watcher;
    QVERIFY(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                 QDBusConnection::ExportAllProperties));
    QVERIFY(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QVERIFY(decided.wait(5000));
    QVERIFY2(clock.elapsed() < 10000, "the icon waited for the time-out, not for the panel");
    QVERIFY(decided.first().first().toBool());
    QVERIFY(window->tray()->present());
    QVERIFY(!window->isVisible());
    panel.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
}

void TestTray::showPageBringsThePageInFront()
{
    TestDataFolder folder;
    auto window = startWindow(folder);
    window->hide();
    QWidget* skins = window->skinsPage();
    window->services().get<WindowService>().ShowPage(skins);
    QVERIFY(window->isVisible());
    QCOMPARE(window->topPages()->currentIndex(), 4);
    QCOMPARE(window->subPages(4)->currentWidget(), skins);
}

void TestTray::aWindowInTheTrayGoesOnTakingCalls()
{
    TestDataFolder folder;
    ScriptedPrompter prompter;
    const int port = FreeLocalPort();
    QVERIFY(PrepareTelephoneFolder(folder.paths().IniFile, folder.paths().WavFolder,
                                   QStringLiteral("Direct IP"), port));
    SoundDevices devices;
    devices.sink = QStringLiteral("fakesink sync=false");
    SoundDevices::install(devices);
    auto window = startWindow(folder);
    window->show();
    window->idle();
    TrayIcon* tray = window->tray();
    auto* page = window->findChild<PhonePage*>();
    page->recordAction()->trigger();
    QTRY_COMPARE(tray->light(), AnsweringLight::On);

    // Closed while answering: to the tray, as the user answers the question.
    prompter.answerDialog([](QDialog& dialog) {
        static_cast<CloseToTrayDialog&>(dialog).trayButton()->click();
        return dialog.result();
    });
    QVERIFY(!window->close());
    QVERIFY(!window->isVisible());

    // A caller leaves a message with nobody at the window.
    BaresipPeer caller;
    BaresipPeer::Options options;
    options.user = QStringLiteral("201");
    options.source = folder.filePath(QStringLiteral("caller.wav"));
    QVERIFY(WriteCallerWave(options.source, 30));
    QVERIFY(caller.start(options));
    QVERIFY(
        caller.command(QStringLiteral("dial"), QStringLiteral("sip:line@127.0.0.1:%1").arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(page->callerIdBox()->text() == QStringLiteral("201"), 15000);
    QTest::qWait(4000);
    QVERIFY(caller.command(QStringLiteral("hangup")));

    // The icon counts it and its menu lists it; the item opens the window on it.
    QTRY_COMPARE_WITH_TIMEOUT(tray->waitingCount(), 1, 15000);
    QVERIFY(tray->toolTip().contains(QStringLiteral("Новых сообщений: 1")));
    QAction* item = nullptr;
    for (QAction* action : tray->menu()->actions()) {
        if (action->text().startsWith(QStringLiteral("201, ")))
            item = action;
    }
    QVERIFY2(item, qPrintable(tray->menu()->actions().constLast()->text()));
    QVERIFY(!window->isVisible());
    item->trigger();
    QVERIFY(window->isVisible());
    QCOMPARE(window->subPages(1)->currentWidget(), page);
    QTRY_COMPARE(page->messageList()->currentRow(), 0);

    // "Выход" ends it all, the line with it.
    QSignalSpy closed(window.get(), &TMyDvorlin::closed);
    tray->quitAction()->trigger();
    QVERIFY(closed.wait(5000));
    window.reset();
    SoundDevices::install(SoundDevices());
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
