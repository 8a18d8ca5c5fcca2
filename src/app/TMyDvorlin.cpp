// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TMyDvorlin.h"

#include "app/CloseToTrayDialog.h"
#include "app/Modules.h"
#include "app/SkinsPage.h"
#include "app/TInputPWD.h"
#include "app/TrayIcon.h"
#include "app/engine/AutostartEntry.h"
#include "app/engine/BackgroundSettings.h"
#include "core/ConfigTable.h"
#include "platform/files/FileUtil.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextCodec.h"
#include "ui/PageFrame.h"
#include "ui/WarningSound.h"
#include "ui/prompts/Prompter.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>

namespace {

const QString kPagesSection = QStringLiteral("PAGES");
// Our addition to the settings: the size the user left the window at.
const QString kWindowSection = QStringLiteral("WINDOW");
// The smallest the window opens at: the pages are laid out for it.
constexpr QSize kLeastSize(800, 620);

QString pageKey(int index)
{
    return QStringLiteral("PAGE%1").arg(index);
}

// The desktop's warning sound, for whichever subsystem announces with it.
class DesktopWarningSound : public WarningSoundService {
public:
    void PlayWarningSound() override { ::PlayWarningSound(); }
    void PlayMessageSound() override { ::PlayMessageSound(); }
    bool PlaySoundFile(const QString& path) override { return ::PlaySoundFile(path); }
};

// Runs the steps in the order of their numbers; steps of one number in the order given. Each
// step runs even when one before it failed.
void RunSequence(QList<SequenceStep> steps, QStringList& failures)
{
    std::stable_sort(steps.begin(), steps.end(), [](const SequenceStep& a, const SequenceStep& b) {
        return a.number < b.number;
    });
    for (const SequenceStep& step : std::as_const(steps))
        step.run(failures);
}

} // namespace

TMyDvorlin::TMyDvorlin(const DataPaths& paths, const QString& secretKeyFile, QWidget* parent)
    : QMainWindow(parent)
    , m_state(std::make_unique<AppState>(paths, secretKeyFile))
    , m_services(std::make_unique<Services>())
    , m_warningSound(std::make_unique<DesktopWarningSound>())
{
    setObjectName(QStringLiteral("TMyDvorlin"));
    setWindowTitle(QStringLiteral("MyDvorlin"));
    resize(kLeastSize);
    m_services->offer<WarningSoundService>(*m_warningSound);
    m_services->offer<WindowService>(*this);
    // The tray is told by the modules from their start-up on; it shows on the desktop once the
    // window is up.
    m_tray = new TrayIcon(*m_services, this);
    m_services->offer<TrayService>(*m_tray);
    connect(m_tray, &TrayIcon::showWindowRequested, this, &TMyDvorlin::showFromBackground);
    connect(m_tray, &TrayIcon::quitRequested, this, &TMyDvorlin::quit);
    connect(m_tray, &TrayIcon::toggleWindowRequested, this, [this] {
        if (isVisible() && !isMinimized())
            hide();
        else
            showFromBackground();
    });
    // A desktop session that ends asks every window to close: the program ends with it, the
    // way SIGTERM ends it, without asking whether to stay in the tray.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this] { m_quitting = true; });
    m_background = std::make_unique<BackgroundSettings>(paths.IniFile);
    m_closeDialog = new CloseToTrayDialog(this);
    m_modules = MakeModules(*m_state, *m_services);
    SkinsPage::ApplyStoredLook(m_state->paths.SkinsFolder, m_state->paths.IniFile);
    buildPages();

    QStringList failures;
    RunSequence(startupSteps(), failures);
    reportFailures(failures);
}

