// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TMyDvorlin.h"

#include "companion/DialoguePage.h"
#include "companion/OwnerPage.h"
#include "companion/TTune_Event.h"
#include "fax/FaxPage.h"
#include "homecontrol/CameraPage.h"
#include "homecontrol/PadPage.h"
#include "ipcall/VoipPage.h"
#include "mail/MailPage.h"
#include "media/PlayerPage.h"
#include "media/RadioPage.h"
#include "messenger/IcqPage.h"
#include "organizer/ContactsPage.h"
#include "organizer/DiaryPage.h"
#include "organizer/NotebookPage.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickListDialog.h"
#include "organizer/Reminders.h"
#include "organizer/TFindDialog.h"
#include "organizer/TasksPage.h"
#include "platform/audio/WarningSound.h"
#include "platform/clock/Clock.h"
#include "platform/files/FileUtil.h"
#include "platform/ini/IniFile.h"
#include "platform/prompts/Prompter.h"
#include "platform/speech/SpeechOutput.h"
#include "platform/text/TextCodec.h"
#include "shell/SkinsPage.h"
#include "shell/TInputPWD.h"
#include "shell/core/ConfigTable.h"
#include "telephony/PhonePage.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kPagesSection = QStringLiteral("PAGES");

QString pageKey(int index)
{
    return QStringLiteral("PAGE%1").arg(index);
}

} // namespace

TMyDvorlin::TMyDvorlin(const DataPaths& paths, const QString& secretKeyFile, QWidget* parent)
    : QMainWindow(parent)
    , m_state(paths, secretKeyFile)
{
    setObjectName(QStringLiteral("TMyDvorlin"));
    setWindowTitle(QStringLiteral("MyDvorlin"));
    resize(800, 620);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    buildPages();
    // Reminders are looked at every ten seconds, so each is announced within its minute.
    m_reminderTimer = new QTimer(this);
    m_reminderTimer->setInterval(10000);
    connect(m_reminderTimer, &QTimer::timeout, this, &TMyDvorlin::reminderTick);
    m_state.PlayWarningSound = &PlayWarningSound;
    m_speech = std::make_unique<SpeechOutput>();
    startUp();
}

void TMyDvorlin::reminderTick()
{
    AnnounceDueReminders(m_state);
}

TMyDvorlin::~TMyDvorlin() = default;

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

    m_diaryPage = new DiaryPage;
    m_tasksPage = new TasksPage;
    m_contactsPage = new ContactsPage;
    m_subPages[0]->addTab(m_diaryPage, QStringLiteral("Ежедневник"));
    m_subPages[0]->addTab(m_tasksPage, QStringLiteral("Задачи"));
    m_subPages[0]->addTab(m_contactsPage, QStringLiteral("Контакты"));
    m_notebookPage = new NotebookPage;
    m_subPages[0]->addTab(m_notebookPage, QStringLiteral("Блокнот"));
    // One find dialog serves the three lists; it searches the one in front.
    m_findDialog = new TFindDialog(this);
    for (ListPage* list : {static_cast<ListPage*>(m_diaryPage), static_cast<ListPage*>(m_tasksPage),
                           static_cast<ListPage*>(m_contactsPage)})
        list->setFindDialog(m_findDialog);
    connect(m_findDialog, &TFindDialog::findRequested, this, [this] {
        if (m_topPages->currentIndex() != 0)
            return;
        if (auto* list = qobject_cast<ListPage*>(m_subPages[0]->currentWidget()))
            list->findNext();
    });

    m_subPages[1]->addTab(new PhonePage, QStringLiteral("Телефон"));
    m_subPages[1]->addTab(new FaxPage, QStringLiteral("Факс"));
    m_subPages[1]->addTab(new MailPage, QStringLiteral("E-Mail"));
    m_subPages[1]->addTab(new VoipPage, QStringLiteral("VoIP"));
    m_subPages[1]->addTab(new IcqPage, QStringLiteral("ICQ"));

    m_padPage = new PadPage;
    m_subPages[2]->addTab(m_padPage, QStringLiteral("Пульт"));
    m_state.TogglePad = [this](int n) {
        return m_padPage->TogglePad(n);
    };
    m_subPages[2]->addTab(new CameraPage, QStringLiteral("Web-камера"));

    m_subPages[3]->addTab(new PlayerPage, QStringLiteral("Плайер"));
    m_subPages[3]->addTab(new RadioPage, QStringLiteral("Радио"));

    m_skinsPage = new SkinsPage(m_state.paths.SkinsFolder, m_state.paths.IniFile);
    m_ownerPage = new OwnerPage;
    m_subPages[4]->addTab(m_ownerPage, QStringLiteral("Имя"));
    // While the tables are re-enciphered the lists are out of reach; afterwards they are opened
    // again under the new password.
    connect(m_ownerPage, &OwnerPage::rekeyStarted, this,
            [this] { m_subPages[0]->setEnabled(false); });
    connect(m_ownerPage, &OwnerPage::rekeyFinished, this, [this](bool changed) {
        if (changed) {
            QString error;
            if (!OpenOrganizerTables(m_state, &error))
                reportFailures({error});
            m_tasksPage->attach(m_state);
            m_diaryPage->attach(m_state, m_tasksPage->picker());
            m_contactsPage->attach(m_state);
        }
        m_subPages[0]->setEnabled(true);
    });
    m_subPages[4]->addTab(m_skinsPage, QStringLiteral("Скин`ы"));
    m_dialoguePage = new DialoguePage;
    m_subPages[4]->addTab(m_dialoguePage, QStringLiteral("Диалог"));
}

