// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/TEmailEditor.h"

#include "mail/engine/SmtpClient.h"
#include "platform/clock/Clock.h"
#include "ui/prompts/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Email Editor");

} // namespace

TfrmAdvancedOptions::TfrmAdvancedOptions(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAdvancedOptions"));
    setWindowTitle(QStringLiteral("Advanced Options"));
    setModal(true);
    m_sender = new QLineEdit(this);
    m_sender->setObjectName(QStringLiteral("edtSender"));
    m_headers = new QPlainTextEdit(this);
    m_headers->setObjectName(QStringLiteral("mmoExtraHeaders"));
    m_headers->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_headers->setToolTip(QStringLiteral("По строке на заголовок: «Имя: значение»"));
    auto* senderLabel = new QLabel(QStringLiteral("&Sender:"), this);
    senderLabel->setBuddy(m_sender);
    auto* headersLabel = new QLabel(QStringLiteral("&Additional Headers"), this);
    headersLabel->setBuddy(m_headers);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(senderLabel);
    layout->addWidget(m_sender);
    layout->addWidget(headersLabel);
    layout->addWidget(m_headers);
    layout->addWidget(buttons);
}

TEmailEditor::TEmailEditor(std::function<MailAccount()> account, QWidget* parent)
    : QDialog(parent)
    , m_account(std::move(account))
{
    setObjectName(QStringLiteral("TEmailEditor"));
    setWindowTitle(kCaption);
    setModal(true);
    resize(640, 560);

    const auto line = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    m_to = line("edtTo");
    m_subject = line("edtSubject");
    m_from = line("edtCC");
    m_copy = line("edtBCC");
    m_to->setToolTip(QStringLiteral("Один адрес или несколько через запятую"));
    m_from->setToolTip(QStringLiteral("Копия письма: адрес ящика, из которого оно уходит"));
    m_copy->setToolTip(QStringLiteral("Скрытая копия: эти адреса не видны получателям"));
    m_priority = new QComboBox(this);
    m_priority->setObjectName(QStringLiteral("cboPriority"));
    m_priority->addItems({QStringLiteral("Highest"), QStringLiteral("High"),
                          QStringLiteral("Normal"), QStringLiteral("Low"),
                          QStringLiteral("Lowest")});
    m_priority->setCurrentIndex(2);
    m_receipt = new QCheckBox(QStringLiteral("Return &Reciept"), this);
    m_receipt->setObjectName(QStringLiteral("chkReturnReciept"));

    auto* fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->addRow(QStringLiteral("&To:"), m_to);
    fields->addRow(QStringLiteral("&Subject:"), m_subject);
    fields->addRow(QStringLiteral("&From:"), m_from);
    fields->addRow(QStringLiteral("Copy:"), m_copy);
    auto* priorityRow = new QHBoxLayout;
    priorityRow->addWidget(m_priority);
    priorityRow->addWidget(m_receipt);
    priorityRow->addStretch(1);
    auto* priorityLabel = new QLabel(QStringLiteral("&Priority:"), this);
    priorityLabel->setBuddy(m_priority);
    fields->addRow(priorityLabel, priorityRow);

    auto* attachments = new QGroupBox(QStringLiteral("Attachments"), this);
    auto* attachmentsLayout = new QHBoxLayout(attachments);
    m_attachmentList = new QTreeWidget(attachments);
    m_attachmentList->setObjectName(QStringLiteral("lvFiles"));
    m_attachmentList->setRootIsDecorated(false);
    m_attachmentList->setHeaderLabels({QStringLiteral("Filename/ContentType"), QString()});
    m_attachmentList->setMaximumHeight(96);
    m_attachmentList->header()->resizeSection(0, 260);
    auto* attach = new QPushButton(QStringLiteral("File Attachment"), attachments);
    attach->setObjectName(QStringLiteral("btnAttachment"));
    attach->setToolTip(QStringLiteral("Send a file as an attachment"));
    attach->setIcon(QIcon::fromTheme(QStringLiteral("mail-attachment")));
    attachmentsLayout->addWidget(m_attachmentList, 1);
    attachmentsLayout->addWidget(attach, 0, Qt::AlignTop);
    connect(attach, &QPushButton::clicked, this, &TEmailEditor::attachFile);

    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("reBody"));
    m_body->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* advancedButton = new QPushButton(QStringLiteral("&Advanced"), this);
    advancedButton->setObjectName(QStringLiteral("btnText"));
    advancedButton->setToolTip(QStringLiteral("More options..."));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setToolTip(QStringLiteral("Close window"));
    auto* sendButton = new QPushButton(QStringLiteral("Sen&d"), this);
    sendButton->setObjectName(QStringLiteral("btnSend"));
    sendButton->setToolTip(QStringLiteral("Send message now"));
    sendButton->setDefault(true);
    m_sendButton = sendButton;
    connect(advancedButton, &QPushButton::clicked, this, &TEmailEditor::advanced);
    connect(cancel, &QPushButton::clicked, this, &TEmailEditor::reject);
    connect(sendButton, &QPushButton::clicked, this, &TEmailEditor::send);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(advancedButton);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(sendButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(attachments);
    layout->addWidget(m_body, 1);
    layout->addLayout(buttons);

    m_advancedOptions = new TfrmAdvancedOptions(this);
}

