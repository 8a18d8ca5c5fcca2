// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's station search: from a reply of 100 stations, as the directory sends a page, to
// the 100 results in the window's list (the reply checked field by field, the stations in the
// list's model, and every cell's text and icon as the list asks for them when it shows them),
// in pairs with parsing the same reply with QJsonDocument alone in the same run. Target: median
// ratio <= 2. Drawing the list's pixels is the toolkit's and is left out on both sides.
#include "media/StationResultsModel.h"
#include "media/engine/DirectoryStations.h"

#include "../BenchSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A page of /json/stations/search with every field the API's description gives a station.
QByteArray SearchPage(int count)
{
    QJsonArray stations;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        stations.append(QJsonObject{
            {QStringLiteral("changeuuid"),
             QStringLiteral("610cafba-71d8-40fc-bf68-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {QStringLiteral("stationuuid"),
             QStringLiteral("960e57c5-0601-11e8-ae97-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {QStringLiteral("serveruuid"), QJsonValue::Null},
            {QStringLiteral("name"), QStringLiteral("Радио Джаз %1 — лучшее").arg(n)},
            {QStringLiteral("url"),
             QStringLiteral("http://stream%1.example.com/listen.pls").arg(n)},
            {QStringLiteral("url_resolved"),
             QStringLiteral("http://stream%1.example.com/jazz_128").arg(n)},
            {QStringLiteral("homepage"), QStringLiteral("https://www.example%1.com/").arg(n)},
            {QStringLiteral("favicon"),
             QStringLiteral("https://www.example%1.com/favicon.png").arg(n)},
            {QStringLiteral("tags"), QStringLiteral("jazz,smooth jazz,lounge,blues,%1").arg(n)},
            {QStringLiteral("country"), QStringLiteral("The Russian Federation")},
            {QStringLiteral("countrycode"), QStringLiteral("RU")},
            {QStringLiteral("iso_3166_2"), QStringLiteral("RU-MOW")},
            {QStringLiteral("state"), QStringLiteral("Moscow")},
            {QStringLiteral("language"), QStringLiteral("russian")},
            {QStringLiteral("languagecodes"), QStringLiteral("ru")},
            {QStringLiteral("votes"), 1000 - i},
            {QStringLiteral("lastchangetime"), QStringLiteral("2024-03-01 10:00:00")},
            {QStringLiteral("lastchangetime_iso8601"), QStringLiteral("2024-03-01T10:00:00Z")},
            {QStringLiteral("codec"), QStringLiteral("MP3")},
            {QStringLiteral("bitrate"), 128},
            {QStringLiteral("hls"), 0},
            {QStringLiteral("lastcheckok"), 1},
            {QStringLiteral("lastchecktime"), QStringLiteral("2024-05-01 08:00:00")},
            {QStringLiteral("lastchecktime_iso8601"), QStringLiteral("2024-05-01T08:00:00Z")},
            {QStringLiteral("lastcheckoktime"), QStringLiteral("2024-05-01 08:00:00")},
            {QStringLiteral("lastcheckoktime_iso8601"), QStringLiteral("2024-05-01T08:00:00Z")},
            {QStringLiteral("lastlocalchecktime"), QStringLiteral("2024-05-01 07:55:00")},
            {QStringLiteral("lastlocalchecktime_iso8601"), QStringLiteral("2024-05-01T07:55:00Z")},
            {QStringLiteral("clicktimestamp"), QStringLiteral("2024-05-01 09:00:00")},
            {QStringLiteral("clicktimestamp_iso8601"), QStringLiteral("2024-05-01T09:00:00Z")},
            {QStringLiteral("clickcount"), 5000 + i},
            {QStringLiteral("clicktrend"), 3},
            {QStringLiteral("ssl_error"), 0},
            {QStringLiteral("geo_lat"), 55.75},
            {QStringLiteral("geo_long"), 37.62},
            {QStringLiteral("geo_distance"), QJsonValue::Null},
            {QStringLiteral("has_extended_info"), false}});
    }
    return QJsonDocument(stations).toJson(QJsonDocument::Indented);
}

void ReplyToResults(benchmark::State& state)
{
    const QByteArray reply = SearchPage(100);
    StationResultsModel model;
    Pairs pairs;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                QList<DirectoryStation> stations;
                int entries = 0;
                int skipped = 0;
                QString error;
                if (!ParseStations(reply, &stations, &entries, &skipped, &error) ||
                    stations.size() != 100)
                    FailRun(QStringLiteral("the page gave %1 stations: %2")
                                .arg(stations.size())
                                .arg(error));
                model.setStations(stations);
                qsizetype shown = 0;
                for (int row = 0; row < model.rowCount(); ++row) {
                    for (int column = 0; column < model.columnCount(); ++column) {
                        const QModelIndex cell = model.index(row, column);
                        shown += cell.data(Qt::DisplayRole).toString().size();
                        shown += cell.data(Qt::DecorationRole).isValid();
                    }
                }
                benchmark::DoNotOptimize(shown);
            },
            [&] {
                const QJsonDocument document = QJsonDocument::fromJson(reply);
                if (document.array().size() != 100)
                    FailRun(QStringLiteral("the baseline read no page"));
                benchmark::DoNotOptimize(document);
            },
            Turns{20, 3.0, 2000});
    }
    ReportPairs(state, pairs, 2.0);
}

} // namespace

BENCHMARK(ReplyToResults)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
