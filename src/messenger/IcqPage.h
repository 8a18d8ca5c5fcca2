// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

class QAction;
class QMenu;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The "ICQ" page: the status menu, the contact menu, "Answer" and the settings button; the contact
// list `ListViewICQ`; the chat log and the message box; the status line in the third panel.
class IcqPage : public PageFrame {
    Q_OBJECT
public:
    enum StatusAction { Offline, Online, Away, DoNotDisturb, NotAvailable, Invisible };
    enum ContactAction { UserInfo, Search, RemoveContact, RegisterUin };

    explicit IcqPage(QWidget* parent = nullptr);

    QAction* statusAction(StatusAction which) const { return m_status[which]; }
    QAction* contactAction(ContactAction which) const { return m_contact[which]; }
    QAction* answerAction() const { return m_answer; }
    QToolButton* settingsButton() const { return m_settings; }
    QTreeWidget* contactView() const { return m_contacts; }
    QTextEdit* chatLog() const { return m_log; }
    QTextEdit* messageBox() const { return m_message; }

    void setStatusLine(const QString& text);
    QString statusLine() const { return m_statusLine; }

    // Rows: caption = the number, icon by its number (kept in the row for tests and skins).
    void clearContacts();
    void addContactRow(const QString& number, int icon);
    QTreeWidgetItem* findContactRow(const QString& number) const;
    // Also for the search window's results, which carry the same icon numbers.
    static void SetRowIcon(QTreeWidgetItem* row, int icon);
    static int RowIcon(const QTreeWidgetItem* row);
    // The selected contact's number; empty when none is selected.
    QString selectedNumber() const;

    void appendLog(const QStringList& lines);

    void refreshStatus() override;

private:
    QAction* m_status[6] = {};
    QAction* m_contact[4] = {};
    QAction* m_answer = nullptr;
    QToolButton* m_settings = nullptr;
    QTreeWidget* m_contacts = nullptr;
    QTextEdit* m_log = nullptr;
    QTextEdit* m_message = nullptr;
    QString m_statusLine;
};
