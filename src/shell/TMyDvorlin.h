// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/core/AppState.h"

#include <QMainWindow>

#include <memory>

class QTabWidget;
class QTimer;
class DiaryPage;
class TasksPage;
class ContactsPage;
class SkinsPage;
class DialoguePage;
class OwnerPage;
class NotebookPage;
class PadPage;
class TInputPWD;
class TFindDialog;
class TTune_Event;
class SpeechOutput;

// The main window: a frame that holds the pages of the program and the state they share.
// Creating it runs the start-up sequence; closing it runs the closing steps.
class TMyDvorlin : public QMainWindow {
    Q_OBJECT
public:
    explicit TMyDvorlin(const DataPaths& paths,
                        const QString& secretKeyFile = SecretStore::defaultKeyFilePath(),
                        QWidget* parent = nullptr);
    ~TMyDvorlin() override;

    const DataPaths& paths() const { return m_state.paths; }
    AppState& state() { return m_state; }

    QTabWidget* topPages() const { return m_topPages; }
    QTabWidget* subPages(int top) const { return m_subPages[top]; }
    SkinsPage* skinsPage() const { return m_skinsPage; }
    TTune_Event* tuneEvent() const { return m_tuneEvent; }
    OwnerPage* ownerPage() const { return m_ownerPage; }
    NotebookPage* notebookPage() const { return m_notebookPage; }
    PadPage* padPage() const { return m_padPage; }

    // Idle processing: brings the status bar of the page in front up to date. Runs whenever the
    // event queue has become empty.
    void idle();
    // The reminder timer's tick (every ten seconds): announces the reminders due now.
    void reminderTick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildPages();
    void startUp();
    void passwordGate();
    void readPageMemory();
    void writePageMemory(QStringList* failures);
    // Reports the failures of the steps of a sequence at once; the steps after them still ran.
    void reportFailures(const QStringList& failures);

    AppState m_state;
    QTabWidget* m_topPages = nullptr;
    QTabWidget* m_subPages[5] = {};
    DiaryPage* m_diaryPage = nullptr;
    TasksPage* m_tasksPage = nullptr;
    ContactsPage* m_contactsPage = nullptr;
    SkinsPage* m_skinsPage = nullptr;
    QTimer* m_reminderTimer = nullptr;
    TFindDialog* m_findDialog = nullptr;
    std::unique_ptr<SpeechOutput> m_speech;
    TTune_Event* m_tuneEvent = nullptr;
    DialoguePage* m_dialoguePage = nullptr;
    OwnerPage* m_ownerPage = nullptr;
    NotebookPage* m_notebookPage = nullptr;
    PadPage* m_padPage = nullptr;
    bool m_closed = false;
};
