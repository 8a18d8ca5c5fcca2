// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telephony/MessageFolder.h"
#include "ui/PageFrame.h"

class CallFilterSettings;
class CallListModel;
class CallLog;
struct CallRecord;
class QAction;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QPushButton;
class QTableWidget;
class QToolButton;

// The "Телефон" page: the answering machine's actions, the caller ID of the call, the recorded
// messages and the list of calls in two tabs, and the line's state.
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
    QTabWidget* tabs() const { return m_tabs; }
    QTableView* callList() const { return m_calls; }
    CallListModel* callModel() const { return m_callModel; }
    // On the selected call: its number into the number box and the call button pressed; the
    // caller offered to the contacts; the number blocked. On the selected message: its number
    // blocked (disabled for a message without one).
    QAction* callBackAction() const { return m_callBack; }
    QAction* addContactAction() const { return m_addContact; }
    QAction* blockCallAction() const { return m_blockCall; }
    QAction* blockMessageAction() const { return m_blockMessage; }
    // The call button's picture: in a call or idle.
    void showInCall(bool inCall);

    // How the line stands, at the right of the status bar.
    void showLineState(const QString& state);
    // The answering machine's status, in the third panel.
    void showStatus(const QString& status);
    void showCallerId(const QString& number, const QString& name);
    // A caller ringing through: "Ответить", "Отклонить" and, while the answering machine is
    // on, "На автоответчик" are shown until the call is answered or ends.
    void showRinging(bool ringing, bool machineOffered);
    QPushButton* answerButton() const { return m_answerButton; }
    QPushButton* refuseButton() const { return m_refuseButton; }
    QPushButton* machineButton() const { return m_machineButton; }
    bool ringingShown() const { return !m_ringBar->isHidden(); }

    // The list shows the messages (".wav" files) of the folder, each without ".wav", with the
    // caller ID, date, time and length of its info file, and follows the folder (read on the
    // program's pool: the list comes a moment later). The status bar counts the messages not
    // listened to yet.
    void setMessagesFolder(const QString& folder);
    void refreshMessages();
    const MessageFolder& messageFolder() const { return m_folder; }
    // The tab "Сообщения" with the message selected; a message not listed yet is selected as
    // soon as it is (unless the user has chosen another meanwhile).
    void selectMessage(const QString& entry);
    // The tab "Журнал звонков" with the call selected; false when the list has no such call.
    bool selectCall(const CallRecord& call);
    // The list of calls shows the log, newest first; numbers are blocked in the filter's rules.
    void showCalls(const CallLog& log, CallFilterSettings& filter);

    // Panel 0: the selected message's position (0 when none); panel 1: the number of messages.
    void refreshStatus() override;

signals:
    // A message was double-clicked: its entry (the file name without ".wav").
    void messageChosen(const QString& entry);
    // "Добавить в контакты" on a call.
    void contactOffered(const QString& number, const QString& name);

private:
    void updateCallActions();
    void updateMessageActions();
    void showMessages();
    void block(const QString& number);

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
    QTabWidget* m_tabs = nullptr;
    QTableView* m_calls = nullptr;
    CallListModel* m_callModel = nullptr;
    CallFilterSettings* m_filter = nullptr;
    QAction* m_callBack = nullptr;
    QAction* m_addContact = nullptr;
    QAction* m_blockCall = nullptr;
    QAction* m_blockMessage = nullptr;
    QWidget* m_ringBar = nullptr;
    QPushButton* m_answerButton = nullptr;
    QPushButton* m_refuseButton = nullptr;
    QPushButton* m_machineButton = nullptr;
    MessageFolder m_folder;
    QString m_wantedMessage; // to be selected once it is listed
};
