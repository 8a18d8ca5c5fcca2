// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailMessageView.h"

#include "mail/engine/MailHtml.h"
#include "ui/prompts/Prompter.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("E-Mail");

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

MailMessageView::MailMessageView(QWidget* parent)
    : QWidget(parent)
{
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
    connect(save, &QPushButton::clicked, this, &MailMessageView::saveAttachment);
    connect(m_parts, &QTreeWidget::itemClicked, this, &MailMessageView::saveAttachment);

    m_attachmentPanel->setFixedWidth(220);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_views, 1);
    layout->addWidget(m_attachmentPanel);
}

void MailMessageView::clear()
{
    m_attachments.clear();
    m_memo->clear();
    m_browser->clear();
    m_parts->clear();
    m_attachmentPanel->hide();
}

void MailMessageView::showMessage(const QList<MailPart>& parts)
{
    for (const MailPart& part : parts) {
        if (part.attachment) {
            m_attachments << part;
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
}

QStringList MailMessageView::shownTextLines() const
{
    const QString text = m_memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void MailMessageView::showText(const QStringList& lines)
{
    const QString text = lines.join(u'\n');
    m_memo->setPlainText(text);
    // The text goes into the HTML view as it is, so plain text reads with HTML rules there; only
    // tables nested too deep to lay out in time are shown as their text.
    m_browser->setHtml(ShownHtml(text));
}

void MailMessageView::saveAttachment()
{
    QTreeWidgetItem* row = m_parts->currentItem();
    if (!row)
        return;
    const int index = m_parts->indexOfTopLevelItem(row);
    if (index < 0 || index >= m_attachments.size()) {
        Prompter::current().inform(QStringLiteral("Unknown index"), kCaption,
                                   PromptIcon::Information, this);
        return;
    }
    const MailPart& part = m_attachments.at(index);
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
        Prompter::current().inform(
            QStringLiteral("Не удалось записать «%1»: %2").arg(path, file.errorString()), kCaption,
            PromptIcon::Error, this);
}

void MailMessageView::setHtmlView(bool html)
{
    m_views->setCurrentWidget(html ? static_cast<QWidget*>(m_browser) : m_memo);
}
