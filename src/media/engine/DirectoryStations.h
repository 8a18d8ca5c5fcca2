// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// What the community directory of Internet radio (radio-browser.info) says about its stations,
// taken from its JSON replies. Everything here comes from a server on the network: every field
// is checked for its type and its sense, and what does not pass is left out (the field, or the
// whole station when it cannot be listened to).

// One station as the search window lists it and the station grid takes it.
struct DirectoryStation {
    QString uuid;     // "stationuuid": hex digits and dashes only, or empty
    QString name;     // never empty, one line
    QString stream;   // "url_resolved", else "url": always http, https or icy
    QString homepage; // http or https, or empty
    QString favicon;  // http or https, or empty
    QString tags;     // as the directory keeps them: comma-separated
    QString country;
    QString countryCode;
    QString language;
    QString codec;
    int bitrate = 0; // kbit/s
    int votes = 0;
    int clickCount = 0;
    bool lastCheckOk = true;
    bool hls = false;

    bool operator==(const DirectoryStation&) const = default;
};

// One entry of a pick list: a country ("iso_3166_1" as its code), a language ("iso_639") or a
// tag (no code), with the number of stations the directory has for it.
struct DirectoryPick {
    QString name;
    QString code;
    int stations = 0;

    bool operator==(const DirectoryPick&) const = default;
};

enum class PickKind { Countries, Languages, Tags };

// What is asked of /json/stations/search.
struct StationQuery {
    enum class Order { Votes, Popularity, Name };

    QString name;
    QString tag;
    QString countryCode; // two letters, or empty
    QString language;
    QString codec;
    int bitrateMin = 0;
    Order order = Order::Votes;
    bool hideBroken = true;

    bool operator==(const StationQuery&) const = default;

    // The query of the address, percent-encoded, under the names the directory reads; empty
    // criteria are left out.
    QString toQueryString(int offset, int limit) const;
    QJsonObject toJson() const;
    static StationQuery fromJson(const QJsonObject& object);
    // The stations of Russia in Russian.
    static StationQuery russian();
};

// The most a reply of the directory (or a file of its cache) may hold; anything larger is
// refused unread.
constexpr qint64 kMaxDirectoryReply = 8 * 1024 * 1024;
// The most entries a list is taken with: beyond them a reply is not a page of a search.
constexpr int kMaxDirectoryEntries = 20000;

// Whether a text is an address the radio may listen to: http, https or icy, with a host.
bool IsListenableAddress(const QString& text);

// The stations of a reply of /json/stations/search (a JSON array of station objects). *entries
// is how many the array held, taken or not (what a page counts); *skipped those left out. False,
// with the reason, when the reply is not such an array.
bool ParseStations(const QByteArray& json, QList<DirectoryStation>* stations, int* entries,
                   int* skipped, QString* error);
// A station object, or false when it cannot be listened to (no name, no address of a stream).
bool StationFromJson(const QJsonObject& object, DirectoryStation* station);
// The same fields, as the cache keeps a station.
QJsonObject StationToJson(const DirectoryStation& station);

// A reply of /json/countries, /json/languages or /json/tags.
bool ParsePickList(const QByteArray& json, PickKind kind, QList<DirectoryPick>* picks,
                   QString* error);
QJsonObject PickToJson(const DirectoryPick& pick, PickKind kind);

// The reply of /json/url/<stationuuid>: {"ok": true, "url": ...}. *url is empty unless it is an
// address that may be listened to.
bool ParseClickReply(const QByteArray& json, QString* url, QString* error);

// The last results and the pick lists as the cache files keep them: when they were fetched,
// what was asked, and what came back (already checked once; checked again when read, for a file
// can be changed by anyone who can write the folder).
struct CachedResults {
    QDateTime saved;
    StationQuery query;
    QList<DirectoryStation> stations;
    bool more = false; // the directory had more than these
};
QByteArray CachedResultsToBytes(const CachedResults& results);
bool CachedResultsFromBytes(const QByteArray& bytes, CachedResults* results);

struct CachedPicks {
    QDateTime saved;
    QList<DirectoryPick> picks;
};
QByteArray CachedPicksToBytes(const CachedPicks& picks, PickKind kind);
bool CachedPicksFromBytes(const QByteArray& bytes, PickKind kind, CachedPicks* picks);
