// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/engine/MailMessage.h"

#include <QWidget>

class QPlainTextEdit;
class QStackedWidget;
class QTextBrowser;
class QTreeWidget;

// The message shown on the "E-Mail" page: its text in the HTML view or the text view, and its
// attachments in a panel beside them, each saved to a file when clicked.
class MailMessageView : public QWidget {
    Q_OBJECT
public:
    explicit MailMessageView(QWidget* parent = nullptr);

    // Shows the parts of a message: the attachments listed, the text of the last text part.
    void showMessage(const QList<MailPart>& parts);
    void clear();
    void setHtmlView(bool html);
    // Saves the attachment chosen in the list to a file the user chooses.
    void saveAttachment();
    // The lines of the text view.
    QStringList shownTextLines() const;

    QTextBrowser* browser() const { return m_browser; }
    QPlainTextEdit* textView() const { return m_memo; }
    QWidget* attachmentPanel() const { return m_attachmentPanel; }
    QTreeWidget* attachmentList() const { return m_parts; }

private:
    void showText(const QStringList& lines);

    QList<MailPart> m_attachments;
    QStackedWidget* m_views = nullptr;
    QTextBrowser* m_browser = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QWidget* m_attachmentPanel = nullptr;
    QTreeWidget* m_parts = nullptr;
};
