// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/paths/DataPaths.h"

#include <QMainWindow>

// The main window: a frame that holds the pages of the program.
class TMyDvorlin : public QMainWindow {
    Q_OBJECT
public:
    explicit TMyDvorlin(const DataPaths& paths, QWidget* parent = nullptr);

    const DataPaths& paths() const { return m_paths; }

private:
    DataPaths m_paths;
};
