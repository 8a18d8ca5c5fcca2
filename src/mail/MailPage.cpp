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
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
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
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("E-Mail");
const QString kNotConnected = QStringLiteral("Not connected");

void SetHeaderIcon(QTreeWidgetItem* row, HeaderIcon icon)
{
    // Looked up once: a theme lookup per row would cost more than the row.
    static const QIcon onServer = QIcon::fromTheme(QStringLiteral("mail-unread"));
    static const QIcon marked = QIcon::fromTheme(QStringLiteral("edit-delete"));
    row->setIcon(ColSubject, icon == OnServer ? onServer : marked);
    row->setData(ColSubject, HeaderIconRole, int(icon));
}

// How often a long loop shows its progress: more often than the eye follows is wasted work.
constexpr int kProgressIntervalMs = 40;
constexpr int kInputIntervalMs = 10;

// The locale's long time format without its time zone.
QString TimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(u't');
    return format.trimmed();
}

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

QStringList HeaderRowTexts(const MailHeaders& headers, qint64 size)
{
    QStringList texts(MailColumnCount);
    texts[ColSubject] = headers.subject;
    texts[ColFrom] = headers.from;
    texts[ColSize] = QString::number(size);
    if (headers.date.isValid()) {
        // Formats are looked up once per locale, not once per row.
        static QLocale locale;
        static QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
        static QString timeFormat = TimeFormat(locale);
        if (locale != QLocale()) {
            locale = QLocale();
            dateFormat = locale.dateFormat(QLocale::ShortFormat);
            timeFormat = TimeFormat(locale);
        }
        const QDateTime local = headers.date.toLocalTime();
        texts[ColDate] = locale.toString(local.date(), dateFormat);
        texts[ColTime] = locale.toString(local.time(), timeFormat);
    }
    texts[ColTo] = headers.to.join(u'\n');
    texts[ColCc] = headers.cc.join(u'\n');
    texts[ColUidl] = headers.messageId;
    texts[ColType] = headers.contentType;
    texts[ColOrganization] = headers.organization;
    texts[ColReply] = headers.replyTo;
    return texts;
}

