// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailAccounts.h"
#include "mail/engine/MailMessage.h"
#include "mail/engine/MailboxSession.h"
#include "ui/PageFrame.h"

#include <functional>

class QAction;
class QPlainTextEdit;
class QStackedWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The columns of the header list.
enum MailColumn {
    ColSubject,
    ColFrom,
    ColSize,
    ColDate,
    ColTime,
    ColTo,
    ColCc,
    ColUidl,
    ColType,
    ColOrganization,
    ColReply,
    MailColumnCount
};

// The icon of a header row, also kept in its data under HeaderIconRole (column "Subject").
enum HeaderIcon { OnServer = 0, MarkedForDeletion = 1 };
constexpr int HeaderIconRole = Qt::UserRole;

// The column texts of one header row.
QStringList HeaderRowTexts(const MailHeaders& headers, qint64 size);

// The "E-Mail" page: a POP3 reader of the server copy of the current mailbox, driving a mailbox
// session. It lists the headers, fetches one message at a time into the HTML and text views with
// its attachments, marks messages and has the server delete them. Everything runs on the
// user-interface thread; while a command talks to the server the window stays responsive, the
// mail commands wait and the stop button ends the wait.
class MailPage : public PageFrame {
    Q_OBJECT
public:
    explicit MailPage(QWidget* parent = nullptr);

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

    bool isConnected() const { return m_connected; }
    // The selected row's "From" and "Subject", and the lines of the text view, for a reply.
    QTreeWidgetItem* selectedHeader() const;
    QStringList shownTextLines() const;
    const QList<MailPart>& message() const { return m_message; }

    QTreeWidget* headerList() const { return m_headers; }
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

private:
    class Busy;
    void setStatus(const QString& text);
    QString status() const;
    void setConnected(bool connected);
    void updateActions();
    void showError(const QString& text);
    // After a command failed: the reason shown (none when the user stopped it), and the page
    // disconnected when the connection is gone.
    void reportFailure();
    bool loadHeaders(int count);
    void showText(const QStringList& lines);

    std::function<MailAccount()> m_account;
    MailboxSession m_session;
    bool m_connected = false;
    bool m_busy = false;
    QList<MailPart> m_message;

    QTreeWidget* m_headers = nullptr;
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
