// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what the radio's station search reads from the network and from its
// cache: any bytes as a reply of /json/stations/search, /json/countries, /json/languages,
// /json/tags or /json/url/<stationuuid>, or as a cache file of results or of a pick list.
// Input: one byte choosing which, then the bytes. What is taken must be fit for the grid (a
// name on one line, an address of http, https or icy, an identifier of hex digits and dashes),
// and the cache must give back exactly what was put into it (abort() when not).
#include "media/engine/DirectoryStations.h"

#include "FuzzSupport.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what, const QString& value)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(value));
    std::abort();
}

void Check(const DirectoryStation& station)
{
    if (station.name.isEmpty() || station.name != station.name.simplified())
        Fail("a name that is not one line", station.name);
    for (const QChar c : station.name) {
        if (c.category() == QChar::Other_Control)
            Fail("a control character in a name", station.name);
    }
    if (!IsListenableAddress(station.stream))
        Fail("an address that is not a stream", station.stream);
    const QString scheme = QUrl(station.stream).scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"icy")
        Fail("an address of another scheme", station.stream);
    for (const QChar c : station.uuid) {
        if (!c.isDigit() && !(c >= u'a' && c <= u'f') && c != u'-')
            Fail("an identifier that could be a path", station.uuid);
    }
    for (const QString* web : {&station.homepage, &station.favicon}) {
        const QString webScheme = QUrl(*web).scheme().toLower();
        if (!web->isEmpty() && webScheme != u"http" && webScheme != u"https")
            Fail("a web address of another scheme", *web);
    }
    if (station.bitrate < 0 || station.votes < 0 || station.clickCount < 0)
        Fail("a count below zero", station.name);
}

void RoundTripStations(const QList<DirectoryStation>& stations)
{
    CachedResults results;
    results.saved = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    results.stations = stations;
    CachedResults read;
    if (!CachedResultsFromBytes(CachedResultsToBytes(results), &read))
        Fail("the cache refuses what it wrote", QString::number(stations.size()));
    if (read.stations != stations)
        Fail("the cache gives back other stations", QString::number(stations.size()));
}

void RoundTripPicks(const QList<DirectoryPick>& picks, PickKind kind)
{
    CachedPicks cached;
    cached.saved = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    cached.picks = picks;
    CachedPicks read;
    if (!CachedPicksFromBytes(CachedPicksToBytes(cached, kind), kind, &read) || read.picks != picks)
        Fail("the cache gives back another pick list", QString::number(picks.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QString error;
    switch (data[0] % 7) {
    case 0: {
        QList<DirectoryStation> stations;
        int entries = 0;
        int skipped = 0;
        if (ParseStations(bytes, &stations, &entries, &skipped, &error)) {
            if (stations.size() + skipped != entries)
                Fail("stations counted wrong", QString::number(entries));
            for (const DirectoryStation& station : stations)
                Check(station);
            RoundTripStations(stations);
        }
        break;
    }
    case 1:
    case 2:
    case 3: {
        const PickKind kind = PickKind(data[0] % 7 - 1);
        QList<DirectoryPick> picks;
        if (ParsePickList(bytes, kind, &picks, &error)) {
            for (const DirectoryPick& pick : picks) {
                if (pick.name.isEmpty() || pick.stations < 0)
                    Fail("a pick without a name", pick.name);
            }
            RoundTripPicks(picks, kind);
        }
        break;
    }
    case 4: {
        QString url;
        if (ParseClickReply(bytes, &url, &error) && !url.isEmpty() && !IsListenableAddress(url))
            Fail("a clicked address that is not a stream", url);
        break;
    }
    case 5: {
        CachedResults results;
        if (CachedResultsFromBytes(bytes, &results)) {
            for (const DirectoryStation& station : results.stations)
                Check(station);
            // What the query asks for is sent as it is read.
            results.query.toQueryString(0, 100);
        }
        break;
    }
    case 6: {
        CachedPicks picks;
        CachedPicksFromBytes(bytes, PickKind::Countries, &picks);
        break;
    }
    }
    return 0;
}
