// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfTable.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QList>
#include <QString>

// A table shown as a list: one row per record a scan of the table visits (its filter, its
// deletions and its index order respected), one column per chosen field. Rows are read from
// the file only when a view asks for them, so a long table costs no more than its visible part.
class TableListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
    };

    // What an edit in place must pass, and the steps around storing it: the page that shows
    // the list gives the same rules and steps as its record dialog.
    class EditRules {
    public:
        virtual ~EditRules() = default;
        // Why the text typed into a cell of `field`, titled `title`, cannot be stored (empty
        // when it can); an accepted text may be put into the form to store.
        virtual QString refusal(const dbf::Field& field, const QString& title,
                                QString& text) const = 0;
        // The table stands on the record about to change, as it is still stored.
        virtual void aboutToStore(dbf::DbfTable& table) { Q_UNUSED(table); }
        // The table stands on the record as now stored.
        virtual void stored(dbf::DbfTable& table) { Q_UNUSED(table); }
    };

    // The field name of a column, asked of headerData().
    static constexpr int FieldRole = Qt::UserRole + 1;

    TableListModel(dbf::DbfTable& table, QList<Column> columns, QObject* parent = nullptr);

    // The rules stay the caller's; none lets any text through.
    void setEditRules(EditRules* rules) { m_rules = rules; }

    // Takes the rows anew from the table (after a filter, a sort or a change of records).
    void refresh();
    std::uint32_t recnoAt(int row) const;
    int rowOf(std::uint32_t recno) const;
    // The text of any field of the record in a row (not only a shown one); empty when
    // the row or the field does not exist.
    QString textAt(int row, int field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Cells can be edited in place: the value is written to its record at once, and in an
    // indexed table the row moves to its new place.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A value edited in place was refused or could not be stored; the record keeps what it
    // had, and `error` says why.
    void writeFailed(const QString& error);

public:
    // How many records were read from the file since the last refresh (for tests and measures).
    int recordsRead() const { return m_recordsRead; }

private:
    const QByteArray* record(int row) const;
    // Moves the row of a record whose key changed to its place in the index's order.
    void followOrder(int row);

    dbf::DbfTable& m_table;
    EditRules* m_rules = nullptr;
    QList<Column> m_columns;
    QList<int> m_fieldIndexes;
    QList<std::uint32_t> m_rows;
    mutable QCache<int, QByteArray> m_cache{512};
    mutable int m_recordsRead = 0;
};
