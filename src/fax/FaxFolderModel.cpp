// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxFolderModel.h"

#include <QDir>
#include <QFileIconProvider>
#include <QHash>
#include <QLocale>

#include <algorithm>

FaxFolderModel::FaxFolderModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FaxFolderModel::refresh);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &FaxFolderModel::refresh);
}

void FaxFolderModel::setFolder(const QString& folder)
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    beginResetModel();
    m_folder = folder;
    m_entries.clear();
    endResetModel();
    if (QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    refresh();
}

void FaxFolderModel::setPolling(bool on)
{
    if (on) {
        refresh();
        m_poll.start();
    } else {
        m_poll.stop();
    }
}

QString FaxFolderModel::filePath(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return QString();
    return QDir(m_folder).filePath(m_entries.at(index.row()).name);
}

QModelIndex FaxFolderModel::indexOf(const QString& name) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).name == name)
            return index(row, Name);
    }
    return QModelIndex();
}

QList<FaxFolderModel::Entry> FaxFolderModel::read() const
{
    QList<Entry> entries;
    if (m_folder.isEmpty())
        return entries;
    const QFileInfoList found = QDir(m_folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo& info : found)
        entries.append(
            {info.fileName(), info.isDir(), info.isDir() ? 0 : info.size(), info.lastModified()});
    return entries;
}

// Folders before files whatever the order, as a file manager lists them.
bool FaxFolderModel::before(const Entry& a, const Entry& b) const
{
    if (a.folder != b.folder)
        return a.folder;
    const auto ascending = [this](const Entry& x, const Entry& y) {
        switch (m_sortColumn) {
        case Size:
            if (x.size != y.size)
                return x.size < y.size;
            break;
        case Modified:
            if (x.modified != y.modified)
                return x.modified < y.modified;
            break;
        default:
            break;
        }
        const int byLocale = QString::localeAwareCompare(x.name, y.name);
        return byLocale != 0 ? byLocale < 0 : x.name < y.name;
    };
    return m_order == Qt::AscendingOrder ? ascending(a, b) : ascending(b, a);
}

// Looked at every few seconds, over a folder that may hold years of faxes: entries are matched
// by name through a hash, not by searching the list for each.
void FaxFolderModel::refresh()
{
    QHash<QString, Entry> now;
    for (Entry& entry : read())
        now.insert(entry.name, std::move(entry));
    // Gone first, from the bottom up, so the rows above keep their numbers.
    for (int row = int(m_entries.size()) - 1; row >= 0; --row) {
        if (!now.contains(m_entries.at(row).name)) {
            beginRemoveRows(QModelIndex(), row, row);
            m_entries.removeAt(row);
            endRemoveRows();
        }
    }
    QHash<QString, int> rows;
    for (int row = 0; row < m_entries.size(); ++row)
        rows.insert(m_entries.at(row).name, row);
    for (const Entry& entry : std::as_const(now)) {
        const auto known = rows.constFind(entry.name);
        if (known == rows.cend()) {
            const int row = int(
                std::lower_bound(m_entries.cbegin(), m_entries.cend(), entry,
                                 [this](const Entry& a, const Entry& b) { return before(a, b); }) -
                m_entries.cbegin());
            beginInsertRows(QModelIndex(), row, row);
            m_entries.insert(row, entry);
            endInsertRows();
            // The rows below moved down by one.
            for (auto& at : rows)
                at += at >= row ? 1 : 0;
            rows.insert(entry.name, row);
            continue;
        }
        Entry& shown = m_entries[*known];
        if (shown.size != entry.size || shown.modified != entry.modified ||
            shown.folder != entry.folder) {
            shown = entry;
            emit dataChanged(index(*known, 0), index(*known, ColumnCount - 1));
        }
    }
    // A size or time that changed may move a row when the list is sorted by it.
    if (m_sortColumn != Name &&
        !std::is_sorted(m_entries.cbegin(), m_entries.cend(),
                        [this](const Entry& a, const Entry& b) { return before(a, b); }))
        sort(m_sortColumn, m_order);
}

int FaxFolderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int FaxFolderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FaxFolderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry& entry = m_entries.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name:
            return entry.name;
        case Size:
            return entry.folder
                       ? QString()
                       : QLocale(QLocale::Russian)
                             .formattedDataSize(entry.size, 1, QLocale::DataSizeTraditionalFormat);
        case Modified:
            return QLocale(QLocale::Russian).toString(entry.modified, QLocale::ShortFormat);
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == Name) {
        static const QFileIconProvider icons;
        return icons.icon(entry.folder ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    if (role == Qt::ToolTipRole && index.column() == Size && !entry.folder)
        return QStringLiteral("%1 байт").arg(QLocale(QLocale::Russian).toString(entry.size));
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant FaxFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return QStringLiteral("Имя");
    case Size:
        return QStringLiteral("Размер");
    case Modified:
        return QStringLiteral("Изменён");
    default:
        return {};
    }
}

void FaxFolderModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_sortColumn = column;
    m_order = order;
    const QModelIndexList previous = persistentIndexList();
    QStringList names;
    for (const QModelIndex& index : previous)
        names << m_entries.value(index.row()).name;
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [this](const Entry& a, const Entry& b) { return before(a, b); });
    QHash<QString, int> rows;
    for (int row = 0; row < m_entries.size(); ++row)
        rows.insert(m_entries.at(row).name, row);
    QModelIndexList after;
    for (int i = 0; i < previous.size(); ++i)
        after << index(rows.value(names.at(i), -1), previous.at(i).column());
    changePersistentIndexList(previous, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
