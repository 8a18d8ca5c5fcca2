// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TInputPWD.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TInputPWD::TInputPWD(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TInputPWD"));
    setWindowTitle(QStringLiteral("Password"));
    setModal(true);
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("PasswordEdit"));
    m_entry->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* label = new QLabel(QStringLiteral("Введите главный пароль:"), this);
    label->setObjectName(QStringLiteral("PasswordLabel"));
    label->setBuddy(m_entry);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_entry);
    layout->addWidget(buttons);
    adjustSize();
    setFixedWidth(260);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TInputPWD::text() const
{
    return m_entry->text();
}
