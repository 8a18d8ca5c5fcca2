// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

#include <QFileSystemWatcher>

class QAction;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;

// The "Телефон" page: the answering machine's actions, the caller ID of the call, the recorded
// messages, and the line's state.
class PhonePage : public PageFrame {
    Q_OBJECT
public:
    explicit PhonePage(QWidget* parent = nullptr);

    QAction* recordAction() const { return m_record; }
    QAction* cancelAction() const { return m_cancel; }
    QToolButton* phoneSettingsButton() const { return m_phoneSettings; }
    QToolButton* answerSettingsButton() const { return m_answerSettings; }
    QToolButton* modemSettingsButton() const { return m_modemSettings; }
    QToolButton* callFilterButton() const { return m_callFilterSettings; }
    QLineEdit* callerIdBox() const { return m_callerId; }
    QLineEdit* callerNameBox() const { return m_callerName; }
    QTableWidget* messageList() const { return m_messages; }
    QLabel* unplayedLabel() const { return m_unplayed; }
    QAction* callAction() const { return m_call; }
    QLineEdit* numberBox() const { return m_number; }
    // The call button's picture: in a call or idle.
    void showInCall(bool inCall);

    // How the line stands, at the right of the status bar.
    void showLineState(const QString& state);
    // The answering machine's status, in the third panel.
    void showStatus(const QString& status);
    void showCallerId(const QString& number, const QString& name);

    // The list shows the messages (".wav" files) of the folder, each without ".wav", with the
    // caller ID, date, time and length of its info file, and follows the folder. The status
    // bar counts the messages not listened to yet.
    void setMessagesFolder(const QString& folder);
    void refreshMessages();

    // Panel 0: the selected message's position (0 when none); panel 1: the number of messages.
    void refreshStatus() override;

signals:
    // A message was double-clicked: its entry (the file name without ".wav").
    void messageChosen(const QString& entry);

private:
    QAction* m_record = nullptr;
    QAction* m_cancel = nullptr;
    QAction* m_call = nullptr;
    QLineEdit* m_number = nullptr;
    QToolButton* m_phoneSettings = nullptr;
    QToolButton* m_answerSettings = nullptr;
    QToolButton* m_modemSettings = nullptr;
    QToolButton* m_callFilterSettings = nullptr;
    QLabel* m_lineState = nullptr;
    QLabel* m_unplayed = nullptr;
    QLineEdit* m_callerId = nullptr;
    QLineEdit* m_callerName = nullptr;
    QTableWidget* m_messages = nullptr;
    QString m_folder;
    QFileSystemWatcher m_watcher;
};
