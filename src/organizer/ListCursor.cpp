// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListCursor.h"

#include "organizer/engine/TableListModel.h"
#include "platform/dbf/DbfTable.h"

#include <QEvent>
#include <QTableView>

ListCursor::ListCursor(QTableView& grid)
    : QObject(&grid)
    , m_grid(grid)
{
    // The current field follows the current cell once the grid has the focus.
    m_grid.installEventFilter(this);
}

void ListCursor::follow(dbf::DbfTable& table, TableListModel& model)
{
    m_table = &table;
    m_model = &model;
    connect(m_grid.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ListCursor::followGrid);
    connect(m_grid.selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ListCursor::followCurrentCell);
}

void ListCursor::showCurrentRecord(int column)
{
    if (!m_model || !m_table)
        return;
    const int row = m_model->rowOf(m_table->recNo());
    if (row < 0)
        return;
    m_grid.selectRow(row);
    if (column >= 0)
        m_grid.setCurrentIndex(m_model->index(row, column));
}

void ListCursor::followGrid()
{
    if (!m_model || !m_table)
        return;
    const std::uint32_t recno = m_model->recnoAt(m_grid.currentIndex().row());
    if (recno != 0 && recno != m_table->recNo())
        m_table->setRecNo(recno);
}

void ListCursor::followCurrentCell()
{
    if (!m_model || !m_grid.hasFocus())
        return;
    const QModelIndex current = m_grid.currentIndex();
    if (!current.isValid())
        return;
    const QVariant field =
        m_model->headerData(current.column(), Qt::Horizontal, TableListModel::FieldRole);
    if (field.isValid())
        m_currentField = field.toString();
}

bool ListCursor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_grid && event->type() == QEvent::FocusIn)
        followCurrentCell();
    return QObject::eventFilter(watched, event);
}
