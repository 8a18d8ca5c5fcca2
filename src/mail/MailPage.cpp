// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailPage.h"

#include "mail/engine/MailHtml.h"
#include "ui/PageStatusBar.h"
#include "ui/ToolButtons.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("E-Mail");
const QString kNotConnected = QStringLiteral("Not connected");

// How often the listing shows its progress: more often than the eye follows is wasted work.
constexpr int kProgressIntervalMs = 40;

// The HTML view shows the message and fetches nothing: no pictures or styles from the network
// or from files on this computer. A link is opened by the desktop's browser when clicked.
class MailBrowser : public QTextBrowser {
public:
    explicit MailBrowser(QWidget* parent)
        : QTextBrowser(parent)
    {
        setOpenLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
            const QString scheme = url.scheme().toLower();
            if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
                QDesktopServices::openUrl(url);
        });
    }
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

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

    m_model = new MailHeaderModel(this);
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
        if (m_connected)
            openMessage();
    });

    m_views = new QStackedWidget(this);
    m_browser = new MailBrowser(m_views);
    m_browser->setObjectName(QStringLiteral("BrowserMail"));
    m_memo = new QPlainTextEdit(m_views);
    m_memo->setObjectName(QStringLiteral("MemoMail1"));
    m_memo->setReadOnly(true);
    m_views->addWidget(m_browser);
    m_views->addWidget(m_memo);

    m_attachmentPanel = new QWidget(this);
    m_attachmentPanel->setObjectName(QStringLiteral("pnlAttachments"));
    auto* panelLayout = new QVBoxLayout(m_attachmentPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_parts = new QTreeWidget(m_attachmentPanel);
    m_parts->setObjectName(QStringLiteral("lvMessageParts"));
    m_parts->setRootIsDecorated(false);
    m_parts->setHeaderLabels({QStringLiteral("Вложения")});
    auto* save = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")),
                                 QStringLiteral("Save Attachment"), m_attachmentPanel);
    save->setObjectName(QStringLiteral("btnSaveAttachment"));
    save->setToolTip(QStringLiteral("Save selected attachment as a file"));
    panelLayout->addWidget(m_parts);
    panelLayout->addWidget(save);
    m_attachmentPanel->hide();
    connect(save, &QPushButton::clicked, this, &MailPage::saveAttachment);
    connect(m_parts, &QTreeWidget::itemClicked, this, &MailPage::saveAttachment);

    m_attachmentPanel->setFixedWidth(220);
    auto* message = new QWidget(this);
    auto* messageLayout = new QHBoxLayout(message);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->addWidget(m_views, 1);
    messageLayout->addWidget(m_attachmentPanel);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_headers);
    split->addWidget(message);
    content()->addWidget(split);
    setStatus(kNotConnected);
}

MailPage::~MailPage()
{
    // Closed with a command under way: its answers go with the session, and the pointer is the
    // window's own again.
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

void MailPage::setStatus(const QString& text)
{
    statusBar()->setPanel(2, text);
    statusBar()->repaint();
}

QString MailPage::status() const
{
    return statusBar()->panel(2);
}

void MailPage::showError(const QString& text)
{
    Prompter::current().inform(text, kCaption, PromptIcon::Error, this);
}

void MailPage::setConnected(bool connected)
{
    m_connected = connected;
    updateActions();
}

void MailPage::updateActions()
{
    m_connect->setEnabled(!m_connected && !m_busy);
    m_stop->setEnabled(m_busy);
    for (QAction* action : {m_disconnect, m_open, m_mark, m_purge, m_reply})
        action->setEnabled(m_connected && !m_busy);
}

void MailPage::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The pointer with an hourglass: the window is working and still takes input.
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    updateActions();
    if (!busy)
        emit commandEnded();
}

void MailPage::refreshStatus()
{
    const QModelIndex current = m_headers->currentIndex();
    statusBar()->setPanel(0, current.isValid() ? QString::number(current.row() + 1) : QString());
    statusBar()->setPanel(1, QString::number(m_model->rowCount()));
}