TMyDvorlin::~TMyDvorlin()
{
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMyDvorlin::idle);
    // The pages and dialogs go first: they keep pointers into the modules, the shared state
    // and the services, which go after them.
    m_services->withdraw<VideoStatusService>(*m_skinsPage);
    m_services->withdraw<WindowService>(*this);
    m_services->withdraw<TrayService>(*m_tray);
    // The tray's items open pages of the modules: it goes before them.
    delete m_tray;
    m_tray = nullptr;
    delete takeCentralWidget();
    qDeleteAll(findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
    m_modules.clear();
}

void TMyDvorlin::buildPages()
{
    m_topPages = new QTabWidget(this);
    m_topPages->setObjectName(QStringLiteral("TopPages"));
    setCentralWidget(m_topPages);

    const QStringList topCaptions = {QStringLiteral("Секретарь"), QStringLiteral("Связь"),
                                     QStringLiteral("Управление"), QStringLiteral("Медиа"),
                                     QStringLiteral("Дворлин")};
    for (int i = 0; i < topCaptions.size(); ++i) {
        m_subPages[i] = new QTabWidget(m_topPages);
        m_subPages[i]->setObjectName(QStringLiteral("SubPages%1").arg(i));
        m_topPages->addTab(m_subPages[i], topCaptions.at(i));
    }

    // Each page is made in the stack of its sub-page tabs, where it stays.
    PageHosts hosts;
    for (int i = 0; i < 5; ++i)
        hosts.hosts[i] =
            m_subPages[i]->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The skins page is the frame's own.
    m_skinsPage = new SkinsPage(m_state->paths.SkinsFolder, m_state->paths.IniFile, hosts(4));
    const QString program = QCoreApplication::applicationFilePath();
    m_skinsPage->showBackground(
        *m_background, AutostartEntry(program, AutostartEntry::InstalledEntryFor(program)));
    m_services->offer<VideoStatusService>(*m_skinsPage);
    QList<ModulePage> pages = {{4, 1, QStringLiteral("Скин`ы"), m_skinsPage}};
    for (const std::unique_ptr<Module>& module : m_modules)
        pages += module->createPages(this, hosts);
    std::stable_sort(pages.begin(), pages.end(), [](const ModulePage& a, const ModulePage& b) {
        return std::pair(a.top, a.position) < std::pair(b.top, b.position);
    });
    for (const ModulePage& page : std::as_const(pages))
        m_subPages[page.top]->addTab(page.page, page.caption);
}

QList<SequenceStep> TMyDvorlin::startupSteps()
{
    QList<SequenceStep> steps = {
        // 1. Paths are given; the main password is empty until the gate.
        {{1},
         [this](QStringList&) {
             m_state->MainPassword.clear();
             m_state->StartupFailed = false;
         }},
        {{2},
         [this](QStringList& failures) {
             passwordGate(failures);
         }},
        // 4. Settings: the skins first, then the remembered pages.
        {{4, 1},
         [this](QStringList&) {
             m_skinsPage->loadSettings();
         }},
        {{4, 2},
         [this](QStringList&) {
             readPageMemory();
             readWindowSize();
         }},
        {{7},
         [this](QStringList&) {
             m_state->paths.createStartupFolders();
         }},
        // 16. Idle processing: whenever the event queue has become empty.
        {{16},
         [this](QStringList&) {
             if (auto* dispatcher = QAbstractEventDispatcher::instance())
                 connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                         &TMyDvorlin::idle, Qt::UniqueConnection);
         }},
    };
    for (const std::unique_ptr<Module>& module : m_modules)
        steps += module->startupSteps();
    return steps;
}

QList<SequenceStep> TMyDvorlin::closingSteps()
{
    // 1. The settings file: the pages in front.
    QList<SequenceStep> steps = {{{1}, [this](QStringList& failures) {
                                      writePageMemory(failures);
                                  }}};
    for (const std::unique_ptr<Module>& module : m_modules)
        steps += module->closingSteps();
    return steps;
}

