// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/StationResultsModel.h"

#include "media/engine/StationIcons.h"

#include <QImage>

StationResultsModel::StationResultsModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

void StationResultsModel::setIcons(StationIcons* icons)
{
    if (m_icons)
        disconnect(m_icons, nullptr, this, nullptr);
    m_icons = icons;
    if (m_icons)
        connect(m_icons, &StationIcons::iconReady, this, &StationResultsModel::iconReady);
}

void StationResultsModel::setPaging(std::function<bool()> canFetch, std::function<void()> fetch)
{
    m_canFetch = std::move(canFetch);
    m_fetch = std::move(fetch);
}

void StationResultsModel::setStations(const QList<DirectoryStation>& stations)
{
    beginResetModel();
    m_stations = stations;
    endResetModel();
}

void StationResultsModel::appendStations(const QList<DirectoryStation>& stations)
{
    if (stations.isEmpty())
        return;
    beginInsertRows({}, int(m_stations.size()), int(m_stations.size() + stations.size() - 1));
    m_stations += stations;
    endInsertRows();
}

const DirectoryStation* StationResultsModel::station(int row) const
{
    return row >= 0 && row < m_stations.size() ? &m_stations.at(row) : nullptr;
}

int StationResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_stations.size());
}

int StationResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StationResultsModel::data(const QModelIndex& index, int role) const
{
    const DirectoryStation* station = this->station(index.row());
    if (!station || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    if (role == Qt::DecorationRole && index.column() == Name && m_icons) {
        // Asked for when the row is shown: only the icons a user sees are fetched.
        const QImage icon = m_icons->icon(station->favicon);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    if (role == Qt::ToolTipRole && index.column() == Name)
        return station->homepage.isEmpty() ? station->stream
                                           : station->stream + u'\n' + station->homepage;
    if (role == Qt::TextAlignmentRole && index.column() >= Bitrate)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (Column(index.column())) {
    case Name:
        return station->name;
    case Country:
        return station->country.isEmpty() ? station->countryCode : station->country;
    case Language:
        return station->language;
    case Tags:
        return station->tags;
    case Codec:
        return station->codec;
    case Bitrate:
        return station->bitrate > 0 ? QVariant(station->bitrate) : QVariant();
    case Votes:
        return station->votes;
    case ColumnCount:
        break;
    }
    return {};
}

QVariant StationResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case Name:
        return QStringLiteral("Станция");
    case Country:
        return QStringLiteral("Страна");
    case Language:
        return QStringLiteral("Язык");
    case Tags:
        return QStringLiteral("Жанры");
    case Codec:
        return QStringLiteral("Кодек");
    case Bitrate:
        return QStringLiteral("кбит/с");
    case Votes:
        return QStringLiteral("Голоса");
    case ColumnCount:
        break;
    }
    return {};
}

bool StationResultsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_canFetch && m_canFetch();
}

void StationResultsModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && m_fetch)
        m_fetch();
}

void StationResultsModel::iconReady(const QString& address)
{
    for (int row = 0; row < m_stations.size(); ++row) {
        if (m_stations.at(row).favicon == address) {
            const QModelIndex cell = index(row, Name);
            emit dataChanged(cell, cell, {Qt::DecorationRole});
        }
    }
}
