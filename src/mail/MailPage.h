// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailAccounts.h"
#include "mail/MailMessageView.h"
#include "mail/engine/MailHeaderModel.h"
#include "mail/engine/MailReader.h"
#include "ui/PageFrame.h"

#include <functional>

class QAction;
class QToolButton;
class QTreeView;

// The "E-Mail" page: the commands of a reader of the server copy of the current mailbox
// (MailReader), the header list over its model and the message view. It lists the headers,
// fetches one message at a time into the HTML and text views with its attachments, marks
// messages and has the server delete them. A command starts the exchange and returns; the
// reader takes the server's answers as they come, so the window stays responsive throughout:
// the header list fills while the headers come in, the status bar shows how far it is, the mail
// commands wait until the one under way has ended, and the stop button ends it.
class MailPage : public PageFrame {
    Q_OBJECT
public:
    explicit MailPage(QWidget* parent = nullptr);
    ~MailPage() override;

    // Where the page reads the account in force from (the mail settings), when it connects.
    void setAccount(std::function<MailAccount()> account);
    Pop3Client& pop() { return m_reader.pop(); }

    void connectToServer();
    void disconnectFromServer();
    void openMessage();
    void markForDeletion();
    void purge();
    void saveAttachment();
    void setHtmlView(bool html);
    // Drops the connection at once: the stop button while a command waits, and closing the program.
    void abortConnection();
    // The stop button: a listing or a marking ends after the message under way and the connection
    // stays; any other command drops the connection.
    void stopCommand();

    bool isConnected() const { return m_reader.isConnected(); }
    // A command is talking to the server.
    bool isBusy() const { return m_reader.isBusy(); }
    // The selected row (its "From" and "Subject" for a reply), -1 when none; and the lines of the
    // text view.
    int selectedHeader() const;
    QStringList shownTextLines() const;
    const QList<MailPart>& message() const { return m_reader.message(); }

    QTreeView* headerList() const { return m_headers; }
    MailHeaderModel* headerModel() const { return m_model; }
    QTextBrowser* browser() const { return m_view->browser(); }
    QPlainTextEdit* textView() const { return m_view->textView(); }
    QWidget* attachmentPanel() const { return m_view->attachmentPanel(); }
    QTreeWidget* attachmentList() const { return m_view->attachmentList(); }
    QAction* connectAction() const { return m_connect; }
    QAction* disconnectAction() const { return m_disconnect; }
    QAction* openAction() const { return m_open; }
    QAction* markAction() const { return m_mark; }
    QAction* purgeAction() const { return m_purge; }
    QAction* newAction() const { return m_new; }
    QAction* replyAction() const { return m_reply; }
    QAction* stopAction() const { return m_stop; }
    QAction* htmlAction() const { return m_html; }
    QAction* textAction() const { return m_text; }
    QToolButton* settingsButton() const { return m_settings; }

    void refreshStatus() override;
    // A mail of the outbox that keeps failing: said in the status bar.
    void showOutboxProblem(const QString& text) { m_reader.setStatus(text); }

signals:
    // A command has ended (the page is no longer busy).
    void commandEnded();

private:
    void showStatus(const QString& text);
    void updateActions();
    void busyChanged(bool busy);

    MailReader m_reader;
    MailHeaderModel* m_model = nullptr; // the reader's
    QTreeView* m_headers = nullptr;
    MailMessageView* m_view = nullptr;
    QAction* m_connect = nullptr;
    QAction* m_disconnect = nullptr;
    QAction* m_open = nullptr;
    QAction* m_mark = nullptr;
    QAction* m_purge = nullptr;
    QAction* m_new = nullptr;
    QAction* m_reply = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_html = nullptr;
    QAction* m_text = nullptr;
    QToolButton* m_settings = nullptr;
};
