// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

class QAction;
class QString;
class QToolBar;
class QToolButton;

struct ToolButtonSpec {
    const char* name; // object name
    const char* icon; // freedesktop icon name
    const char* hint; // tool tip (UTF-8); may be empty
};

// Adds icon-only buttons to a toolbar, in the given order, and returns them.
QList<QToolButton*> AddToolButtons(QToolBar* toolbar, std::initializer_list<ToolButtonSpec> specs);

// Adds a command with a caption and a hint to a toolbar; it starts disabled when `enabled` is
// false (until what it commands is there).
QAction* AddToolAction(QToolBar* toolbar, const char* name, const char* icon,
                       const QString& caption, const QString& hint, bool enabled = true);
