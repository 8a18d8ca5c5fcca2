// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailPage.h"

#include "ui/PageStatusBar.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

MailPage::MailPage(QWidget* parent)
    : PageFrame(QStringLiteral("MailPage"), parent)
{
    addStatusBar(QStringLiteral("StatusBarEmail"),
                 PageStatusBar::CentredNumbers | PageStatusBar::WithGauge);
    m_connect = AddToolAction(toolBar(), "MailConnectAction", "network-connect",
                              QStringLiteral("Подключиться"),
                              QStringLiteral("Подключиться к почтовому серверу"));
    m_disconnect = AddToolAction(toolBar(), "MailDisconnectAction", "network-disconnect",
                                 QStringLiteral("Отключиться"),
                                 QStringLiteral("Отключиться от почтового сервера"), false);
    m_open = AddToolAction(toolBar(), "MailOpenAction", "mail-receive", QStringLiteral("Получить"),
                           QStringLiteral("Получить письмо с почтового сервера"), false);
    m_mark =
        AddToolAction(toolBar(), "MailMarkAction", "mail-mark-junk", QStringLiteral("Пометить"),
                      QStringLiteral("Пометить письмо к удалению с почтового сервера"), false);
    m_purge = AddToolAction(toolBar(), "MailPurgeAction", "edit-delete", QStringLiteral("Удалить"),
                            QStringLiteral("Удалить письмо с почтового сервера"), false);
    m_new = AddToolAction(toolBar(), "MailNewAction", "mail-message-new", QStringLiteral("Создать"),
                          QStringLiteral("Создать письмо"));
    m_reply =
        AddToolAction(toolBar(), "MailReplyAction", "mail-reply-sender", QStringLiteral("Ответить"),
                      QStringLiteral("Ответить на письмо"), false);
    m_stop = AddToolAction(toolBar(), "MailStopAction", "process-stop", QStringLiteral("Прервать"),
                           QStringLiteral("Прервать обмен с почтовым сервером"), false);
    connect(m_stop, &QAction::triggered, this, &MailPage::stopCommand);
    connect(m_connect, &QAction::triggered, this, &MailPage::connectToServer);
    connect(m_disconnect, &QAction::triggered, this, &MailPage::disconnectFromServer);
    connect(m_open, &QAction::triggered, this, &MailPage::openMessage);
    connect(m_mark, &QAction::triggered, this, &MailPage::markForDeletion);
    connect(m_purge, &QAction::triggered, this, &MailPage::purge);

    auto* format = new QToolButton(toolBar());
    format->setObjectName(QStringLiteral("MailFormatButton"));
    format->setIcon(QIcon::fromTheme(QStringLiteral("view-list-text")));
    format->setToolTip(QStringLiteral("Формат письма"));
    format->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(format);
    auto* group = new QActionGroup(menu);
    m_html = menu->addAction(QStringLiteral("HTML"));
    m_text = menu->addAction(QStringLiteral("TXT"));
    for (QAction* item : {m_html, m_text}) {
        item->setCheckable(true);
        group->addAction(item);
    }
    m_html->setChecked(true);
    connect(m_html, &QAction::triggered, this, [this] { setHtmlView(true); });
    connect(m_text, &QAction::triggered, this, [this] { setHtmlView(false); });
    format->setMenu(menu);
    toolBar()->addWidget(format);
    m_settings = addSettingsButton(QStringLiteral("ToolButtonTuneEmail"),
                                   QStringLiteral("Настройка E-Mail"));

    m_model = &m_reader.headers();
    m_headers = new QTreeView(this);
    m_headers->setObjectName(QStringLiteral("lvHeaders"));
    m_headers->setModel(m_model);
    m_headers->setRootIsDecorated(false);
    m_headers->setItemsExpandable(false);
    m_headers->setUniformRowHeights(true);
    m_headers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_headers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_headers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_headers->header()->resizeSection(ColSubject, 260);
    m_headers->header()->resizeSection(ColFrom, 200);
    connect(m_headers, &QTreeView::doubleClicked, this, [this] {
        if (isConnected())
            openMessage();
    });

    m_view = new MailMessageView(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_headers);
    split->addWidget(m_view);
    content()->addWidget(split);

    connect(&m_reader, &MailReader::statusChanged, this, &MailPage::showStatus);
    connect(&m_reader, &MailReader::connectedChanged, this, &MailPage::updateActions);
    connect(&m_reader, &MailReader::busyChanged, this, &MailPage::busyChanged);
    connect(&m_reader, &MailReader::commandEnded, this, &MailPage::commandEnded);
    connect(&m_reader, &MailReader::failed, this, [this](const QString& reason) {
        Prompter::current().inform(reason, QStringLiteral("E-Mail"), PromptIcon::Error, this);
    });
    connect(&m_reader, &MailReader::progressStarted, this, [this](int total) {
        QProgressBar* gauge = statusBar()->gauge();
        gauge->setRange(0, total);
        gauge->setValue(0);
        gauge->show();
    });
    connect(&m_reader, &MailReader::progressMade, this,
            [this](int done) { statusBar()->gauge()->setValue(done); });
    connect(&m_reader, &MailReader::progressEnded, this, [this] { statusBar()->gauge()->hide(); });
    connect(&m_reader, &MailReader::messageCleared, m_view, &MailMessageView::clear);
    connect(&m_reader, &MailReader::messageFetched, m_view, &MailMessageView::showMessage);
    showStatus(m_reader.status());
}