void MailPage::abortConnection()
{
    m_stopMarking = true;
    m_session.abort();
}

void MailPage::stopCommand()
{
    if (!m_busy)
        return;
    if (m_marking)
        m_stopMarking = true;
    else
        m_session.stop();
}

void MailPage::reportFailure()
{
    // What the server said is shown; a connection the user stopped needs no box.
    const bool stopped = m_session.stopped();
    if (stopped)
        setStatus(QStringLiteral("Прервано"));
    else
        showError(m_session.errorString());
    if (!m_session.isOpen()) {
        setConnected(false);
        if (!stopped)
            setStatus(kNotConnected);
    }
}

void MailPage::connectToServer()
{
    if (m_busy)
        return;
    setBusy(true);
    startConnecting();
}

void MailPage::startConnecting()
{
    setStatus(QStringLiteral("Connecting...."));
    m_model->clear();
    const MailAccount account = m_account ? m_account() : MailAccount();
    const MailboxAddress address{account.hostIn,     account.portIn,
                                 account.securityIn, account.userIn,
                                 account.passwordIn, qint64(account.longestMessageMb) << 20};
    m_session.open(address, [this](bool ok) { connected(ok); });
}

void MailPage::connected(bool ok)
{
    if (!ok) {
        setStatus(kNotConnected);
        reportFailure();
        setBusy(false);
        return;
    }
    setConnected(true);
    setStatus(QStringLiteral("Connected"));
    m_session.count([this](int count) { counted(count); });
}

void MailPage::counted(int count)
{
    if (count < 0) {
        reportFailure();
        if (!m_connected) {
            setBusy(false);
            return;
        }
    }
    m_session.size([this, count](qint64 size) {
        if (m_session.stopped()) {
            reportFailure();
            setBusy(false);
            return;
        }
        setStatus(
            QStringLiteral("Mail takes up %1K on the server").arg(size < 0 ? 0 : size / 1024));
        if (count <= 0) {
            setStatus(QStringLiteral("No messages on server"));
            setBusy(false);
            return;
        }
        loadHeaders(count);
    });
}

