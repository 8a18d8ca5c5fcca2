// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListPage.h"

#include "organizer/FieldRules.h"
#include "organizer/ListCursor.h"
#include "organizer/ListExchange.h"
#include "organizer/ListFilters.h"
#include "organizer/RecordDialog.h"
#include "organizer/TFindDialog.h"
#include "organizer/TPreViewPRN.h"
#include "organizer/engine/ListPrintout.h"
#include "platform/dbf/DbfTable.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Paints each data cell in the colours the list chooses for it.
class ListCellDelegate : public QStyledItemDelegate {
public:
    explicit ListCellDelegate(const ListPage& page)
        : QStyledItemDelegate(const_cast<ListPage*>(&page))
        , m_page(page)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        const bool focused = option->state & QStyle::State_HasFocus;
        const CellColours colours = m_page.cellColours(index, selected, focused);
        if (!colours.background.isValid())
            return;
        option->backgroundBrush = colours.background;
        // A selected cell is filled with the highlight colours, any other with the brush.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::Highlight, colours.background);
            option->palette.setColor(group, QPalette::HighlightedText, colours.text);
            option->palette.setColor(group, QPalette::Text, colours.text);
        }
    }

private:
    const ListPage& m_page;
};

} // namespace

ListPage::ListPage(const QString& objectName, const QString& gridName, const QString& statusBarName,
                   QWidget* parent)
    : PageFrame(objectName, parent)
{
    m_grid = new QTableView(this);
    m_grid->setObjectName(gridName);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected, for "Экспорт выделенных"; the current row is the current
    // record.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A cell is edited in place by typing or F2; a double-click opens the record's dialog.
    m_grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_grid->setItemDelegate(new ListCellDelegate(*this));
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    const CellColours titles = ChooseCellColours({.title = true});
    m_grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: %2; }")
            .arg(titles.background.name(), titles.text.name()));
    connect(m_grid, &QTableView::doubleClicked, this, &ListPage::editRecord);
    m_cursor = new ListCursor(*m_grid);
    addStatusBar(statusBarName, PageStatusBar::CentredNumbers | PageStatusBar::WithGauge);
}

ListPage::~ListPage() = default;

QAction* ListPage::addListAction(const char* name, const QString& caption, const QString& hint,
                                 const char* icon)
{
    QAction* action = toolBar()->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    return action;
}

void ListPage::addListCommands(const ListCommandNames& remove, const ListCommandNames& sort,
                               const ListCommandNames& find, const ListCommandNames& print)
{
    connect(addListAction(remove.name, QStringLiteral("Удалить"), remove.hint, "list-remove"),
            &QAction::triggered, this, &ListPage::deleteRecord);
    connect(
        addListAction(sort.name, QStringLiteral("Сортировать"), sort.hint, "view-sort-ascending"),
        &QAction::triggered, this, &ListPage::sortList);
    connect(addListAction(find.name, QStringLiteral("Искать"), find.hint, "edit-find"),
            &QAction::triggered, this, &ListPage::openFind);
    connect(addListAction(print.name, QStringLiteral("Печать"), print.hint, "document-print"),
            &QAction::triggered, this, &ListPage::printList);
}

void ListPage::addExchangeCommands(const ExchangeNames& names, bool offerVCard4)
{
    connect(addListAction(names.importName, QStringLiteral("Импорт"), names.importHint,
                          "document-import"),
            &QAction::triggered, this, [this] {
                if (m_exchange)
                    m_exchange->importFile();
            });
    QAction* exportAction = addListAction(names.exportName, QStringLiteral("Экспорт"),
                                          names.exportHint, "document-export");
    connect(exportAction, &QAction::triggered, this, [this] {
        if (m_exchange)
            m_exchange->exportAll();
    });
    m_contextMenu = new QMenu(this);
    QAction* selected = m_contextMenu->addAction(
        QIcon::fromTheme(QStringLiteral("document-export")), QStringLiteral("Экспорт выделенных"));
    selected->setObjectName(QString::fromLatin1(names.selectedName));
    connect(selected, &QAction::triggered, this, [this] {
        if (m_exchange)
            m_exchange->exportRecords(selectedRecords());
    });
    if (offerVCard4) {
        // The toolbar's button writes vCard 3.0, which every address book reads; its menu
        // offers 4.0 as well.
        auto* versions = new QMenu(this);
        QAction* v3 = versions->addAction(QStringLiteral("vCard 3.0"));
        v3->setObjectName(QString::fromLatin1(names.exportName) + QStringLiteral("V3"));
        connect(v3, &QAction::triggered, this, [this] {
            if (m_exchange)
                m_exchange->exportAll(VCardVersion::V30);
        });
        QAction* v4 = versions->addAction(QStringLiteral("vCard 4.0 (RFC 6350)"));
        v4->setObjectName(QString::fromLatin1(names.exportName) + QStringLiteral("V4"));
        connect(v4, &QAction::triggered, this, [this] {
            if (m_exchange)
                m_exchange->exportAll(VCardVersion::V40);
        });
        exportAction->setMenu(versions);
        if (auto* button = qobject_cast<QToolButton*>(toolBar()->widgetForAction(exportAction)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
        QAction* selected4 =
            m_contextMenu->addAction(QStringLiteral("Экспорт выделенных в vCard 4.0"));
        selected4->setObjectName(QString::fromLatin1(names.selectedName) + QStringLiteral("V4"));
        connect(selected4, &QAction::triggered, this, [this] {
            if (m_exchange)
                m_exchange->exportRecords(selectedRecords(), VCardVersion::V40);
        });
    }
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click outside the selection selects the row clicked, as file managers do.
        const QModelIndex index = m_grid->indexAt(at);
        if (index.isValid() && !m_grid->selectionModel()->isRowSelected(index.row()))
            m_grid->setCurrentIndex(index);
        const bool any = !selectedRecords().isEmpty() && m_exchange;
        for (QAction* action : m_contextMenu->actions())
            action->setEnabled(any);
        m_contextMenu->popup(m_grid->viewport()->mapToGlobal(at));
    });
}

