// SPDX-License-Identifier: GPL-3.0-or-later
// What the radio's station search takes from the community directory, without a network: a
// reply in the form the API's description gives, hostile and broken replies, the query's
// parameters, the pick lists, the click reply, the cache files, the setting and the icons.
#include "media/engine/DirectorySettings.h"
#include "media/engine/DirectoryStations.h"
#include "media/engine/StationIcons.h"
#include "platform/ini/IniFile.h"
#include "support/TestDataFolder.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// CRC-32 as PNG chunks carry it, so that a crafted header reads as a sound one.
quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray BigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

QByteArray PngOfSize(int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The header chunk follows the 8-byte signature: length, "IHDR", width, height, ..., CRC.
    bytes.replace(16, 4, BigEndian(quint32(width)));
    bytes.replace(20, 4, BigEndian(quint32(height)));
    bytes.replace(29, 4, BigEndian(Crc32(bytes.mid(12, 17))));
    return bytes;
}

QByteArray Station(const QByteArray& fields)
{
    return "[{" + fields + "}]";
}

} // namespace

class TestDirectory : public QObject {
    Q_OBJECT

private slots:
    void replyAsTheDescriptionShowsIt();
    void stationsThatAreKeptOrSkipped_data();
    void stationsThatAreKeptOrSkipped();
    void fieldsOfTheWrongTypeAreLeftOut();
    void repliesThatAreNoListOfStations_data();
    void repliesThatAreNoListOfStations();
    void queryParameters_data();
    void queryParameters();
    void pickLists();
    void clickReply_data();
    void clickReply();
    void cacheFilesAreCheckedWhenRead();
    void directorySetting_data();
    void directorySetting();
    void icons_data();
    void icons();
};

// A reply of /json/stations/search with one station, written byte for byte with the fields and
// types of the API's public description.
void TestDirectory::replyAsTheDescriptionShowsIt()
{
    const QByteArray reply = R"([
  {
    "changeuuid": "610cafba-71d8-40fc-bf68-1456ec973b9d",
    "stationuuid": "960E57C5-0601-11E8-AE97-52543BE04C81",
    "serveruuid": null,
    "name": "Best Radio\t Moscow",
    "url": "http://www.example.com/test.pls",
    "url_resolved": "http://stream.example.com/mp3_128",
    "homepage": "https://www.example.com/",
    "favicon": "https://www.example.com/icon.png",
    "tags": "jazz,smooth jazz,lounge",
    "country": "The Russian Federation",
    "countrycode": "ru",
    "iso_3166_2": null,
    "state": "Moscow",
    "language": "russian,english",
    "languagecodes": "ru,en",
    "votes": 1234,
    "lastchangetime": "2023-11-02 11:12:13",
    "lastchangetime_iso8601": "2023-11-02T11:12:13Z",
    "codec": "AAC+",
    "bitrate": 64,
    "hls": 1,
    "lastcheckok": 0,
    "lastchecktime": "2024-01-05 06:07:08",
    "lastchecktime_iso8601": "2024-01-05T06:07:08Z",
    "lastcheckoktime": "2024-01-04 06:07:08",
    "lastcheckoktime_iso8601": "2024-01-04T06:07:08Z",
    "lastlocalchecktime": "",
    "lastlocalchecktime_iso8601": null,
    "clicktimestamp": "2024-01-05 10:00:00",
    "clicktimestamp_iso8601": "2024-01-05T10:00:00Z",
    "clickcount": 5678,
    "clicktrend": -3,
    "ssl_error": 0,
    "geo_lat": 55.7558,
    "geo_long": 37.6173,
    "geo_distance": null,
    "has_extended_info": false
  }
])";
    QList<DirectoryStation> stations;
    int entries = 0;
    int skipped = 0;
    QString error;
    QVERIFY2(ParseStations(reply, &stations, &entries, &skipped, &error), qPrintable(error));
    QCOMPARE(entries, 1);
    QCOMPARE(skipped, 0);
    QCOMPARE(stations.size(), 1);
    const DirectoryStation& station = stations.first();
    QCOMPARE(station.uuid, u"960e57c5-0601-11e8-ae97-52543be04c81"_s);
    QCOMPARE(station.name, u"Best Radio Moscow"_s);
    // The resolved address, not the playlist the station gave.
    QCOMPARE(station.stream, u"http://stream.example.com/mp3_128"_s);
    QCOMPARE(station.homepage, u"https://www.example.com/"_s);
    QCOMPARE(station.favicon, u"https://www.example.com/icon.png"_s);
    QCOMPARE(station.tags, u"jazz,smooth jazz,lounge"_s);
    QCOMPARE(station.country, u"The Russian Federation"_s);
    QCOMPARE(station.countryCode, u"RU"_s);
    QCOMPARE(station.language, u"russian,english"_s);
    QCOMPARE(station.codec, u"AAC+"_s);
    QCOMPARE(station.bitrate, 64);
    QCOMPARE(station.votes, 1234);
    QCOMPARE(station.clickCount, 5678);
    QCOMPARE(station.lastCheckOk, false);
    QCOMPARE(station.hls, true);
}

