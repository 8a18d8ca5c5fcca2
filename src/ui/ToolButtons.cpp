// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ToolButtons.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

QList<QToolButton*> AddToolButtons(QToolBar* toolbar, std::initializer_list<ToolButtonSpec> specs)
{
    QList<QToolButton*> buttons;
    for (const ToolButtonSpec& spec : specs) {
        auto* button = new QToolButton(toolbar);
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setIcon(QIcon::fromTheme(QString::fromLatin1(spec.icon)));
        if (spec.hint && *spec.hint)
            button->setToolTip(QString::fromUtf8(spec.hint));
        toolbar->addWidget(button);
        buttons << button;
    }
    return buttons;
}

QAction* AddToolAction(QToolBar* toolbar, const char* name, const char* icon,
                       const QString& caption, const QString& hint, bool enabled)
{
    QAction* action = toolbar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setEnabled(enabled);
    return action;
}
