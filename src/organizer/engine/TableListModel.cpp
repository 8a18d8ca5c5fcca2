// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/TableListModel.h"

#include <QDate>
#include <QLocale>

// Shows the visible records of a DBF table as an editable Qt table model. refresh() has to run
// first: it takes the list of record numbers, one per row, and finds the field behind each column.
// Record bytes are read when a cell is asked for and are kept by row number, so a change in row
// order also has to clear them. An edit is stored through the table's own cursor, after which the
// row moves to its new place in the index.
TableListModel::TableListModel(dbf::DbfTable& table, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_columns(std::move(columns))
{}

void TableListModel::refresh()
{
    beginResetModel();
    m_cache.clear();
    m_recordsRead = 0;
    m_fieldIndexes.clear();
    // A negative index marks a column without a field; flags() and setData() refuse to edit it.
    for (const Column& column : m_columns)
        m_fieldIndexes << m_table.fieldIndex(column.field);
    m_rows = m_table.isOpen() ? m_table.visibleRecords() : QList<std::uint32_t>();
    endResetModel();
}

// Gives 0 for a row outside the list; DBF record numbers start at 1.
std::uint32_t TableListModel::recnoAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : 0;
}

int TableListModel::rowOf(std::uint32_t recno) const
{
    return int(m_rows.indexOf(recno));
}

// `field` counts the table's fields, not the model's columns, and the text comes without the date
// and decimal formatting of data().
QString TableListModel::textAt(int row, int field) const
{
    if (row < 0 || row >= m_rows.size() || field < 0)
        return {};
    const QByteArray* bytes = record(row);
    return bytes ? m_table.fieldText(*bytes, field) : QString();
}

int TableListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TableListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Returns null when the record cannot be read. A failed read is not cached, so the next request
// tries again.
const QByteArray* TableListModel::record(int row) const
{
    if (QByteArray* cached = m_cache.object(row))
        return cached;
    auto* bytes = new QByteArray;
    if (!const_cast<dbf::DbfTable&>(m_table).readRecord(m_rows.at(row), bytes)) {
        delete bytes;
        return nullptr;
    }
    ++m_recordsRead;
    m_cache.insert(row, bytes);
    return bytes;
}

QVariant TableListModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() ||
        index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const QByteArray* bytes = record(index.row());
    if (!bytes)
        return {};
    const int field = m_fieldIndexes.at(index.column());
    QString text = m_table.fieldText(*bytes, field);
    if (field < 0 || text.isEmpty())
        return text;
    const dbf::Field& column = m_table.fields().at(field);
    if (column.type == 'D') {
        // Dates as people write them.
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        // 20240305 is shown as 05.03.2024; text that is no valid date is shown as stored.
        if (date.isValid())
            text = date.toString(QStringLiteral("dd.MM.yyyy"));
    } else if ((column.type == 'N' || column.type == 'F') && column.decimals > 0) {
        // Fractions with the decimal sign of the program's language ("1500,50").
        text.replace(u'.', QLocale().decimalPoint());
    }
    return text;
}

QVariant TableListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == FieldRole && orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section).field)
                                                          : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section).title)
                                                          : QVariant();
    return section + 1;
}

Qt::ItemFlags TableListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && m_fieldIndexes.value(index.column(), -1) >= 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TableListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    const int field = m_fieldIndexes.value(index.column(), -1);
    if (field < 0)
        return false;
    const dbf::Field& column = m_table.fields().at(field);
    QString text = value.toString();
    if (m_rules) {
        const QString refusal = m_rules->refusal(column, m_columns.at(index.column()).title, text);
        if (!refusal.isEmpty()) {
            emit writeFailed(refusal);
            return false;
        }
    }
    if (column.type == 'D' && !text.trimmed().isEmpty()) {
        // Typed as shown; stored as the table keeps dates.
        const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
        // Text that does not parse as a date goes on to the table unchanged.
        text = date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : text;
    }
    // This moves the table's current record and does not move it back. aboutToStore() runs with
    // the cursor on the record but before edit().
    bool ok = m_table.setRecNo(m_rows.at(index.row()));
    if (ok && m_rules)
        m_rules->aboutToStore(m_table);
    ok = ok && m_table.edit() && m_table.setString(column.name, text) && m_table.post();
    if (!ok) {
        // Taken before cancel(), so that the message is about the step that failed.
        const QString error = m_table.errorString();
        m_table.cancel();
        emit writeFailed(error);
        return false;
    }
    if (m_rules)
        m_rules->stored(m_table);
    // The cached bytes are from before the edit; without this the views would be told of a change
    // and read the old text again.
    m_cache.remove(index.row());
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    if (m_table.isIndexed())
        followOrder(index.row());
    return true;
}

void TableListModel::followOrder(int row)
{
    const std::uint32_t recno = m_rows.at(row);
    const qint64 place = m_table.orderOf(recno);
    // The other rows keep their order: the first of them that comes after the record in the
    // index is where it goes.
    auto after = [&](int other) {
        return m_table.orderOf(m_rows.at(other)) > place;
    };
    int low = 0;
    int high = int(m_rows.size()) - 1;
    // Binary search over the other rows, numbered as if `row` were absent. With five rows and row
    // 1 now belonging between rows 3 and 4, `middle` is 2 (row 3, not after), then 3 (row 4,
    // after), and `low` ends at 3.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (after(middle < row ? middle : middle + 1))
            high = middle;
        else
            low = middle + 1;
    }
    // `low` counts the other rows before the record.
    if (low == row)
        return;
    // Qt wants the row to insert before, counted while the moved row is still in place, so a move
    // down needs one more: 4 in the example, while the final position is 3.
    const int destination = low > row ? low + 1 : low;
    if (!beginMoveRows({}, row, row, {}, destination))
        return;
    m_rows.move(row, low);
    // Rows between the old and new place have shifted, so bytes kept by row number would now show
    // under the wrong records.
    m_cache.clear();
    endMoveRows();
}
