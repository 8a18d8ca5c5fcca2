// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/TImportPreview.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TImportPreview::TImportPreview(const ImportPlan& plan, const QString& caption, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TImportPreview"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);

    m_summary = new QLabel(ImportPreviewText(plan), this);
    m_summary->setObjectName(QStringLiteral("ImportSummary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    m_items = new QTreeWidget(this);
    m_items->setObjectName(QStringLiteral("ImportItems"));
    m_items->setRootIsDecorated(false);
    m_items->setUniformRowHeights(true);
    m_items->setHeaderLabels(
        {QStringLiteral("Строка"), QStringLiteral("Запись"), QStringLiteral("Что будет")});
    QList<QTreeWidgetItem*> rows;
    rows.reserve(plan.items.size());
    for (const ImportItem& item : plan.items) {
        QString what;
        switch (item.status) {
        case ImportItem::Status::Add:
            what = QStringLiteral("добавится");
            break;
        case ImportItem::Status::Duplicate:
            what = QStringLiteral("дубликат: ") + item.reason;
            break;
        case ImportItem::Status::Skipped:
            what = QStringLiteral("не читается: ") + item.reason;
            break;
        }
        auto* row = new QTreeWidgetItem({QString::number(item.line), item.title, what});
        row->setData(0, Qt::UserRole, int(item.status));
        rows << row;
    }
    m_items->addTopLevelItems(rows);
    m_items->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_items->header()->resizeSection(1, 260);
    layout->addWidget(m_items, 1);

    if (!plan.notes.isEmpty()) {
        m_notes = new QPlainTextEdit(plan.notes.join(u'\n'), this);
        m_notes->setObjectName(QStringLiteral("ImportNotes"));
        m_notes->setReadOnly(true);
        m_notes->setMaximumHeight(m_notes->fontMetrics().height() * 6);
        layout->addWidget(m_notes);
    }

    const int duplicates = plan.count(ImportItem::Status::Duplicate);
    m_skipDuplicates = new QCheckBox(
        QStringLiteral("Не добавлять похожие на уже имеющиеся (дубликаты: %1)").arg(duplicates),
        this);
    m_skipDuplicates->setObjectName(QStringLiteral("SkipDuplicates"));
    m_skipDuplicates->setChecked(true);
    m_skipDuplicates->setEnabled(duplicates > 0);
    layout->addWidget(m_skipDuplicates);

    auto* buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(QStringLiteral("Импортировать"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("ImportButton"));
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Even with nothing to add, going on gives the summary of what was left out and why.
    m_import->setEnabled(!plan.items.isEmpty());
    layout->addWidget(buttons);
    resize(640, 420);
}

bool TImportPreview::skipDuplicates() const
{
    return m_skipDuplicates->isChecked();
}
