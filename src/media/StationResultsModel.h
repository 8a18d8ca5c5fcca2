// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/engine/DirectoryStations.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

class StationIcons;

// The stations a search found, as the search window lists them: name (with the station's icon),
// country, language, tags, codec, bit rate and votes. Scrolling to the end asks for the next
// page through `more`.
class StationResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Country, Language, Tags, Codec, Bitrate, Votes, ColumnCount };

    explicit StationResultsModel(QObject* parent = nullptr);

    // Where the icons come from; none, no icons.
    void setIcons(StationIcons* icons);
    // What tells whether there is a next page and asks for it.
    void setPaging(std::function<bool()> canFetch, std::function<void()> fetch);

    void setStations(const QList<DirectoryStation>& stations);
    void appendStations(const QList<DirectoryStation>& stations);
    const QList<DirectoryStation>& stations() const { return m_stations; }
    const DirectoryStation* station(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void iconReady(const QString& address);

    QList<DirectoryStation> m_stations;
    StationIcons* m_icons = nullptr;
    std::function<bool()> m_canFetch;
    std::function<void()> m_fetch;
};