void TestDirectory::stationsThatAreKeptOrSkipped_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("stream"); // empty: the station is skipped
    QTest::addColumn<QString>("name");

    QTest::newRow("resolved javascript")
        << QByteArray(
               R"j("name": "A", "url": "http://a.test/", "url_resolved": "javascript:alert(1)")j")
        << QString() << QString();
    QTest::newRow("resolved file")
        << QByteArray(
               R"("name": "A", "url": "http://a.test/", "url_resolved": "file:///etc/passwd")")
        << QString() << QString();
    QTest::newRow("only a data address")
        << QByteArray(R"("name": "A", "url": "data:audio/mpeg;base64,AAAA")") << QString()
        << QString();
    QTest::newRow("no host") << QByteArray(R"("name": "A", "url_resolved": "http:///live")")
                             << QString() << QString();
    QTest::newRow("blanks in the address")
        << QByteArray(R"("name": "A", "url_resolved": "http://a.test/a b")") << QString()
        << QString();
    QTest::newRow("name of the wrong type")
        << QByteArray(R"("name": 42, "url_resolved": "http://a.test/")") << QString() << QString();
    QTest::newRow("blank name") << QByteArray(R"("name": " \n ", "url_resolved": "http://a.test/")")
                                << QString() << QString();
    QTest::newRow("name longer than any") << QByteArray(R"("name": ")" + QByteArray(401, 'x') +
                                                        R"(", "url_resolved": "http://a.test/")")
                                          << QString() << QString();
    QTest::newRow("resolved of the wrong type: the given one")
        << QByteArray(R"("name": "A", "url": "https://a.test/s", "url_resolved": 17)")
        << u"https://a.test/s"_s << u"A"_s;
    QTest::newRow("resolved empty: the given one")
        << QByteArray(R"("name": "A", "url": "http://a.test/s", "url_resolved": "")")
        << u"http://a.test/s"_s << u"A"_s;
    QTest::newRow("icy") << QByteArray(R"("name": "A", "url_resolved": "ICY://a.test:8000/live")")
                         << u"ICY://a.test:8000/live"_s << u"A"_s;
    // Line breaks, a bell and a mark that turns the text's direction, as one line.
    QTest::newRow("control characters in the name")
        << QByteArray(
               R"("name": "Имя\u202e с\nпереводом\u0007строки", "url_resolved": "http://a.test/")")
        << u"http://a.test/"_s << u"Имя с переводом строки"_s;
}

void TestDirectory::stationsThatAreKeptOrSkipped()
{
    QFETCH(QByteArray, fields);
    QFETCH(QString, stream);
    QFETCH(QString, name);
    QList<DirectoryStation> stations;
    int entries = 0;
    int skipped = 0;
    QString error;
    QVERIFY2(ParseStations(Station(fields), &stations, &entries, &skipped, &error),
             qPrintable(error));
    QCOMPARE(entries, 1);
    if (stream.isEmpty()) {
        QCOMPARE(stations.size(), 0);
        QCOMPARE(skipped, 1);
        return;
    }
    QCOMPARE(stations.size(), 1);
    QCOMPARE(stations.first().stream, stream);
    QCOMPARE(stations.first().name, name);
}

void TestDirectory::fieldsOfTheWrongTypeAreLeftOut()
{
    const QByteArray reply = R"j([
        {"stationuuid": "../../json/stats", "name": "Чужой путь", "url_resolved": "http://a.test/",
         "tags": ["jazz"], "votes": 1.5, "bitrate": 1e12, "clickcount": -4, "lastcheckok": "yes",
         "hls": 2, "countrycode": "RUS", "favicon": "ftp://a.test/i.png",
         "homepage": "javascript:void(0)", "codec": {"name": "MP3"}, "language": null},
        "text", 7, null, [], true
    ])j";
    QList<DirectoryStation> stations;
    int entries = 0;
    int skipped = 0;
    QString error;
    QVERIFY2(ParseStations(reply, &stations, &entries, &skipped, &error), qPrintable(error));
    QCOMPARE(entries, 6);
    QCOMPARE(skipped, 5);
    QCOMPARE(stations.size(), 1);
    DirectoryStation expected;
    expected.name = u"Чужой путь"_s;
    expected.stream = u"http://a.test/"_s;
    // Each field of the wrong type or out of range as if it were not there.
    QCOMPARE(stations.first(), expected);
}

void TestDirectory::repliesThatAreNoListOfStations_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("an object") << QByteArray(R"({"name": "A", "url": "http://a.test/"})");
    QTest::newRow("cut off") << QByteArray(R"([{"stationuuid": "e0", "name": "Обрыв", "url_resol)");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("an HTML page") << QByteArray("<html><body>502 Bad Gateway</body></html>");
    QByteArray big = "[\"" + QByteArray(kMaxDirectoryReply, 'x') + "\"]";
    QTest::newRow("over 8 MB") << big;
    QByteArray many = "[";
    for (int i = 0; i <= kMaxDirectoryEntries; ++i)
        many += i ? ",{}" : "{}";
    QTest::newRow("more entries than a page") << many + ']';
}

void TestDirectory::repliesThatAreNoListOfStations()
{
    QFETCH(QByteArray, reply);
    QList<DirectoryStation> stations{DirectoryStation()};
    int entries = 0;
    int skipped = 0;
    QString error;
    QVERIFY(!ParseStations(reply, &stations, &entries, &skipped, &error));
    QVERIFY(!error.isEmpty());
    QList<DirectoryPick> picks;
    QVERIFY(!ParsePickList(reply, PickKind::Tags, &picks, &error));
}

void TestDirectory::queryParameters_data()
{
    QTest::addColumn<StationQuery>("query");
    QTest::addColumn<QString>("expected");

    StationQuery empty;
    QTest::newRow("nothing but the order")
        << empty << u"order=votes&reverse=true&hidebroken=true&offset=0&limit=100"_s;
    StationQuery russian = StationQuery::russian();
    russian.tag = u"jazz"_s;
    QTest::newRow("Russian jazz")
        << russian
        << u"tag=jazz&countrycode=RU&language=russian&order=votes&reverse=true&hidebroken=true"
           "&offset=0&limit=100"_s;
    StationQuery all;
    all.name = u"Радио & ТВ"_s;
    all.codec = u"AAC+"_s;
    all.bitrateMin = 128;
    all.order = StationQuery::Order::Name;
    all.hideBroken = false;
    // A '+' and an '&' of a value reach the server as themselves, not as a space and a new
    // parameter.
    QTest::newRow("every criterion")
        << all
        << u"name=%D0%A0%D0%B0%D0%B4%D0%B8%D0%BE%20%26%20%D0%A2%D0%92&codec=AAC%2B&bitrateMin=128"
           "&order=name&reverse=false&hidebroken=false&offset=0&limit=100"_s;
    StationQuery popular;
    popular.order = StationQuery::Order::Popularity;
    QTest::newRow("by popularity")
        << popular << u"order=clickcount&reverse=true&hidebroken=true&offset=0&limit=100"_s;
}

void TestDirectory::queryParameters()
{
    QFETCH(StationQuery, query);
    QFETCH(QString, expected);
    QCOMPARE(query.toQueryString(0, 100), expected);
    // Through an address as the request carries it, and back as a server reads it.
    const QUrl url(u"http://127.0.0.1/json/stations/search?"_s + query.toQueryString(200, 100));
    const QUrlQuery read(url.query(QUrl::FullyEncoded));
    QCOMPARE(read.queryItemValue(u"offset"_s), u"200"_s);
    QCOMPARE(read.queryItemValue(u"codec"_s, QUrl::FullyDecoded), query.codec);
    QCOMPARE(read.queryItemValue(u"name"_s, QUrl::FullyDecoded), query.name);
    QCOMPARE(StationQuery::fromJson(query.toJson()), query);
}

void TestDirectory::pickLists()
{
    const QByteArray countries = R"([
        {"name": "The Russian Federation", "iso_3166_1": "RU", "stationcount": 1500},
        {"name": "Germany", "iso_3166_1": 49, "stationcount": "many"},
        {"name": "", "iso_3166_1": "XX", "stationcount": 1},
        {"iso_3166_1": "YY"}, 5
    ])";
    QList<DirectoryPick> picks;
    QString error;
    QVERIFY2(ParsePickList(countries, PickKind::Countries, &picks, &error), qPrintable(error));
    QCOMPARE(picks, (QList<DirectoryPick>{{u"The Russian Federation"_s, u"RU"_s, 1500},
                                          {u"Germany"_s, QString(), 0}}));
    const QByteArray languages = R"([{"name": "russian", "iso_639": "ru", "stationcount": 1700}])";
    QVERIFY(ParsePickList(languages, PickKind::Languages, &picks, &error));
    QCOMPARE(picks, (QList<DirectoryPick>{{u"russian"_s, u"ru"_s, 1700}}));
    const QByteArray tags = R"([{"name": "jazz", "stationcount": 1500}])";
    QVERIFY(ParsePickList(tags, PickKind::Tags, &picks, &error));
    QCOMPARE(picks, (QList<DirectoryPick>{{u"jazz"_s, QString(), 1500}}));
}

void TestDirectory::clickReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("counted");
    QTest::addColumn<QString>("url");
    QTest::newRow("counted") << QByteArray(R"({"ok": true, "message": "retrieved station url",
        "stationuuid": "96", "name": "A", "url": "http://a.test/s"})")
                             << true << u"http://a.test/s"_s;
    QTest::newRow("ok as a text") << QByteArray(R"({"ok": "true", "url": "http://a.test/s"})")
                                  << true << u"http://a.test/s"_s;
    QTest::newRow("another scheme")
        << QByteArray(R"({"ok": true, "url": "file:///etc/passwd"})") << true << QString();
    QTest::newRow("not found") << QByteArray(
                                      R"({"ok": false, "message": "station not found by uuid"})")
                               << false << QString();
    QTest::newRow("a list") << QByteArray("[]") << false << QString();
}

void TestDirectory::clickReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, counted);
    QFETCH(QString, url);
    QString read = u"unchanged"_s;
    QString error;
    QCOMPARE(ParseClickReply(reply, &read, &error), counted);
    if (counted)
        QCOMPARE(read, url);
    else
        QVERIFY(!error.isEmpty());
}

// A cache file is read as carefully as a reply: anyone who can write the folder can change it.
void TestDirectory::cacheFilesAreCheckedWhenRead()
{
    CachedResults results;
    results.saved = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    results.query = StationQuery::russian();
    results.query.tag = u"jazz"_s;
    results.more = true;
    DirectoryStation station;
    station.uuid = u"96"_s;
    station.name = u"Джаз Волна"_s;
    station.stream = u"http://jazz.test/128"_s;
    station.favicon = u"https://jazz.test/i.png"_s;
    station.bitrate = 128;
    station.lastCheckOk = false;
    results.stations = {station};
    CachedResults read;
    QVERIFY(CachedResultsFromBytes(CachedResultsToBytes(results), &read));
    QCOMPARE(read.saved, results.saved);
    QCOMPARE(read.query, results.query);
    QCOMPARE(read.stations, results.stations);
    QVERIFY(read.more);

    // A station changed in the file to another scheme is dropped; the others stay.
    QJsonDocument document = QJsonDocument::fromJson(CachedResultsToBytes(results));
    QJsonObject object = document.object();
    QJsonArray stations = object.value(u"stations"_s).toArray();
    QJsonObject changed = stations.first().toObject();
    changed.insert(u"url_resolved"_s, u"file:///home/user/.ssh/id_rsa"_s);
    stations.append(changed);
    object.insert(u"stations"_s, stations);
    QVERIFY(CachedResultsFromBytes(QJsonDocument(object).toJson(), &read));
    QCOMPARE(read.stations, results.stations);

    for (const QByteArray& damaged :
         {QByteArray("{\"saved\": \"2024"), QByteArray("[]"),
          QByteArray(R"({"saved": "yesterday", "query": {}, "stations": []})"),
          QByteArray(R"({"saved": "2024-05-01T12:00:00Z", "query": [], "stations": []})")})
        QVERIFY2(!CachedResultsFromBytes(damaged, &read), damaged.constData());

    CachedPicks picks;
    picks.saved = results.saved;
    picks.picks = {{u"russian"_s, u"ru"_s, 1700}};
    CachedPicks readPicks;
    QVERIFY(CachedPicksFromBytes(CachedPicksToBytes(picks, PickKind::Languages),
                                 PickKind::Languages, &readPicks));
    QCOMPARE(readPicks.picks, picks.picks);
    // The languages' file is no list of countries.
    QVERIFY(!CachedPicksFromBytes(CachedPicksToBytes(picks, PickKind::Languages),
                                  PickKind::Countries, &readPicks));
}

void TestDirectory::directorySetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("off");
    QTest::addColumn<bool>("finds");
    QTest::addColumn<QStringList>("servers");
    QTest::newRow("missing: found in DNS") << QString() << false << true << QStringList();
    QTest::newRow("off") << u" - "_s << true << false << QStringList();
    QTest::newRow("a test server")
        << u"http://127.0.0.1:8080/"_s << false << false << QStringList{u"http://127.0.0.1:8080"_s};
    QTest::newRow("a mirror under a path") << u"https://mirror.test/radio/?x=1"_s << false << false
                                           << QStringList{u"https://mirror.test/radio"_s};
    QTest::newRow("mirrors") << u"https://a.test, http://b.test:81 ftp://c.test file:///x"_s
                             << false << false
                             << QStringList{u"https://a.test"_s, u"http://b.test:81"_s};
}

void TestDirectory::directorySetting()
{
    QFETCH(QString, value);
    QFETCH(bool, off);
    QFETCH(bool, finds);
    QFETCH(QStringList, servers);
    TestDataFolder folder;
    const QString ini = folder.filePath(u"dvorlin.ini"_s);
    if (!value.isNull())
        QVERIFY(IniFile(ini).writeString(u"RADIO"_s, u"DIRECTORY"_s, value));
    DirectorySettings settings(ini);
    QCOMPARE(settings.isOff(), off);
    QCOMPARE(settings.findsServers(), finds);
    QCOMPARE(settings.servers(), servers);
    QCOMPARE(settings.values().timeoutMs, 15000);
    QCOMPARE(settings.userAgent(), QByteArray("MyDvorlin/0.1.0 (+https://mydvorlin.example.org)"));

    settings.change([](DirectoryValues& values) { values.directory = u"-"_s; });
    QString error;
    QVERIFY2(settings.save(&error), qPrintable(error));
    QCOMPARE(IniFile(ini).readString(u"RADIO"_s, u"DIRECTORY"_s), u"-"_s);
}

void TestDirectory::icons_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    QTest::newRow("a small PNG") << png << true;
    QTest::newRow("claims 50000 pixels a side") << PngOfSize(50000, 50000) << false;
    QTest::newRow("claims 2000 by 1") << PngOfSize(2000, 1) << false;
    QTest::newRow("more bytes than an icon")
        << png + QByteArray(StationIcons::kMaxBytes, '\0') << false;
    QTest::newRow("SVG") << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16"
        height="16"><rect width="16" height="16"/></svg>)")
                         << false;
    QTest::newRow("HTML") << QByteArray("<html><body>Not found</body></html>") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestDirectory::icons()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    const QImage icon = DecodeStationIcon(bytes);
    QCOMPARE(!icon.isNull(), shown);
    if (shown)
        QCOMPARE(icon.size(), QSize(StationIcons::kSide, StationIcons::kSide));
}

QTEST_MAIN(TestDirectory)
#include "tst_directory.moc"
