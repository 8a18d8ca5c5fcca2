// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ChoiceDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ChoiceDialog::ChoiceDialog(const QString& objectName, const QString& caption, const QString& label,
                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(label, this));
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(m_buttons);
}

void ChoiceDialog::setChoices(const QStringList& entries, int current)
{
    m_list->clear();
    m_list->addItems(entries);
    if (!entries.isEmpty())
        m_list->setCurrentRow(current >= 0 && current < entries.size() ? current : 0);
}

void ChoiceDialog::setAcceptText(const QString& text)
{
    m_buttons->button(QDialogButtonBox::Ok)->setText(text);
}

int ChoiceDialog::chosenRow() const
{
    return m_list->currentRow();
}
