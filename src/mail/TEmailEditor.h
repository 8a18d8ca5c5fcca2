// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailAccounts.h"
#include "mail/engine/MailMessage.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// "Advanced Options": the Sender header and additional header lines of the outgoing message.
class TfrmAdvancedOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAdvancedOptions(QWidget* parent = nullptr);

    QLineEdit* senderBox() const { return m_sender; }
    QPlainTextEdit* headersBox() const { return m_headers; }

private:
    QLineEdit* m_sender = nullptr;
    QPlainTextEdit* m_headers = nullptr;
};

// What a reply is made from: the selected header row and the lines of the text view.
struct ReplySource {
    QString from;
    QString subject;
    QStringList lines;
};

// The "Email Editor": writes a new message or a reply and sends it at once over SMTP with the
// current account. Made once at start; what it holds (addresses, text, attached files, options)
// stays from one opening to the next.
class TEmailEditor : public QDialog {
    Q_OBJECT
public:
    TEmailEditor(std::function<MailAccount()> account, QWidget* parent = nullptr);
    ~TEmailEditor() override;

    // Opens for a new message ("Создать") or a reply ("Ответить"); modal.
    void openNew();
    void openReply(const ReplySource& source);
    bool ComposeNew() const { return m_composeNew; }

    void attachFile();
    void advanced();
    // Sends the message and closes, whatever the outcome, once the server has answered (the
    // editor stays open meanwhile, and returns at once); a failure is shown.
    void send();
    // While sending: drops the connection (the cancel button, Esc). Otherwise closes unsent.
    void reject() override;
    bool isSending() const;

    QLineEdit* toBox() const { return m_to; }
    QLineEdit* subjectBox() const { return m_subject; }
    QLineEdit* fromBox() const { return m_from; }
    QLineEdit* copyBox() const { return m_copy; }
    QComboBox* priorityBox() const { return m_priority; }
    QCheckBox* receiptBox() const { return m_receipt; }
    QTreeWidget* attachmentList() const { return m_attachmentList; }
    QPlainTextEdit* bodyBox() const { return m_body; }
    TfrmAdvancedOptions* advancedOptions() const { return m_advancedOptions; }

    // The message as Send would build it now, and its envelope recipients.
    OutgoingMail outgoing() const;

private:
    void prepare();
    // The sending has ended: the editor closes and says what went wrong, if anything.
    void sent(const QString& error);

    std::function<MailAccount()> m_account;
    class SmtpClient* m_smtp = nullptr; // made at the first sending
    bool m_stopped = false;
    QPushButton* m_sendButton = nullptr;
    bool m_composeNew = true;
    QString m_sender;
    QStringList m_additionalHeaders;
    QList<OutgoingAttachment> m_attachments;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_copy = nullptr;
    QComboBox* m_priority = nullptr;
    QCheckBox* m_receipt = nullptr;
    QTreeWidget* m_attachmentList = nullptr;
    QPlainTextEdit* m_body = nullptr;
    TfrmAdvancedOptions* m_advancedOptions = nullptr;
};