void TMyDvorlin::passwordGate(QStringList& failures)
{
    QString error;
    // A program started without its configuration table makes one (with no main password).
    if (!QFile::exists(m_state->paths.CfgTable) && !ConfigTable::EnsureExists(*m_state, &error))
        failures << error;

    // Read with no password, FMAINPWD of an enciphered table comes out as unreadable bytes,
    // and the prompt is shown; with no main password set it is empty and no prompt appears.
    QHash<QString, QString> values;
    if (!ConfigTable::Read(*m_state, QString(), {QStringLiteral("FMAINPWD")}, &values, &error)) {
        failures << error;
        return;
    }
    if (!IsBlank(values.value(QStringLiteral("FMAINPWD")))) {
        TInputPWD prompt;
        if (Prompter::current().execDialog(prompt) == QDialog::Accepted)
            m_state->MainPassword = TrimBlanks(prompt.text());
        else
            m_state->StartupFailed = true;
    }
    values.clear();
    if (!ConfigTable::Read(*m_state, m_state->MainPassword, {QStringLiteral("FMAINPWD")}, &values,
                           &error))
        failures << error;
    if (TrimBlanks(values.value(QStringLiteral("FMAINPWD"))) != m_state->MainPassword)
        m_state->StartupFailed = true;
}

void TMyDvorlin::readPageMemory()
{
    const IniFile ini(m_state->paths.IniFile);
    m_topPages->setCurrentIndex(ini.readInteger(kPagesSection, pageKey(0), 0));
    for (int i = 0; i < 5; ++i)
        m_subPages[i]->setCurrentIndex(ini.readInteger(kPagesSection, pageKey(i + 1), 0));
}

// Without a size of the user's, the window takes three quarters of the screen (never less
// than the pages need); a size kept from a larger screen is cut to this one. Centred.
void TMyDvorlin::readWindowSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const IniFile ini(m_state->paths.IniFile);
    QSize size(ini.readInteger(kWindowSection, QStringLiteral("WIDTH"), 0),
               ini.readInteger(kWindowSection, QStringLiteral("HEIGHT"), 0));
    if (size.width() <= 0 || size.height() <= 0)
        size = (room.size() * 3 / 4).expandedTo(kLeastSize);
    size = size.expandedTo(minimumSizeHint().boundedTo(kLeastSize)).boundedTo(room.size());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room));
    if (ini.readBool(kWindowSection, QStringLiteral("MAXIMIZED"), false))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMyDvorlin::writePageMemory(QStringList& failures)
{
    IniFile ini(m_state->paths.IniFile);
    QString error;
    bool ok = ini.writeInteger(kPagesSection, pageKey(0), m_topPages->currentIndex(), &error);
    for (int i = 0; ok && i < 5; ++i)
        ok = ini.writeInteger(kPagesSection, pageKey(i + 1), m_subPages[i]->currentIndex(), &error);
    // The size as the user left it; a maximized window keeps the size it goes back to.
    const QSize size = isMaximized() ? normalGeometry().size() : this->size();
    ok = ok && ini.writeInteger(kWindowSection, QStringLiteral("WIDTH"), size.width(), &error) &&
         ini.writeInteger(kWindowSection, QStringLiteral("HEIGHT"), size.height(), &error) &&
         ini.writeBool(kWindowSection, QStringLiteral("MAXIMIZED"), isMaximized(), &error);
    if (!ok)
        failures << QStringLiteral("Не записывается %1: %2").arg(m_state->paths.IniFile, error);
}

void TMyDvorlin::idle()
{
    // Work the window need not wait for comes once it is up, queued behind what is on the way.
    if (!m_ready && m_shown && !m_state->StartupFailed) {
        m_ready = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (const std::unique_ptr<Module>& module : m_modules)
                    module->windowReady();
            },
            Qt::QueuedConnection);
    }
    const int top = m_topPages->currentIndex();
    if (top < 0)
        return;
    if (auto* page = qobject_cast<PageFrame*>(m_subPages[top]->currentWidget()))
        page->refreshStatus();
}

