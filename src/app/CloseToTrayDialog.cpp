// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CloseToTrayDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CloseToTrayDialog::CloseToTrayDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CloseToTrayDialog"));
    setWindowTitle(QStringLiteral("MyDvorlin"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Автоответчик включён. Оставить программу в трее, "
                                           "чтобы она и дальше отвечала на звонки, или выйти?"),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_dontAsk = new QCheckBox(QStringLiteral("Больше не спрашивать"), this);
    m_dontAsk->setObjectName(QStringLiteral("DontAskAgain"));
    layout->addWidget(m_dontAsk);
    auto* buttons = new QDialogButtonBox(this);
    m_tray = buttons->addButton(QStringLiteral("Оставить в трее"), QDialogButtonBox::AcceptRole);
    m_tray->setObjectName(QStringLiteral("KeepInTray"));
    m_quit = buttons->addButton(QStringLiteral("Выйти"), QDialogButtonBox::DestructiveRole);
    m_quit->setObjectName(QStringLiteral("QuitProgram"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Отмена"));
    m_tray->setDefault(true);
    layout->addWidget(buttons);
    connect(m_tray, &QPushButton::clicked, this, [this] {
        m_choice = CloseChoice::Tray;
        accept();
    });
    connect(m_quit, &QPushButton::clicked, this, [this] {
        m_choice = CloseChoice::Quit;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool CloseToTrayDialog::dontAskAgain() const
{
    return m_dontAsk->isChecked();
}

void CloseToTrayDialog::reset()
{
    m_choice = CloseChoice::Ask;
    m_dontAsk->setChecked(false);
}
