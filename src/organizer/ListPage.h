// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/ListColours.h"
#include "organizer/ListCommands.h"
#include "organizer/engine/Exchange.h"
#include "organizer/engine/TableListModel.h"
#include "platform/dbf/DbfFilter.h"
#include "ui/PageFrame.h"

class ListCursor;
class ListExchange;
struct OrganizerState;
class QAction;
class QMenu;
class QPrinter;
class RecordDialog;
class TFindDialog;
class TPreViewPRN;
class QLineEdit;
class QTableView;

namespace dbf {
class DbfTable;
}

// A sub-page of the organizer that lists the records of one table: the toolbar of list
// commands, a read-only box showing the filter, the grid and the status bar. The grid reads
// the records it shows from the table, never a copy of the table. A value typed into a cell
// passes the checks of the record dialog before it is stored.
class ListPage : public PageFrame, public TableListModel::EditRules {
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

    // Panel 0 the current record's number, panel 1 the record count, panel 2 its title.
    void refreshStatus() override;

    // The record dialog, for a new record or for the current one (nothing on an empty list).
    void addRecord();
    void editRecord();

    // The list commands. The current field is that of the grid's current cell once the grid
    // has had the focus; sort and find do nothing before.
    const QString& currentField() const;
    const ListSort& sort() const { return m_sort; }
    void sortList();
    void openFind();
    // One search with the text and options given (the find dialog's, by default).
    bool findNext(const QString& text, const FindOptions& options);
    void findNext();
    void deleteRecord();
    // The print preview of the list; printListTo() draws the pages themselves.
    void printList();
    bool printListTo(QPrinter& printer);

    // The find dialog the lists share.
    void setFindDialog(TFindDialog* dialog) { m_findDialog = dialog; }

    // The import and export of the list (none before the page is attached to the state).
    ListExchange* exchange() const { return m_exchange; }
    // The records of the rows selected in the grid, in the list's order.
    QList<std::uint32_t> selectedRecords() const;
    // The grid's context menu ("Экспорт выделенных").
    QMenu* contextMenu() const { return m_contextMenu; }

protected:
    // A toolbar command with its caption and hint.
    QAction* addListAction(const char* name, const QString& caption, const QString& hint,
                           const char* icon);
    // The delete, sort, find and print commands, with their names and hints.
    struct ListCommandNames {
        const char* name;
        QString hint;
    };
    void addListCommands(const ListCommandNames& remove, const ListCommandNames& sort,
                         const ListCommandNames& find, const ListCommandNames& print);
    // "Импорт" and "Экспорт" on the toolbar and "Экспорт выделенных" in the grid's context
    // menu, with their names and hints; with vCard 4.0 the export offers it beside 3.0.
    struct ExchangeNames {
        const char* importName;
        QString importHint;
        const char* exportName;
        QString exportHint;
        const char* selectedName;
    };
    void addExchangeCommands(const ExchangeNames& names, bool offerVCard4 = false);
    // Makes the import and export of the list work, for records of the kind.
    void attachExchange(OrganizerState& state, ExchangeKind kind);
    // After an import added records: the list shows them.
    virtual void recordsImported(const ImportPlan& plan, const ImportOutcome& outcome);

    // The read-only filter box with its caption, in a row of its own; a click on it calls
    // filterViewClicked().
    QLineEdit* addFilterView(const QString& objectName, const QString& caption);
    // The grid, below whatever the page has added so far; a double-click calls editRecord().
    void addGrid();

    // Shows the table with these columns, in file order. Rows whose finishedField reads "100"
    // are finished. The sort index is kept in indexPath; printed lists carry the title.
    void showTable(dbf::DbfTable& table, const QList<TableListModel::Column>& columns,
                   const QString& finishedField, const QString& indexPath, const QString& title);
    // Shows the list anew, on the current record.
    void refreshList();
    // Puts a list filter in force with "Выборка.." in the status bar while it works, then shows
    // the list anew on the current record.
    void putFilter(const dbf::Filter& filter, const QString& shownInFilterView);

    // The list's record dialog, made when first needed.
    virtual RecordDialog* recordDialog() = 0;
    // The title of the current record in the status bar.
    virtual QString statusTitle() const;
    // After the record dialog stored a record (or failed to).
    virtual void recordSaved() {}
    virtual void filterViewClicked() = 0;
    // Called before the current record is deleted.
    virtual void recordDeleting() {}

    // The card preview the list's record dialog shows its card in, made when first needed.
    TPreViewPRN* cardPreview();
    // A record dialog made by the page: its saves reach recordSaved().
    void adopt(RecordDialog* dialog);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QString refusal(const dbf::Field& field, const QString& title, QString& text) const override;

private:
    // At the first showing of the list, once its rows are there.
    void sizeColumnsOnce();

    dbf::DbfTable* m_table = nullptr;
    QTableView* m_grid = nullptr;
    TableListModel* m_model = nullptr;
    QLineEdit* m_filterView = nullptr;
    ListCursor* m_cursor = nullptr;
    int m_finishedField = -1;
    QString m_indexPath;
    QString m_title;
    bool m_columnsSized = false;
    QString m_heldStatus; // shown in panel 2 while the current record stays m_heldAt
    std::uint32_t m_heldAt = 0;
    TPreViewPRN* m_preview = nullptr;
    ListSort m_sort;
    TFindDialog* m_findDialog = nullptr;
    ListExchange* m_exchange = nullptr;
    QMenu* m_contextMenu = nullptr;
};
