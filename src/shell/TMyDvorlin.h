// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/core/AppState.h"

#include <QMainWindow>

// The main window: a frame that holds the pages of the program and the state they share.
class TMyDvorlin : public QMainWindow {
    Q_OBJECT
public:
    explicit TMyDvorlin(const DataPaths& paths, QWidget* parent = nullptr,
                        const QString& secretKeyFile = SecretStore::defaultKeyFilePath());
    ~TMyDvorlin() override;

    const DataPaths& paths() const { return m_state.paths; }
    AppState& state() { return m_state; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startUp();
    // Reports a step that failed; the steps after it still run.
    void reportFailure(const QString& message);

    AppState m_state;
};
