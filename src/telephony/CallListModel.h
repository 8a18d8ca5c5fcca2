// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>

class CallLog;
struct CallRecord;

// The list of calls as the telephone page shows it: newest first, a row more at the top as each
// call is added (and the oldest gone once the list keeps no more).
class CallListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Number, Name, Outcome, Duration, Message, ColumnCount };

    explicit CallListModel(const CallLog& log, QObject* parent = nullptr);

    // The call of a row; nullptr for none.
    const CallRecord* record(int row) const;
    // "m:ss".
    static QString DurationText(int seconds);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void added();

    const CallLog& m_log;
    int m_rows = 0; // what the views know of; the log may have moved on
};
