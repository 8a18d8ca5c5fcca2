// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/TTune_ICQ.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

TTune_ICQ::TTune_ICQ(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TTune_ICQ"));
    setWindowTitle(QStringLiteral("ICQ"));
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    const auto add = [&](const char* name, const char* icon, const QString& hint,
                         void (TTune_ICQ::*slot)()) {
        QAction* action = toolbar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), hint);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
    };
    add("CloseAction", "window-close", QStringLiteral("Закрыть"), &TTune_ICQ::closeKeeping);
    add("SaveAction", "document-save", QStringLiteral("Сохранить"), &TTune_ICQ::save);
    add("CancelAction", "edit-undo", QStringLiteral("Отменить изменения"), &TTune_ICQ::cancel);
    layout->addWidget(toolbar);

    auto* group = new QGroupBox(QStringLiteral("Настройки подключения"), this);
    auto* form = new QFormLayout(group);
    const char* labels[4] = {"UIN:", "Пароль:", "Server:", "Port:"};
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new QLineEdit(group);
        form->addRow(QString::fromUtf8(labels[i]), m_boxes[i]);
    }
    passwordBox()->setEchoMode(QLineEdit::Password);
    serverBox()->setText(DefaultServer());
    portBox()->setText(QStringLiteral("5190"));
    layout->addWidget(group);
}

QString TTune_ICQ::DefaultServer()
{
    return QStringLiteral("login.nina.chat");
}

void TTune_ICQ::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        for (int i = 0; i < 4; ++i)
            m_remembered[i] = m_boxes[i]->text();
}

void TTune_ICQ::closeKeeping()
{
    accept();
}

void TTune_ICQ::cancel()
{
    for (int i = 0; i < 4; ++i)
        m_boxes[i]->setText(m_remembered[i]);
    reject();
}

void TTune_ICQ::save()
{
    bool saved = false;
    emit saveRequested(&saved);
    if (saved)
        accept();
}
