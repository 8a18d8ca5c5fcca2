// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/ScanSourceDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ScanSourceDialog::ScanSourceDialog(const QList<ScanSource>& sources, const QString& current,
                                   QWidget* parent)
    : QDialog(parent)
    , m_sources(sources)
{
    setObjectName(QStringLiteral("ScanSourceDialog"));
    setWindowTitle(QStringLiteral("Выбор сканера"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Сканеры:"), this));
    m_list = new QListWidget(this);
    for (const ScanSource& source : sources) {
        m_list->addItem(source.description + QStringLiteral(" — ") + source.name);
        if (source.name == current || (current.isEmpty() && m_list->count() == 1))
            m_list->setCurrentRow(m_list->count() - 1);
    }
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString ScanSourceDialog::chosen() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_sources.size() ? m_sources.at(row).name : QString();
}
