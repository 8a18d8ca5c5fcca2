// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/engine/DirectoryStations.h"
#include "media/engine/RadioStream.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class DirectorySettings;
class QNetworkReply;
class QTimer;
class StationIcons;

// The community directory of Internet radio as the station search asks it: its JSON API over
// HTTPS, on one of its servers after another, through the radio page's proxy. Everything is
// asynchronous; what comes back is checked (DirectoryStations.h) and reported by signals.
//
// - Servers: those the setting names, or those found in DNS as the directory's documentation
//   says (the addresses of all.api.radio-browser.info, each looked up backwards; failing that,
//   the SRV record _api._tcp.radio-browser.info). One is taken at random; when it fails (no
//   connection, an error, no answer in time, an answer that is no answer), the next.
// - Every request has the time-out of the settings, and a reply larger than 8 MB (as announced,
//   or as it comes) is given up at once.
// - The last results and the pick lists are kept in the cache folder, written through a
//   temporary file; the pick lists are asked for again after a day.
class RadioDirectory : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    // How long the pick lists in the cache stay good.
    static constexpr qint64 kCacheSeconds = 24 * 60 * 60;

    RadioDirectory(DirectorySettings& settings, const QString& cacheFolder,
                   QObject* parent = nullptr);
    ~RadioDirectory() override;

    // The proxy the radio page's streams use; it applies to the requests made after.
    void setProxy(const RadioProxy& proxy);
    // Where among the servers to begin (tests: the first); at random otherwise.
    void setRandom(std::function<quint32()> random) { m_random = std::move(random); }

    // A new search: the one running, with its pages, is given up. The first page follows as
    // stationsArrived(..., true) or searchFailed.
    void search(const StationQuery& query);
    // The next page of the last search, when the last page was full and none is on its way.
    bool canFetchMore() const;
    void fetchMore();
    void cancel();
    bool isSearching() const { return m_searchCall != 0; }
    const StationQuery& query() const { return m_query; }

    // The results of the last search that came back, from the cache, whatever their age.
    bool cachedResults(CachedResults* results) const;

    // Each pick list as picksArrived: at once from the cache when it has one, and from the
    // directory too when the cache's is older than a day or missing.
    void loadPickLists();

    // Tells the directory that the station is being listened to (/json/url/<stationuuid>), as
    // it asks its users to do; clickCounted follows.
    void countClick(const QString& uuid);

    StationIcons& icons() { return *m_icons; }
    // The server asked last (its address), for the status line.
    QString currentServer() const;

signals:
    void searchStarted();
    void stationsArrived(const QList<DirectoryStation>& stations, bool firstPage);
    // Why a search (its first page, or a next one) came to nothing, said for the user.
    void searchFailed(const QString& why, bool firstPage);
    void picksArrived(PickKind kind, const QList<DirectoryPick>& picks);
    void clickCounted(const QString& uuid, bool counted);

private:
    struct Call;
    using Answered = std::function<void(const QByteArray&)>;
    using Failed = std::function<void(const QString&)>;

    quint64 ask(const QString& pathAndQuery, bool failOver, Answered answered, Failed failed);
    void forget(quint64 id);
    void send(quint64 id);
    void finished(quint64 id);
    void timedOut(quint64 id);
    void findServers();
    void lookUpServiceRecords();
    void serversFound(const QStringList& servers, const QString& why);
    void requestPage();
    void pickListFetched(PickKind kind, const QByteArray& body);
    QString cachePath(const QString& name) const;
    bool writeCache(const QString& name, const QByteArray& bytes) const;
    QByteArray readCache(const QString& name) const;

    DirectorySettings& m_settings;
    QString m_cacheFolder;
    QNetworkAccessManager m_network;
    std::unique_ptr<StationIcons> m_icons;
    std::function<quint32()> m_random;

    std::map<quint64, std::unique_ptr<Call>> m_calls;
    quint64 m_nextCall = 1;
    QList<quint64> m_waiting; // calls that wait for the servers to be found

    QStringList m_servers;
    bool m_serversKnown = false;
    bool m_finding = false;
    int m_findRound = 0;
    int m_current = 0;

    StationQuery m_query;
    quint64 m_searchCall = 0;
    int m_offset = 0;
    bool m_more = false;
    QList<DirectoryStation> m_results;
};
