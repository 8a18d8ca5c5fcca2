// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/FaxFolderModel.h"

#include <QDir>
#include <QFileIconProvider>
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
        return QString::localeAwareCompare(x.name, y.name) < 0 ||
               (QString::localeAwareCompare(x.name, y.name) == 0 && x.name < y.name);
    };
    return m_order == Qt::AscendingOrder ? ascending(a, b) : ascending(b, a);
}

void FaxFolderModel::refresh()
{
    QList<Entry> now = read();
    // Gone first, from the bottom up, so the rows above keep their numbers.
    for (int row = int(m_entries.size()) - 1; row >= 0; --row) {
        const QString& name = m_entries.at(row).name;
        if (std::none_of(now.cbegin(), now.cend(),
                         [&name](const Entry& entry) { return entry.name == name; })) {
            beginRemoveRows(QModelIndex(), row, row);
            m_entries.removeAt(row);
            endRemoveRows();
        }
    }
    for (const Entry& entry : std::as_const(now)) {
        auto known = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&entry](const Entry& e) { return e.name == entry.name; });
        if (known == m_entries.end()) {
            const int row = int(
                std::lower_bound(m_entries.cbegin(), m_entries.cend(), entry,
                                 [this](const Entry& a, const Entry& b) { return before(a, b); }) -
                m_entries.cbegin());
            beginInsertRows(QModelIndex(), row, row);
            m_entries.insert(row, entry);
            endInsertRows();
        } else if (known->size != entry.size || known->modified != entry.modified ||
                   known->folder != entry.folder) {
            *known = entry;
            const int row = int(known - m_entries.begin());
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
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
    QModelIndexList after;
    for (int i = 0; i < previous.size(); ++i) {
        const QString& name = names.at(i);
        const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                        [&name](const Entry& e) { return e.name == name; });
        after << index(int(found - m_entries.cbegin()), previous.at(i).column());
    }
    changePersistentIndexList(previous, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
