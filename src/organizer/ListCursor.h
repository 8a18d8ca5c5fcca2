// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QTableView;
class TableListModel;

namespace dbf {
class DbfTable;
}

// Keeps the grid of a list and its table on the same record: a row made current in the grid
// makes its record the table's current one, and showCurrentRecord() puts the grid on the
// table's current record. It also keeps the current field, that of the grid's current cell,
// once the grid has had the focus (before, there is none).
class ListCursor : public QObject {
    Q_OBJECT
public:
    explicit ListCursor(QTableView& grid);

    // The grid shows this model of the table now (set it on the grid first).
    void follow(dbf::DbfTable& table, TableListModel& model);

    // Selects the row of the table's current record; with a column, that cell is the current one.
    void showCurrentRecord(int column = -1);

    const QString& currentField() const { return m_currentField; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followGrid();
    void followCurrentCell();

    QTableView& m_grid;
    dbf::DbfTable* m_table = nullptr;
    TableListModel* m_model = nullptr;
    QString m_currentField;
};