TEmailEditor::~TEmailEditor()
{
    // Closed while sending: the answer goes with the client, and the pointer is the window's own.
    if (isSending())
        QApplication::restoreOverrideCursor();
}

void TEmailEditor::prepare()
{
    m_from->setText(m_account ? m_account().email.trimmed() : QString());
}

void TEmailEditor::openNew()
{
    m_composeNew = true;
    prepare();
    Prompter::current().execDialog(*this);
}

void TEmailEditor::openReply(const ReplySource& source)
{
    m_composeNew = false;
    prepare();
    m_to->setText(source.from);
    m_subject->setText(QStringLiteral("Re: ") + source.subject);
    QStringList quoted;
    for (const QString& line : source.lines)
        quoted << QStringLiteral("> ") + line;
    m_body->setPlainText(quoted.join(u'\n'));
    Prompter::current().execDialog(*this);
}

void TEmailEditor::attachFile()
{
    FileRequest request;
    request.caption = QStringLiteral("Вложить файл");
    request.owner = this;
    const QString path = Prompter::current().openFile(request);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Prompter::current().inform(
            QStringLiteral("Не удалось прочитать «%1»: %2").arg(path, file.errorString()), kCaption,
            PromptIcon::Error, this);
        return;
    }
    OutgoingAttachment attachment;
    attachment.fileName = QFileInfo(path).fileName();
    attachment.content = file.readAll();
    attachment.contentType = AttachmentContentType(attachment.fileName, attachment.content);
    m_attachments << attachment;
    m_attachmentList->clear();
    for (const OutgoingAttachment& attached : std::as_const(m_attachments))
        m_attachmentList->addTopLevelItem(
            new QTreeWidgetItem({attached.fileName, attached.contentType}));
}

void TEmailEditor::advanced()
{
    m_advancedOptions->senderBox()->setText(m_sender);
    m_advancedOptions->headersBox()->setPlainText(m_additionalHeaders.join(u'\n'));
    if (Prompter::current().execDialog(*m_advancedOptions) != QDialog::Accepted)
        return;
    m_sender = m_advancedOptions->senderBox()->text();
    m_additionalHeaders = m_advancedOptions->headersBox()->toPlainText().split(u'\n');
}

OutgoingMail TEmailEditor::outgoing() const
{
    OutgoingMail mail;
    mail.from = m_account ? m_account().email.trimmed() : QString();
    mail.to = m_to->text();
    mail.subject = m_subject->text();
    mail.cc = m_from->text();
    mail.body = m_body->toPlainText();
    mail.priority = m_priority->currentIndex() + 1;
    mail.sender = m_sender;
    if (m_receipt->isChecked())
        mail.receiptTo = mail.from;
    mail.additionalHeaders = m_additionalHeaders;
    mail.attachments = m_attachments;
    return mail;
}

void TEmailEditor::reject()
{
    if (m_smtp && m_smtp->isSending()) {
        m_stopped = true;
        m_smtp->abort();
        return;
    }
    QDialog::reject();
}

bool TEmailEditor::isSending() const
{
    return m_smtp && m_smtp->isSending();
}

void TEmailEditor::send()
{
    if (isSending())
        return;
    const MailAccount account = m_account ? m_account() : MailAccount();
    const OutgoingMail mail = outgoing();
    QString error;
    QByteArray message;
    if (!ParseMailPort(account.portOut, &error) ||
        !BuildMailMessage(mail, Clock::current().now(), &message, &error)) {
        sent(error);
        return;
    }
    // Bcc addresses get the message but are not written into it.
    const QStringList recipients =
        EnvelopeAddresses(mail.to) + EnvelopeAddresses(mail.cc) + EnvelopeAddresses(m_copy->text());
    if (!m_smtp)
        m_smtp = new SmtpClient(this);
    m_stopped = false;
    m_sendButton->setEnabled(false);
    // The editor stays open while the server answers; the window behind it goes on working.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    SendThroughAccount(*m_smtp, account, mail.from, recipients, message,
                       [this](bool done, const QString& why) {
                           QApplication::restoreOverrideCursor();
                           m_sendButton->setEnabled(true);
                           if (done)
                               sent({});
                           else if (m_stopped)
                               sent(QStringLiteral("Отправка прервана: письмо не отправлено."));
                           else
                               sent(why);
                       });
}

void TEmailEditor::sent(const QString& error)
{
    // The editor closes whatever the outcome; what it holds stays for the next opening.
    accept();
    if (!error.isEmpty())
        Prompter::current().inform(error, kCaption, PromptIcon::Error, parentWidget());
}