void ListPage::attachExchange(OrganizerState& state, ExchangeKind kind)
{
    if (m_exchange)
        return;
    m_exchange = new ListExchange(*this, state, kind);
    connect(m_exchange, &ListExchange::imported, this,
            [this](const ImportPlan& plan, const ImportOutcome& outcome) {
                recordsImported(plan, outcome);
            });
}

void ListPage::recordsImported(const ImportPlan&, const ImportOutcome&)
{
    refreshList();
}

QList<std::uint32_t> ListPage::selectedRecords() const
{
    QList<std::uint32_t> records;
    if (!m_model || !m_grid->selectionModel())
        return records;
    QList<int> rows;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    for (const int row : std::as_const(rows)) {
        const std::uint32_t recno = m_model->recnoAt(row);
        if (recno != 0)
            records << recno;
    }
    return records;
}

QLineEdit* ListPage::addFilterView(const QString& objectName, const QString& caption)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, this));
    m_filterView = new QLineEdit(this);
    m_filterView->setObjectName(objectName);
    m_filterView->setReadOnly(true);
    m_filterView->installEventFilter(this);
    row->addWidget(m_filterView, 1);
    content()->addLayout(row);
    return m_filterView;
}

void ListPage::addGrid()
{
    content()->addWidget(m_grid, 1);
}

void ListPage::showTable(dbf::DbfTable& table, const QList<TableListModel::Column>& columns,
                         const QString& finishedField, const QString& indexPath,
                         const QString& title)
{
    m_table = &table;
    m_indexPath = indexPath;
    m_title = title;
    // A table just opened is in file order.
    m_sort.SortedColumn = -1;
    auto* model = new TableListModel(table, columns, this);
    model->setEditRules(this);
    // The same columns shown anew (the tables opened again under another password) keep the
    // widths they had.
    QList<int> widths;
    if (m_model && m_model->columnCount() == columns.size()) {
        for (int column = 0; column < columns.size(); ++column)
            widths << m_grid->columnWidth(column);
    }
    m_grid->setModel(model);
    for (int column = 0; column < widths.size(); ++column)
        m_grid->setColumnWidth(column, widths.at(column));
    delete m_model;
    m_model = model;
    m_finishedField = finishedField.isEmpty() ? -1 : table.fieldIndex(finishedField);
    m_cursor->follow(table, *model);
    connect(model, &TableListModel::writeFailed, this, [this](const QString& error) {
        Prompter::current().inform(error, m_title, PromptIcon::Error, this);
    });
}

QString ListPage::refusal(const dbf::Field& field, const QString& title, QString& text) const
{
    return CellRefusal(field, title, text);
}

void ListPage::refreshList()
{
    m_heldStatus.clear();
    const int column = m_grid->currentIndex().column();
    if (m_model)
        m_model->refresh();
    m_cursor->showCurrentRecord(column);
    sizeColumnsOnce();
}

void ListPage::sizeColumnsOnce()
{
    if (m_columnsSized || !m_model || m_model->columnCount() == 0 || !m_grid->isVisible())
        return;
    // Wide enough for each title and for the rows in sight; later the user's widths stay.
    m_grid->horizontalHeader()->setResizeContentsPrecision(0);
    m_grid->resizeColumnsToContents();
    m_columnsSized = true;
}

void ListPage::showEvent(QShowEvent* event)
{
    PageFrame::showEvent(event);
    sizeColumnsOnce();
}

