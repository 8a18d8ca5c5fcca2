// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListPage.h"

#include "organizer/ListFilters.h"
#include "platform/dbf/DbfTable.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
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
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setItemDelegate(new ListCellDelegate(*this));
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    const CellColours titles = ChooseCellColours({.title = true});
    m_grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: %2; }")
            .arg(titles.background.name(), titles.text.name()));
    connect(m_grid, &QTableView::doubleClicked, this, [this] { editRecord(); });
    addStatusBar(statusBarName, PageStatusBar::CentredNumbers | PageStatusBar::WithGauge);
}

ListPage::~ListPage() = default;

QAction* ListPage::addListAction(const char* name, const QString& caption, const QString& hint,
                                 const char* icon, bool enabled)
{
    QAction* action = toolBar()->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setEnabled(enabled);
    return action;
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
                         const QString& finishedField)
{
    m_table = &table;
    auto* model = new TableListModel(table, columns, this);
    m_grid->setModel(model);
    delete m_model;
    m_model = model;
    m_finishedField = finishedField.isEmpty() ? -1 : table.fieldIndex(finishedField);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ListPage::followGrid);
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
    if (m_model)
        m_model->refresh();
    showCurrentRecord();
}

CellColours ListPage::cellColours(const QModelIndex& index, bool selected, bool focused) const
{
    CellState cell;
    cell.finished =
        m_finishedField >= 0 && m_model &&
        m_model->textAt(index.row(), m_finishedField).trimmed() == QStringView(kFinishedReadiness);
    cell.selected = selected;
    cell.focused = focused;
    return ChooseCellColours(cell);
}

void ListPage::showCurrentRecord()
{
    if (!m_model || !m_table)
        return;
    const int row = m_model->rowOf(m_table->recNo());
    if (row >= 0)
        m_grid->selectRow(row);
}

void ListPage::followGrid()
{
    if (!m_model || !m_table)
        return;
    const std::uint32_t recno = m_model->recnoAt(m_grid->currentIndex().row());
    if (recno != 0 && recno != m_table->recNo())
        m_table->setRecNo(recno);
}

bool ListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filterView && event->type() == QEvent::MouseButtonRelease) {
        filterViewClicked();
        return true;
    }
    return PageFrame::eventFilter(watched, event);
}