void TMyDvorlin::startUp()
{
    QStringList failures;
    QString error;

    // 1. Paths are given; the main password is empty until the gate.
    m_state.MainPassword.clear();
    m_state.StartupFailed = false;

    // 2. The password gate.
    passwordGate();

    // 3. Random numbers come from the system's generator, seeded anew for every run. The
    // reminder timer starts, the diary shows today, and the reminder list starts empty.
    m_reminderTimer->start();
    m_state.DiaryDay = Clock::current().today();
    m_state.ReminderList.clear();
    // The notification settings choose the voice for the run; reminders and the companion
    // speak through it.
    m_tuneEvent = new TTune_Event(m_state, *m_speech, this);
    m_state.SpeechAvailable = [this] {
        return m_tuneEvent->speechAvailable();
    };
    m_state.Speak = [this](const QString& text) {
        m_speech->Speak(text);
    };
    m_diaryPage->settingsButton()->setEnabled(true);
    connect(m_diaryPage->settingsButton(), &QToolButton::clicked, this,
            [this] { Prompter::current().execDialog(*m_tuneEvent); });

    // 4. Settings: skins, the owner's data and passwords, the notebook file, the pad labels,
    // then the remembered pages.
    m_skinsPage->loadSettings();
    m_ownerPage->attach(m_state);
    m_notebookPage->attach(m_state.paths.IniFile, m_state.paths.NotebookFile);
    m_padPage->attach(m_state.paths.IniFile);
    readPageMemory();

    // 6. The configuration once more: the phone password, the list filters and the mail account.
    if (!ConfigTable::ReadListFilters(m_state, m_state.MainPassword, &error))
        failures << error;

    // 7. The folders.
    m_state.paths.createStartupFolders();

    // 10. The organizer tables.
    if (!OpenOrganizerTables(m_state, &error))
        failures << error;

    // 11. The lists: the diary on its day, the tasks, the contacts with their alphabet tabs.
    m_tasksPage->attach(m_state);
    m_diaryPage->attach(m_state, m_tasksPage->picker());
    m_contactsPage->attach(m_state);

    // 12. The companion's word tables.
    if (!m_dialoguePage->attach(m_state, &error))
        failures << error;

    // 16. Idle processing: whenever the event queue has become empty.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMyDvorlin::idle);

    reportFailures(failures);
}

void TMyDvorlin::passwordGate()
{
    QStringList failures;
    QString error;
    // A program started without its configuration table makes one (with no main password).
    if (!QFile::exists(m_state.paths.CfgTable) && !ConfigTable::EnsureExists(m_state, &error))
        failures << error;
    if (!QFile::exists(m_state.paths.MailCfgTable) && !ConfigTable::EnsureExists(m_state, &error))
        failures << error;

    // Read with no password, FMAINPWD of an enciphered table comes out as unreadable bytes,
    // and the prompt is shown; with no main password set it is empty and no prompt appears.
    QHash<QString, QString> values;
    if (!ConfigTable::Read(m_state, QString(), {QStringLiteral("FMAINPWD")}, &values, &error)) {
        failures << error;
        reportFailures(failures);
        return;
    }
    if (!IsBlank(values.value(QStringLiteral("FMAINPWD")))) {
        TInputPWD prompt;
        if (Prompter::current().execDialog(prompt) == QDialog::Accepted)
            m_state.MainPassword = TrimBlanks(prompt.text());
        else
            m_state.StartupFailed = true;
    }
    values.clear();
    if (!ConfigTable::Read(m_state, m_state.MainPassword, {QStringLiteral("FMAINPWD")}, &values,
                           &error) ||
        !ConfigTable::ReadListFilters(m_state, m_state.MainPassword, &error))
        failures << error;
    if (TrimBlanks(values.value(QStringLiteral("FMAINPWD"))) != m_state.MainPassword)
        m_state.StartupFailed = true;
    reportFailures(failures);
}