void MailPage::loadHeaders(int count)
{
    const QString remembered = status();
    m_model->clear();
    QProgressBar* gauge = statusBar()->gauge();
    gauge->setRange(0, count);
    gauge->setValue(0);
    gauge->show();
    // Rows and progress come in batches: the window repaints a few dozen times a second
    // instead of once per message, and stays free to scroll and take commands meanwhile.
    m_session.list(
        count,
        [this, gauge](const QList<ListedMessage>& messages) {
            m_model->append(messages);
            gauge->setValue(m_model->rowCount());
        },
        [this](int next, int all) {
            setStatus(QStringLiteral("Messsage %1 of %2").arg(next).arg(all));
        },
        [this, gauge, remembered](bool listed) {
            gauge->hide();
            if (listed)
                setStatus(remembered);
            else
                reportFailure();
            setBusy(false);
        },
        kProgressIntervalMs);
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
    const QString text = m_memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void MailPage::showText(const QStringList& lines)
{
    const QString text = lines.join(u'\n');
    m_memo->setPlainText(text);
    // The text goes into the HTML view as it is, so plain text reads with HTML rules there; only
    // tables nested too deep to lay out in time are shown as their text.
    m_browser->setHtml(ShownHtml(text));
}

void MailPage::openMessage()
{
    const int row = selectedHeader();
    if (row < 0 || !m_connected || m_busy)
        return;
    const QString remembered = status();
    setBusy(true);
    m_message.clear();
    m_memo->clear();
    m_browser->clear();
    m_parts->clear();
    m_attachmentPanel->hide();
    setStatus(QStringLiteral("Retrieving message \"%1\"").arg(m_model->text(row, ColUidl)));
    m_session.fetch(row + 1, [this, remembered](bool ok, const QList<MailPart>& parts) {
        fetched(ok, parts, remembered);
    });
}

void MailPage::fetched(bool ok, const QList<MailPart>& parts, const QString& remembered)
{
    if (!ok) {
        setStatus(remembered);
        reportFailure();
        setBusy(false);
        return;
    }
    m_message = parts;
    setStatus(QStringLiteral("Decoding attachments (%1)").arg(m_message.size()));
    for (const MailPart& part : std::as_const(m_message)) {
        if (part.attachment) {
            m_attachmentPanel->show();
            auto* item = new QTreeWidgetItem({SafeAttachmentName(part.fileName)});
            item->setIcon(0, QIcon::fromTheme(QStringLiteral("mail-attachment")));
            item->setToolTip(0, part.contentType);
            m_parts->addTopLevelItem(item);
        } else {
            // With several text parts the last one is what both views show.
            showText(part.lines);
        }
    }
    setStatus(remembered);
    setBusy(false);
}

void MailPage::markForDeletion()
{
    if (!m_connected || m_busy)
        return;
    QList<int> rows;
    for (const QModelIndex& index : m_headers->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    setBusy(true);
    m_marking = true;
    m_stopMarking = false;
    QProgressBar* gauge = statusBar()->gauge();
    gauge->setRange(0, int(rows.size()));
    gauge->setValue(0);
    gauge->show();
    markNext(rows, 0);
}

void MailPage::markNext(const QList<int>& rows, int done)
{
    if (done >= rows.size() || m_stopMarking) {
        m_marking = false;
        statusBar()->gauge()->hide();
        setBusy(false);
        return;
    }
    statusBar()->gauge()->setValue(done + 1);
    const int row = rows.at(done);
    m_session.markForDeletion(row + 1, [this, rows, done, row](bool ok) {
        if (!ok) {
            m_marking = false;
            statusBar()->gauge()->hide();
            reportFailure();
            setBusy(false);
            return;
        }
        m_model->setIcon(row, MarkedForDeletion);
        markNext(rows, done + 1);
    });
}

void MailPage::purge()
{
    if (!m_connected || m_busy)
        return;
    setBusy(true);
    m_session.endDeletingMarked([this] {
        setConnected(false);
        if (m_session.stopped()) {
            setStatus(QStringLiteral("Прервано"));
            setBusy(false);
            return;
        }
        startConnecting();
    });
}

void MailPage::disconnectFromServer()
{
    if (!m_connected || m_busy)
        return;
    setBusy(true);
    m_session.endKeepingAll([this](bool reset) {
        setConnected(false);
        if (m_session.stopped())
            setStatus(QStringLiteral("Прервано"));
        // A refused reset stays in view: the marks may not have been forgotten.
        else if (!reset)
            setStatus(QStringLiteral("Your POP server doesn't have Reset feature"));
        else
            setStatus(kNotConnected);
        setBusy(false);
    });
}

void MailPage::saveAttachment()
{
    QTreeWidgetItem* row = m_parts->currentItem();
    if (!row)
        return;
    const int index = m_parts->indexOfTopLevelItem(row);
    QList<const MailPart*> attachments;
    for (const MailPart& part : std::as_const(m_message))
        if (part.attachment)
            attachments << &part;
    if (index < 0 || index >= attachments.size()) {
        Prompter::current().inform(QStringLiteral("Unknown index"), kCaption,
                                   PromptIcon::Information, this);
        return;
    }
    const MailPart& part = *attachments.at(index);
    FileRequest request;
    request.caption = QStringLiteral("Сохранить вложение");
    request.path = SafeAttachmentName(part.fileName);
    request.owner = this;
    const QString path = Prompter::current().saveFile(request);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(part.content) != part.content.size() ||
        !file.commit())
        showError(QStringLiteral("Не удалось записать «%1»: %2").arg(path, file.errorString()));
}

void MailPage::setHtmlView(bool html)
{
    m_html->setChecked(html);
    m_text->setChecked(!html);
    m_views->setCurrentWidget(html ? static_cast<QWidget*>(m_browser) : m_memo);
}
