// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QTimer>

// The files and sub-folders of one folder, as a fax list shows them: name, size and the time of
// the last change, sorted, and kept in step with the folder. A fax being received grows in
// place, which no folder event tells, so the sizes are also looked at again every few seconds
// while someone looks (`setPolling`).
class FaxFolderModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Size, Modified, ColumnCount };

    explicit FaxFolderModel(QObject* parent = nullptr);

    void setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }
    QString filePath(const QModelIndex& index) const;
    // The row of a file of the folder as last read (invalid when it is not listed).
    QModelIndex indexOf(const QString& name) const;
    // Reads the folder again: rows come and go one by one, so the current row and the
    // selection stay on their files.
    void refresh();
    void setPolling(bool on);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // How often the sizes are looked at while polling.
    static constexpr int kPollMs = 2000;

private:
    struct Entry {
        QString name;
        bool folder = false;
        qint64 size = 0;
        QDateTime modified;
    };
    bool before(const Entry& a, const Entry& b) const;
    QList<Entry> read() const;

    QString m_folder;
    QList<Entry> m_entries;
    int m_sortColumn = Name;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    QFileSystemWatcher m_watcher;
    QTimer m_poll;
};
