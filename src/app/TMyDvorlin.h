// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AppState.h"
#include "core/Module.h"
#include "core/Services.h"

#include <QMainWindow>

#include <memory>
#include <optional>
#include <vector>

class BackgroundSettings;
class CloseToTrayDialog;
class QTabWidget;
class SkinsPage;
class TrayIcon;

// The main window: a frame that holds the pages the modules make and the state they share.
// Creating it runs the start-up sequence from the steps of the frame and the modules; closing
// it runs the closing steps the same way.
class TMyDvorlin : public QMainWindow, public WindowService {
    Q_OBJECT
public:
    explicit TMyDvorlin(const DataPaths& paths,
                        const QString& secretKeyFile = SecretStore::defaultKeyFilePath(),
                        QWidget* parent = nullptr);
    ~TMyDvorlin() override;

    const DataPaths& paths() const { return m_state->paths; }
    AppState& state() { return *m_state; }
    Services& services() { return *m_services; }

    // The module of the given kind, or null.
    template <class M> M* module() const
    {
        for (const std::unique_ptr<Module>& each : m_modules) {
            if (auto* found = dynamic_cast<M*>(each.get()))
                return found;
        }
        return nullptr;
    }

    QTabWidget* topPages() const { return m_topPages; }
    QTabWidget* subPages(int top) const { return m_subPages[top]; }
    SkinsPage* skinsPage() const { return m_skinsPage; }

    // Idle processing: the page in front brings its status bar up to date. Runs whenever the
    // event queue has become empty.
    void idle();

    // Out of the tray, restored, raised and activated, with the page in front.
    void ShowPage(QWidget* page) override;
    // Shows the window out of the tray or from minimized, raised and activated.
    void showFromBackground();

    // The icon in the desktop's tray, asked for once the window is shown or, at a start at
    // login, by startInBackground().
    TrayIcon* tray() const { return m_tray; }
    BackgroundSettings& background() const { return *m_background; }
    CloseToTrayDialog* closeDialog() const { return m_closeDialog; }
    // A start at login: the window stays hidden and the program works in the tray; on a
    // desktop with no tray the window comes up minimized. The panel may come up after the
    // program: its tray is waited for up to `patienceMs`.
    void startInBackground(int patienceMs = 30000);
    // Ends the program: the closing steps run, whatever closing the window would do.
    void quit();

signals:
    // The window has closed for good: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void startTray(bool atLogin, int patienceMs = 30000);
    // What the modules do once the window is up (or the program runs in the tray).
    void comeUp();
    // Whether closing now leaves the program in the tray (asking when the settings say so);
    // nothing when the close is called off.
    std::optional<bool> closeToTray();
    void buildPages();
    QList<SequenceStep> startupSteps();
    QList<SequenceStep> closingSteps();
    void passwordGate(QStringList& failures);
    void readPageMemory();
    void writePageMemory(QStringList& failures);
    // The window's size: the user's from the last run, or one that uses the screen.
    void readWindowSize();
    // Reports the failures of the steps of a sequence at once; the steps after them still ran.
    void reportFailures(const QStringList& failures);

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WarningSoundService> m_warningSound;
    std::vector<std::unique_ptr<Module>> m_modules;
    QTabWidget* m_topPages = nullptr;
    QTabWidget* m_subPages[5] = {};
    SkinsPage* m_skinsPage = nullptr;
    std::unique_ptr<BackgroundSettings> m_background;
    TrayIcon* m_tray = nullptr;
    CloseToTrayDialog* m_closeDialog = nullptr;
    bool m_trayStarted = false;
    bool m_quitting = false;
    bool m_toldAboutTray = false;
    bool m_closed = false;
    bool m_shown = false;
    bool m_ready = false;
};
