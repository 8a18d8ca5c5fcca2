// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/TFindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the search dialog and hands out what the user entered; the searching itself is left to
// whoever receives findRequested(). That receiver reads text() and options() when the signal
// arrives. Cancelling only hides the dialog, so the text and the choices are still there when the
// same dialog is shown again.
TFindDialog::TFindDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("Найти"));
    setModal(false);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_wholeWord = new QCheckBox(QStringLiteral("Только слово целиком"), this);
    m_matchCase = new QCheckBox(QStringLiteral("С учётом регистра"), this);
    auto* direction = new QGroupBox(QStringLiteral("Направление"), this);
    auto* directionRow = new QHBoxLayout(direction);
    m_up = new QRadioButton(QStringLiteral("Вверх"), direction);
    m_down = new QRadioButton(QStringLiteral("Вниз"), direction);
    // Radio buttons with the same parent exclude each other, and one has to be on from the start
    // for the direction to be visible.
    m_down->setChecked(true);
    directionRow->addWidget(m_up);
    directionRow->addWidget(m_down);

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    // A button with the action role neither accepts nor rejects the dialog, so it stays open after
    // a click and the search can be repeated.
    QPushButton* find =
        buttons->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::ActionRole);
    find->setObjectName(QStringLiteral("FindNext"));
    find->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(find, &QPushButton::clicked, this, &TFindDialog::findRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);

    auto* layout = new QGridLayout(this);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("Что:"), this));
    textRow->addWidget(m_text, 1);
    layout->addLayout(textRow, 0, 0, 1, 2);
    auto* options = new QVBoxLayout;
    options->addWidget(m_wholeWord);
    options->addWidget(m_matchCase);
    layout->addLayout(options, 1, 0);
    layout->addWidget(direction, 1, 1);
    // The buttons fill column 2 beside both rows.
    layout->addWidget(buttons, 0, 2, 2, 1);
}

QString TFindDialog::text() const
{
    return m_text->text();
}

FindOptions TFindDialog::options() const
{
    // The order follows the members of FindOptions: whole word, match case, downwards. Only m_down
    // is read, so a false last value means searching up.
    return {m_wholeWord->isChecked(), m_matchCase->isChecked(), m_down->isChecked()};
}
