// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/ListColours.h"
#include "platform/dbf/DbfFilter.h"
#include "platform/dbf/TableListModel.h"
#include "platform/widgets/PageFrame.h"

class QAction;
class QLineEdit;
class QTableView;

namespace dbf {
class DbfTable;
}

// A sub-page of the organizer that lists the records of one table: the toolbar of list
// commands, a read-only box showing the filter, the grid and the status bar. The grid reads
// the records it shows from the table, never a copy of the table.
class ListPage : public PageFrame {
    Q_OBJECT
public:
    ListPage(const QString& objectName, const QString& gridName, const QString& statusBarName,
             QWidget* parent = nullptr);
    ~ListPage() override;

    QTableView* grid() const { return m_grid; }
    TableListModel* model() const { return m_model; }
    QLineEdit* filterView() const { return m_filterView; }

    // The colours a data cell of the grid is painted with.
    CellColours cellColours(const QModelIndex& index, bool selected, bool focused) const;

protected:
    // A toolbar command with its caption and hint; disabled ones wait for the list commands.
    QAction* addListAction(const char* name, const QString& caption, const QString& hint,
                           const char* icon, bool enabled = true);
    // The read-only filter box with its caption, in a row of its own; a click on it calls
    // filterViewClicked().
    QLineEdit* addFilterView(const QString& objectName, const QString& caption);
    // The grid, below whatever the page has added so far; a double-click calls editRecord().
    void addGrid();

    // Shows the table with these columns. Rows whose finishedField reads "100" are finished.
    void showTable(dbf::DbfTable& table, const QList<TableListModel::Column>& columns,
                   const QString& finishedField = QString());
    // Puts a list filter in force with "Выборка.." in the status bar while it works, then shows
    // the list anew on the current record.
    void putFilter(const dbf::Filter& filter, const QString& shownInFilterView);

    virtual void editRecord() = 0;
    virtual void filterViewClicked() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrentRecord();
    void followGrid();

    dbf::DbfTable* m_table = nullptr;
    QTableView* m_grid = nullptr;
    TableListModel* m_model = nullptr;
    QLineEdit* m_filterView = nullptr;
    int m_finishedField = -1;
};
