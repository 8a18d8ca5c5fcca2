// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailAccounts.h"
#include "mail/MailHeaderModel.h"
#include "mail/engine/MailMessage.h"
#include "mail/engine/MailboxSession.h"
#include "ui/PageFrame.h"

#include <functional>

class QAction;
class QPlainTextEdit;
class QStackedWidget;
class QTextBrowser;
class QToolButton;
class QTreeView;
class QTreeWidget;

// The "E-Mail" page: a POP3 reader of the server copy of the current mailbox, driving a mailbox
// session. It lists the headers, fetches one message at a time into the HTML and text views with
// its attachments, marks messages and has the server delete them. A command starts the exchange
// and returns; the page takes the server's answers as they come, so the window stays responsive
// throughout: the header list fills while the headers come in, the status bar shows how far it
// is, the mail commands wait until the one under way has ended, and the stop button ends it.
class MailPage : public PageFrame {
    Q_OBJECT
public:
    explicit MailPage(QWidget* parent = nullptr);
    ~MailPage() override;

    // Where the page reads the account in force from (the mail settings' boxes).
    void setAccount(std::function<MailAccount()> account) { m_account = std::move(account); }
    Pop3Client& pop() { return m_session.pop(); }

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

    bool isConnected() const { return m_connected; }
    // A command is talking to the server.
    bool isBusy() const { return m_busy; }
    // The selected row (its "From" and "Subject" for a reply), -1 when none; and the lines of the
    // text view.
    int selectedHeader() const;
    QStringList shownTextLines() const;
    const QList<MailPart>& message() const { return m_message; }

    QTreeView* headerList() const { return m_headers; }
    MailHeaderModel* headerModel() const { return m_model; }
    QTextBrowser* browser() const { return m_browser; }
    QPlainTextEdit* textView() const { return m_memo; }
    QWidget* attachmentPanel() const { return m_attachmentPanel; }
    QTreeWidget* attachmentList() const { return m_parts; }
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
    void showOutboxProblem(const QString& text) { setStatus(text); }

signals:
    // A command has ended (the page is no longer busy).
    void commandEnded();

private:
    void setBusy(bool busy);
    void setStatus(const QString& text);
    QString status() const;
    void setConnected(bool connected);
    void updateActions();
    void showError(const QString& text);
    // After a command failed: the reason shown (none when the user stopped it), and the page
    // disconnected when the connection is gone.
    void reportFailure();
    void startConnecting();
    void connected(bool ok);
    void counted(int count);
    void loadHeaders(int count);
    void fetched(bool ok, const QList<MailPart>& parts, const QString& remembered);
    void markNext(const QList<int>& rows, int done);
    void showText(const QStringList& lines);

    std::function<MailAccount()> m_account;
    MailboxSession m_session;
    bool m_connected = false;
    bool m_busy = false;
    bool m_marking = false;
    bool m_stopMarking = false;
    QList<MailPart> m_message;

    MailHeaderModel* m_model = nullptr;
    QTreeView* m_headers = nullptr;
    QStackedWidget* m_views = nullptr;
    QTextBrowser* m_browser = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QWidget* m_attachmentPanel = nullptr;
    QTreeWidget* m_parts = nullptr;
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
