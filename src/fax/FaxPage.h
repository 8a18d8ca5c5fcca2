// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

class QAction;
class QFileSystemModel;
class QGroupBox;
class QLineEdit;
class QToolButton;
class QTreeView;

// The "Факс" page: the fax commands, the file shown (the one sent), the number to send to, and
// the folders of received and outgoing faxes.
class FaxPage : public PageFrame {
    Q_OBJECT
public:
    explicit FaxPage(QWidget* parent = nullptr);

    QAction* sendAction() const { return m_send; }
    QAction* receiveAction() const { return m_receive; }
    QAction* cancelAction() const { return m_cancel; }
    QToolButton* faxSettingsButton() const { return m_faxSettings; }
    QToolButton* modemSettingsButton() const { return m_modemSettings; }
    QLineEdit* numberBox() const { return m_number; }
    QTreeView* inList() const { return m_inList; }
    QTreeView* outList() const { return m_outList; }

    // The lists show the folders' files and sub-folders and follow them.
    void setFolders(const QString& inFolder, const QString& outFolder);
    QString CurrentFaxFile() const { return m_current; }
    void showFaxFile(const QString& path);
    // The file of a list's entry; empty when none is selected.
    QString chosenFile(QTreeView* list) const;

    // Panels 0 and 1: the selected entry's position and the count of the list with the focus.
    void refreshStatus() override;

signals:
    // An entry of a folder list was clicked: its full path.
    void fileClicked(const QString& path);

private:
    QTreeView* folderList(const char* name, const QString& caption, QWidget* into);

    QAction* m_send = nullptr;
    QAction* m_receive = nullptr;
    QAction* m_cancel = nullptr;
    QToolButton* m_faxSettings = nullptr;
    QToolButton* m_modemSettings = nullptr;
    QGroupBox* m_viewBox = nullptr;
    QLineEdit* m_number = nullptr;
    QTreeView* m_inList = nullptr;
    QTreeView* m_outList = nullptr;
    QTreeView* m_focused = nullptr;
    QString m_current;
};