MailPage::~MailPage()
{
    // Closed with a command under way: its answers go with the reader, and the pointer is the
    // window's own again.
    if (isBusy())
        QApplication::restoreOverrideCursor();
}

void MailPage::setAccount(std::function<MailAccount()> account)
{
    m_reader.setAddress([account = std::move(account)] {
        const MailAccount in = account ? account() : MailAccount();
        return MailboxAddress{in.hostIn, in.portIn,     in.securityIn,
                              in.userIn, in.passwordIn, qint64(in.longestMessageMb) << 20};
    });
}

void MailPage::showStatus(const QString& text)
{
    statusBar()->setPanel(2, text);
    statusBar()->repaint();
}

void MailPage::updateActions()
{
    const bool connected = isConnected();
    const bool busy = isBusy();
    m_connect->setEnabled(!connected && !busy);
    m_stop->setEnabled(busy);
    for (QAction* action : {m_disconnect, m_open, m_mark, m_purge, m_reply})
        action->setEnabled(connected && !busy);
}

void MailPage::busyChanged(bool busy)
{
    // The pointer with an hourglass: the window is working and still takes input.
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    updateActions();
}

void MailPage::refreshStatus()
{
    const QModelIndex current = m_headers->currentIndex();
    statusBar()->setPanel(0, current.isValid() ? QString::number(current.row() + 1) : QString());
    statusBar()->setPanel(1, QString::number(m_model->rowCount()));
}

void MailPage::connectToServer()
{
    m_reader.connectToServer();
}

void MailPage::disconnectFromServer()
{
    m_reader.disconnectFromServer();
}

void MailPage::purge()
{
    m_reader.purge();
}

void MailPage::abortConnection()
{
    m_reader.abortConnection();
}

void MailPage::stopCommand()
{
    m_reader.stopCommand();
}

int MailPage::selectedHeader() const
{
    const QItemSelectionModel* selection = m_headers->selectionModel();
    const QModelIndex current = m_headers->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), {}))
        return current.row();
    int first = -1;
    for (const QModelIndex& index : selection->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

QStringList MailPage::shownTextLines() const
{
    return m_view->shownTextLines();
}

void MailPage::openMessage()
{
    m_reader.openMessage(selectedHeader());
}

void MailPage::markForDeletion()
{
    QList<int> rows;
    for (const QModelIndex& index : m_headers->selectionModel()->selectedRows())
        rows << index.row();
    m_reader.markForDeletion(rows);
}

void MailPage::saveAttachment()
{
    m_view->saveAttachment();
}

void MailPage::setHtmlView(bool html)
{
    m_html->setChecked(html);
    m_text->setChecked(!html);
    m_view->setHtmlView(html);
}
