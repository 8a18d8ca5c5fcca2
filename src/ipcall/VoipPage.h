// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ipcall/VoipSession.h"
#include "ipcall/engine/IpPhone.h"
#include "ui/PageFrame.h"

class QAction;
class QLineEdit;
class QListWidget;
class QToolButton;
class QTreeWidget;

// The "VoIP" page: the three call commands and the address box, the "Preview" and "Remote"
// panels the pictures are drawn in, the call log and the terminal list.
class VoipPage : public PageFrame {
    Q_OBJECT
public:
    explicit VoipPage(QWidget* parent = nullptr);

    QAction* connectAction() const { return m_connect; }
    QAction* answerAction() const { return m_answer; }
    QAction* disconnectAction() const { return m_disconnect; }
    QLineEdit* addressBox() const { return m_address; }
    QListWidget* callLog() const { return m_log; }
    QTreeWidget* terminalTree() const { return m_terminals; }
    QWidget* previewPanel() const { return m_preview; }
    QWidget* remotePanel() const { return m_remote; }
    QToolButton* settingsButton() const { return m_settings; }

    void showControls(const VoipSession::Controls& controls);
    // Appends a line to the call log; the oldest go beyond kLogLines.
    void appendLog(const QString& line);
    QStringList logLines() const;
    void showTerminals(const QList<MediaTerminal>& terminals);

    static constexpr int kLogLines = 1000;

private:
    QAction* m_connect = nullptr;
    QAction* m_answer = nullptr;
    QAction* m_disconnect = nullptr;
    QLineEdit* m_address = nullptr;
    QListWidget* m_log = nullptr;
    QTreeWidget* m_terminals = nullptr;
    QWidget* m_preview = nullptr;
    QWidget* m_remote = nullptr;
    QToolButton* m_settings = nullptr;
};