// While a command talks to the server: the hourglass, and the mail commands wait.
class MailPage::Busy {
public:
    explicit Busy(MailPage* page)
        : m_page(page)
    {
        m_page->m_busy = true;
        m_page->updateActions();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy()
    {
        QApplication::restoreOverrideCursor();
        m_page->m_busy = false;
        m_page->updateActions();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    MailPage* m_page;
};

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
    connect(m_stop, &QAction::triggered, this, &MailPage::abortConnection);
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

    m_headers = new QTreeWidget(this);
    m_headers->setObjectName(QStringLiteral("lvHeaders"));
    m_headers->setRootIsDecorated(false);
    m_headers->setUniformRowHeights(true);
    m_headers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_headers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_headers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_headers->setHeaderLabels({QStringLiteral("Subject"), QStringLiteral("From"),
                                QStringLiteral("Size"), QStringLiteral("Date"),
                                QStringLiteral("Time"), QStringLiteral("To"), QStringLiteral("CC"),
                                QStringLiteral("UIDL"), QStringLiteral("Type"),
                                QStringLiteral("Organization"), QStringLiteral("Reply")});
    m_headers->header()->resizeSection(ColSubject, 260);
    m_headers->header()->resizeSection(ColFrom, 200);
    connect(m_headers, &QTreeWidget::itemDoubleClicked, this, [this] {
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

void MailPage::refreshStatus()
{
    QTreeWidgetItem* current = m_headers->currentItem();
    statusBar()->setPanel(0, current ? QString::number(m_headers->indexOfTopLevelItem(current) + 1)
                                     : QString());
    statusBar()->setPanel(1, QString::number(m_headers->topLevelItemCount()));
}

void MailPage::abortConnection()
{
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
    Busy busy(this);
    setStatus(QStringLiteral("Connecting...."));
    m_headers->clear();
    const MailAccount account = m_account ? m_account() : MailAccount();
    const MailboxAddress address{account.hostIn,     account.portIn,
                                 account.securityIn, account.userIn,
                                 account.passwordIn, qint64(account.longestMessageMb) << 20};
    if (!m_session.open(address)) {
        setStatus(kNotConnected);
        reportFailure();
        return;
    }
    setConnected(true);
    setStatus(QStringLiteral("Connected"));
    const int count = m_session.count();
    if (count < 0) {
        reportFailure();
        if (!m_connected)
            return;
    }
    const qint64 size = m_session.size();
    const QString sizeText =
        QStringLiteral("Mail takes up %1K on the server").arg(size < 0 ? 0 : size / 1024);
    setStatus(sizeText);
    if (count <= 0) {
        setStatus(QStringLiteral("No messages on server"));
        return;
    }
    loadHeaders(count);
}

bool MailPage::loadHeaders(int count)
{
    const QString remembered = status();
    m_headers->clear();
    // Rows and progress reach the screen in batches: the window repaints a few dozen times a
    // second instead of once per message, and stays free to scroll and take commands.
    const bool listed = m_session.list(
        count,
        [this](const QList<ListedMessage>& messages) {
            QList<QTreeWidgetItem*> rows;
            rows.reserve(messages.size());
            for (const ListedMessage& message : messages) {
                auto* row = new QTreeWidgetItem(HeaderRowTexts(message.headers, message.size));
                SetHeaderIcon(row, OnServer);
                rows << row;
            }
            m_headers->addTopLevelItems(rows);
        },
        [this](int done, int all) {
            setStatus(QStringLiteral("Messsage %1 of %2").arg(done).arg(all));
        },
        // Input is taken every few milliseconds, often enough for the user to notice nothing.
        [] { QCoreApplication::processEvents(); }, kProgressIntervalMs, kInputIntervalMs);
    if (!listed) {
        reportFailure();
        return false;
    }
    setStatus(remembered);
    return true;
}

QTreeWidgetItem* MailPage::selectedHeader() const
{
    QTreeWidgetItem* current = m_headers->currentItem();
    if (current && current->isSelected())
        return current;
    const QList<QTreeWidgetItem*> selected = m_headers->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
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
    QTreeWidgetItem* row = selectedHeader();
    if (!row || !m_connected || m_busy)
        return;
    const QString remembered = status();
    Busy busy(this);
    m_message.clear();
    m_memo->clear();
    m_browser->clear();
    m_parts->clear();
    m_attachmentPanel->hide();
    setStatus(QStringLiteral("Retrieving message \"%1\"").arg(row->text(ColUidl)));
    if (!m_session.fetch(m_headers->indexOfTopLevelItem(row) + 1, &m_message)) {
        setStatus(remembered);
        reportFailure();
        return;
    }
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
}

void MailPage::markForDeletion()
{
    if (!m_connected || m_busy)
        return;
    QList<QTreeWidgetItem*> selected;
    for (int i = 0; i < m_headers->topLevelItemCount(); ++i)
        if (m_headers->topLevelItem(i)->isSelected())
            selected << m_headers->topLevelItem(i);
    if (selected.isEmpty())
        return;
    Busy busy(this);
    m_session.clearStop();
    QProgressBar* gauge = statusBar()->gauge();
    gauge->setRange(0, int(selected.size()));
    gauge->setValue(0);
    gauge->show();
    for (int i = 0; i < selected.size(); ++i) {
        gauge->setValue(i + 1);
        QCoreApplication::processEvents();
        if (m_session.stopped())
            break;
        const int number = m_headers->indexOfTopLevelItem(selected.at(i)) + 1;
        if (number <= 0)
            continue;
        if (!m_session.markForDeletion(number)) {
            reportFailure();
            break;
        }
        SetHeaderIcon(selected.at(i), MarkedForDeletion);
    }
    gauge->hide();
}

void MailPage::purge()
{
    if (!m_connected || m_busy)
        return;
    {
        Busy busy(this);
        m_session.endDeletingMarked();
        setConnected(false);
    }
    connectToServer();
}

void MailPage::disconnectFromServer()
{
    if (!m_connected || m_busy)
        return;
    Busy busy(this);
    const bool reset = m_session.endKeepingAll();
    if (!reset)
        setStatus(QStringLiteral("Your POP server doesn't have Reset feature"));
    setConnected(false);
    // A refused reset stays in view: the marks may not have been forgotten.
    if (reset)
        setStatus(kNotConnected);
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
