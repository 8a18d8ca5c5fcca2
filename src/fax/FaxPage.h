// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

#include <QMap>

#include <functional>

class FaxViewer;
class QAction;
class QMenu;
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
    // The file becomes the current one and is shown (the list click and open commands).
    void showFaxFile(const QString& path);
    // A received fax selected in "Входящие" and shown, as a click on it shows it; selected
    // alone while the line is in use. False when the list has no such file.
    bool showIncomingFax(const QString& path);

    // The viewer and its zoom menu.
    FaxViewer* viewer() const { return m_viewer; }
    QMenu* zoomMenu() const { return m_zoomMenu; }
    // The menu's items by caption ("25%", "Other", "Rotate 90", "Select All", ...).
    QAction* zoomItem(const QString& caption) const { return m_zoomItems.value(caption); }
    QAction* openAction() const { return m_open; }
    QAction* closeAction() const { return m_close; }
    QAction* previousPageAction() const { return m_previous; }
    QAction* convertAction() const { return m_convert; }
    QAction* printSetupAction() const { return m_printSetup; }
    QAction* printAction() const { return m_print; }
    QAction* scanAction() const { return m_scan; }
    QToolButton* convertSettingsButton() const { return m_convertSettings; }
    QAction* nextPageAction() const { return m_next; }
    int FaxZoom() const { return m_zoom; }
    bool OpenFaxFile(const QString& path);
    void CloseFaxFile();
    void SetFaxZoom(int percent);
    void zoomIn();
    void zoomOut();
    void zoomOther();
    void rotate(int quarterTurns);
    // How the page refuses and sounds; set by the fax module.
    void setLineInUse(std::function<bool()> lineInUse) { m_lineInUse = std::move(lineInUse); }
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    void openFromDialog();
    void closeFile();
    // The file of a list's entry; empty when none is selected.
    QString chosenFile(QTreeView* list) const;

    // Panels 0 and 1: the selected entry's position and the count of the list with the focus.
    void refreshStatus() override;

signals:
    // The shown page's flags (bit 0 high resolution, bit 1 high width), at each page change.
    void pageFlagsChanged(int flags);
    // A fax file was opened and is shown: the user sees it.
    void faxShown(const QString& path);

protected:
    // The lists look at their files' sizes while the page is in front.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTreeView* folderList(const char* name, const QString& caption, QWidget* into);
    void buildZoomMenu();
    void enableViewItems(bool on);
    // The view items and texts of a file just loaded (also after a double click on it).
    void showLoaded();
    void tickZoomItem(int percent);
    void showPageText();
    bool refuseWhileLineInUse();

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
    FaxViewer* m_viewer = nullptr;
    QMenu* m_zoomMenu = nullptr;
    QMap<QString, QAction*> m_zoomItems;
    QAction* m_open = nullptr;
    QAction* m_close = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_convert = nullptr;
    QAction* m_printSetup = nullptr;
    QAction* m_print = nullptr;
    QAction* m_scan = nullptr;
    QToolButton* m_convertSettings = nullptr;
    int m_zoom = 100;
    std::function<bool()> m_lineInUse = [] {
        return false;
    };
    std::function<void()> m_beep = [] {
    };
};