void TMyDvorlin::ShowPage(QWidget* page)
{
    // The page's sub-page tab, then its top page: the page may sit inside another widget of
    // its tab.
    for (int top = 0; page && top < 5; ++top) {
        for (int sub = 0; sub < m_subPages[top]->count(); ++sub) {
            QWidget* tab = m_subPages[top]->widget(sub);
            if (tab == page || tab->isAncestorOf(page)) {
                m_topPages->setCurrentIndex(top);
                m_subPages[top]->setCurrentIndex(sub);
                top = 5;
                break;
            }
        }
    }
    showFromBackground();
}

void TMyDvorlin::showFromBackground()
{
    if (m_closed)
        return;
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TMyDvorlin::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    comeUp();
    startTray(false);
}

void TMyDvorlin::comeUp()
{
    // A failed password gate closes the window as soon as it comes up.
    if (m_state->StartupFailed) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (!m_shown) {
        m_shown = true;
        for (const std::unique_ptr<Module>& module : m_modules)
            module->windowShown();
    }
}

void TMyDvorlin::startTray(bool atLogin, int patienceMs)
{
    if (m_trayStarted || m_state->StartupFailed)
        return;
    m_trayStarted = true;
    m_tray->start(atLogin, patienceMs);
}

void TMyDvorlin::startInBackground(int patienceMs)
{
    // Without a tray to live in, the window comes up minimized: the program is never out of
    // the user's reach.
    connect(m_tray, &TrayIcon::decided, this, [this](bool present) {
        if (!present && !m_closed)
            showMinimized();
    });
    comeUp();
    startTray(true, patienceMs);
}

void TMyDvorlin::quit()
{
    m_quitting = true;
    close();
}

std::optional<bool> TMyDvorlin::closeToTray()
{
    if (m_quitting || m_state->StartupFailed || !m_tray->present() ||
        !m_services->get<AnsweringService>().AnsweringOn())
        return false;
    CloseChoice choice = m_background->closeChoice();
    if (choice == CloseChoice::Ask) {
        m_closeDialog->reset();
        if (Prompter::current().execDialog(*m_closeDialog) != QDialog::Accepted ||
            m_closeDialog->choice() == CloseChoice::Ask)
            return std::nullopt;
        choice = m_closeDialog->choice();
        if (m_closeDialog->dontAskAgain()) {
            m_background->setCloseChoice(choice);
            QString error;
            if (!m_background->save(&error))
                reportFailures({error});
        }
    }
    return choice == CloseChoice::Tray;
}

void TMyDvorlin::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_state->StartupFailed)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMyDvorlin::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // While the machine answers, the window may go to the tray and the program go on.
    const std::optional<bool> toTray = closeToTray();
    if (!toTray || *toTray) {
        event->ignore();
        if (toTray) {
            hide();
            if (!m_toldAboutTray) {
                m_toldAboutTray = true;
                m_tray->showMessage(QStringLiteral("MyDvorlin"),
                                    QStringLiteral("Программа работает в трее и отвечает на "
                                                   "звонки. Выход — в меню значка."));
            }
        }
        return;
    }
    event->accept();
    m_closed = true;
    // The program ends once the window has closed (the close below has run its steps).
    QMetaObject::invokeMethod(this, &TMyDvorlin::closed, Qt::QueuedConnection);
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMyDvorlin::idle);
    // After a failed password gate nothing is saved; the modules release what they hold when
    // they go.
    if (m_state->StartupFailed)
        return;
    QStringList failures;
    RunSequence(closingSteps(), failures);
    reportFailures(failures);
}

void TMyDvorlin::reportFailures(const QStringList& failures)
{
    if (!failures.isEmpty())
        Prompter::current().inform(failures.join(u'\n'), QStringLiteral("MyDvorlin"),
                                   PromptIcon::Error, this);
}
