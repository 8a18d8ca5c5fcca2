// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TMyDvorlin.h"

TMyDvorlin::TMyDvorlin(const DataPaths& paths, QWidget* parent)
    : QMainWindow(parent)
    , m_paths(paths) {
    setObjectName(QStringLiteral("MyDvorlin"));
    setWindowTitle(QStringLiteral("MyDvorlin"));
}