void TMyDvorlin::readPageMemory()
{
    const IniFile ini(m_state.paths.IniFile);
    m_topPages->setCurrentIndex(ini.readInteger(kPagesSection, pageKey(0), 0));
    for (int i = 0; i < 5; ++i)
        m_subPages[i]->setCurrentIndex(ini.readInteger(kPagesSection, pageKey(i + 1), 0));
}

void TMyDvorlin::writePageMemory(QStringList* failures)
{
    IniFile ini(m_state.paths.IniFile);
    QString error;
    bool ok = ini.writeInteger(kPagesSection, pageKey(0), m_topPages->currentIndex(), &error);
    for (int i = 0; ok && i < 5; ++i)
        ok = ini.writeInteger(kPagesSection, pageKey(i + 1), m_subPages[i]->currentIndex(), &error);
    if (!ok)
        *failures << QStringLiteral("Cannot write %1: %2").arg(m_state.paths.IniFile, error);
}

void TMyDvorlin::idle()
{
    if (m_topPages->currentIndex() != 0)
        return;
    QWidget* front = m_subPages[0]->currentWidget();
    PageStatusBar* bar = nullptr;
    dbf::DbfTable* table = nullptr;
    if (front == m_diaryPage) {
        bar = m_diaryPage->statusBar();
        table = &m_state.TableEvent;
    } else if (front == m_tasksPage) {
        bar = m_tasksPage->statusBar();
        table = &m_state.TableTask;
    } else if (front == m_contactsPage) {
        bar = m_contactsPage->statusBar();
        table = &m_state.TableCntc;
    } else {
        return;
    }
    if (!table->isOpen())
        return;
    bar->setPanel(0, QString::number(table->recNo()));
    bar->setPanel(1, QString::number(table->recordCount()));
    QString title;
    if (table->recNo() != 0) {
        if (table == &m_state.TableCntc)
            title = table->asString(QStringLiteral("NAME")) + u' ' +
                    table->asString(QStringLiteral("SURNAME"));
        else
            title = table->asString(QStringLiteral("TEMA"));
    }
    bar->setPanel(2, title);
}

void TMyDvorlin::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A failed password gate closes the window as soon as it comes up.
    if (m_state.StartupFailed)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMyDvorlin::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_state.StartupFailed)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMyDvorlin::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMyDvorlin::idle);
    // After a failed password gate nothing is saved.
    if (m_state.StartupFailed) {
        dbf::CloseTable(m_state.TableEvent);
        dbf::CloseTable(m_state.TableTask);
        dbf::CloseTable(m_state.TableCntc);
        return;
    }

    // Each step runs even when one before it failed; the failures are reported together.
    QStringList failures;
    QString error;
    // 1. The settings file. (The phone number joins as its page arrives.)
    writePageMemory(&failures);
    // 2. The notebook: pending changes saved, its file name remembered.
    m_notebookPage->closeDocument(&failures);
    // 3. The organizer tables.
    dbf::CloseTable(m_state.TableEvent);
    dbf::CloseTable(m_state.TableTask);
    dbf::CloseTable(m_state.TableCntc);
    // 4. The list filters into the configuration table.
    if (!ConfigTable::WriteListFilters(m_state, &error))
        failures << error;
    // 5. The temporary sort indexes.
    for (const QString& index :
         {m_state.paths.TaskIndex, m_state.paths.EventIndex, m_state.paths.ContactIndex})
        QFile::remove(index);
    // 6. and 7. (The line, the faxes and the dialogue tables are released here as they arrive.)
    reportFailures(failures);
}

void TMyDvorlin::reportFailures(const QStringList& failures)
{
    if (!failures.isEmpty())
        Prompter::current().inform(failures.join(u'\n'), QStringLiteral("MyDvorlin"),
                                   PromptIcon::Error, this);
}
