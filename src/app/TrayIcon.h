// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QDBusServiceWatcher;
class QMenu;

// The program's icon in the desktop's tray (a StatusNotifierItem where the desktop has one):
// its picture says how answering stands and carries the count of new messages and faxes; its
// menu shows the window, switches answering, lists what is new and quits. A left click shows or
// hides the window. On a desktop with no tray nothing of it is shown.
class TrayIcon : public QObject, public TrayService {
    Q_OBJECT
public:
    explicit TrayIcon(Services& services, QObject* parent = nullptr);
    ~TrayIcon() override;

    // How the desktop is asked whether it has a tray: Qt's own check, unless a test (which has
    // no desktop under the offscreen platform) puts another in force.
    static void SetDesktopCheck(std::function<bool()> check);

    // Decides whether the desktop has a tray and shows the icon there. At a start at login the
    // panel may come up after the program: Qt asks the desktop once per run, so the question
    // waits until the panel's tray host is on the bus, at most `patienceMs`. `decided` is
    // emitted once, with the answer.
    void start(bool atLogin, int patienceMs = 30000);
    // The icon is on the desktop: closing the window may leave the program in the tray.
    bool present() const { return m_present; }

    void ShowAnswering(AnsweringLight light) override;
    void ShowWaiting(WaitingKind kind, std::vector<WaitingItem> items) override;

    AnsweringLight light() const { return m_light; }
    // The number of new messages and faxes the picture carries.
    int waitingCount() const;
    QString toolTip() const;
    QIcon picture() const;
    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* icon() const { return m_icon; }

    // The menu's commands, as they are shown.
    QAction* showAction() const { return m_show; }
    QAction* answeringAction() const { return m_answering; }
    QAction* quitAction() const { return m_quit; }

    // A short message at the icon (the first time the window goes to the tray).
    void showMessage(const QString& title, const QString& text);

signals:
    void decided(bool present);
    // The icon was clicked: the window is to be shown when hidden, hidden when shown.
    void toggleWindowRequested();
    void showWindowRequested();
    void quitRequested();

private slots:
    void decide();

private:
    void rebuild();

    Services& m_services;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
    QDBusServiceWatcher* m_hostWatcher = nullptr;
    QAction* m_show = nullptr;
    QAction* m_answering = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_waitingStart = nullptr;
    QList<QAction*> m_waitingActions;
    AnsweringLight m_light = AnsweringLight::Off;
    std::vector<WaitingItem> m_messages;
    std::vector<WaitingItem> m_faxes;
    bool m_decided = false;
    bool m_present = false;
};
