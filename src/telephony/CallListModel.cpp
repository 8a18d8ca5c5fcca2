// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/CallListModel.h"

#include "telephony/engine/CallLog.h"

// Presents the call log as a table with the newest call on top. The log appends at its end, so
// record() turns a row into an index counted from the back, and data() reads its cells through it.
// The model keeps its own row count, which added() moves one step at a time between the begin and
// end calls the views need. The log is held by reference and must outlive the model.
CallListModel::CallListModel(const CallLog& log, QObject* parent)
    : QAbstractTableModel(parent)
    , m_log(log)
    , m_rows(int(log.records().size()))
{
    connect(&log, &CallLog::appended, this, &CallListModel::added);
}

void CallListModel::added()
{
    const int now = int(m_log.records().size());
    // The list keeps no more: the oldest call, the last row, went as the new one came.
    if (now <= m_rows) {
        beginRemoveRows(QModelIndex(), m_rows - 1, m_rows - 1);
        --m_rows;
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), 0, 0);
    ++m_rows;
    endInsertRows();
}

// A row must be within both the count told to the views and the records the log has now.
const CallRecord* CallListModel::record(int row) const
{
    const QList<CallRecord>& records = m_log.records();
    if (row < 0 || row >= m_rows || row >= records.size())
        return nullptr;
    // With 5 records, row 0 is index 4 and row 4 is index 0.
    return &records.at(records.size() - 1 - row);
}

QString CallListModel::DurationText(int seconds)
{
    // 65 seconds give "1:05"; an hour gives "60:00".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

int CallListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CallListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CallListModel::data(const QModelIndex& index, int role) const
{
    const CallRecord* call = record(index.row());
    if (!call || role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case Time:
        return call->time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case Number:
        return call->number;
    case Name:
        return call->name;
    case Outcome:
        return CallOutcomeText(call->outcome);
    case Duration:
        return DurationText(call->seconds);
    case Message:
        return call->message;
    }
    return QVariant();
}

QVariant CallListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList kCaptions = {
        QStringLiteral("Время"), QStringLiteral("Номер"),        QStringLiteral("Имя"),
        QStringLiteral("Исход"), QStringLiteral("Длительность"), QStringLiteral("Сообщение")};
    // The captions follow the order of Column; value() gives an empty string for a section beyond
    // them.
    return kCaptions.value(section);
}