void ListPage::putFilter(const dbf::Filter& filter, const QString& shownInFilterView)
{
    if (!m_table)
        return;
    if (!filter.isEmpty()) {
        statusBar()->setPanel(2, QStringLiteral("Выборка.."));
        statusBar()->repaint();
    }
    if (m_table->isOpen())
        ApplyListFilter(*m_table, filter);
    statusBar()->setPanel(2, QString());
    if (m_filterView)
        m_filterView->setText(shownInFilterView);
    refreshList();
}

CellColours ListPage::cellColours(const QModelIndex& index, bool selected, bool focused) const
{
    CellState cell;
    cell.finished =
        m_finishedField >= 0 && m_model &&
        m_model->textAt(index.row(), m_finishedField).trimmed() == QStringView(kFinishedReadiness);
    cell.sortedColumn = index.column() == m_sort.SortedColumn;
    cell.selected = selected;
    cell.focused = focused;
    return ChooseCellColours(cell);
}

void ListPage::refreshStatus()
{
    if (!m_table || !m_table->isOpen())
        return;
    statusBar()->setPanel(0, QString::number(m_table->recNo()));
    statusBar()->setPanel(1, QString::number(m_table->recordCount()));
    // The outcome of a search stays until the user moves on or does something else.
    if (!m_heldStatus.isEmpty() && m_table->recNo() == m_heldAt) {
        statusBar()->setPanel(2, m_heldStatus);
        return;
    }
    m_heldStatus.clear();
    statusBar()->setPanel(2, m_table->recNo() != 0 ? statusTitle() : QString());
}

const QString& ListPage::currentField() const
{
    return m_cursor->currentField();
}

QString ListPage::statusTitle() const
{
    return m_table->asString(QStringLiteral("TEMA"));
}

TPreViewPRN* ListPage::cardPreview()
{
    if (!m_preview)
        m_preview = new TPreViewPRN(this);
    return m_preview;
}

void ListPage::adopt(RecordDialog* dialog)
{
    connect(dialog, &RecordDialog::saved, this, [this] { recordSaved(); });
}

void ListPage::addRecord()
{
    if (RecordDialog* dialog = recordDialog())
        dialog->addRecord();
}

void ListPage::editRecord()
{
    if (RecordDialog* dialog = recordDialog())
        dialog->editCurrent();
}

bool ListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filterView && event->type() == QEvent::MouseButtonRelease) {
        filterViewClicked();
        return true;
    }
    return PageFrame::eventFilter(watched, event);
}

void ListPage::sortList()
{
    if (currentField().isEmpty() || !m_table || !m_table->isOpen())
        return;
    const int column = m_grid->currentIndex().column();
    QString error;
    // The grid is left alone while the order changes under it.
    m_grid->setUpdatesEnabled(false);
    const bool ok = SortList(*m_table, m_sort, currentField(), column, m_indexPath, &error);
    refreshList();
    m_grid->setUpdatesEnabled(true);
    if (!ok)
        Prompter::current().inform(error, m_title, PromptIcon::Error, this);
}

void ListPage::openFind()
{
    if (currentField().isEmpty() || !m_findDialog)
        return;
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
}

void ListPage::findNext()
{
    if (m_findDialog)
        findNext(m_findDialog->text(), m_findDialog->options());
}

bool ListPage::findNext(const QString& text, const FindOptions& options)
{
    if (currentField().isEmpty() || !m_table)
        return false;
    if (!FindWords(text, options.matchCase).isEmpty()) {
        statusBar()->setPanel(2, FindRunningText(text));
        statusBar()->repaint();
    }
    const bool found = FindInList(*m_table, currentField(), text, options);
    refreshList();
    m_heldStatus = FindResultText(text, found);
    m_heldAt = m_table->recNo();
    statusBar()->setPanel(2, m_heldStatus);
    return found;
}

void ListPage::deleteRecord()
{
    if (!m_table || !m_table->isOpen() || m_table->recNo() == 0)
        return;
    const PromptButton answer = Prompter::current().message(
        {QStringLiteral("Удалить строку?"), QStringLiteral("Подтверждение удаления"),
         PromptIcon::Question, PromptButton::Ok | PromptButton::Cancel, PromptButton::Ok, this});
    if (answer != PromptButton::Ok)
        return;
    m_grid->setEnabled(false);
    recordDeleting();
    QString error;
    const bool ok = DeleteCurrentRecord(*m_table, &error);
    refreshList();
    m_grid->setEnabled(true);
    if (!ok)
        Prompter::current().inform(error, m_title, PromptIcon::Error, this);
}

void ListPage::printList()
{
    if (!m_table || !m_model)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(m_title);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { printListTo(*target); });
    Prompter::current().execDialog(preview);
    // Afterwards the list stands on its first record.
    m_table->first();
    refreshList();
}

bool ListPage::printListTo(QPrinter& printer)
{
    if (!m_model)
        return false;
    QList<int> widths;
    for (int column = 0; column < m_model->columnCount(); ++column)
        widths << m_grid->columnWidth(column);
    return PrintList(printer, printer.resolution(), *m_model, widths, m_title);
}
