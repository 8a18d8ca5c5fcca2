// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/engine/RadioDirectory.h"

#include "media/engine/DirectorySettings.h"
#include "media/engine/StationIcons.h"
#include "platform/clock/Clock.h"

#include <QDir>
#include <QDnsLookup>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {

const QString kAllServers = QStringLiteral("all.api.radio-browser.info");
const QString kServiceRecord = QStringLiteral("_api._tcp.radio-browser.info");
const QString kResultsFile = QStringLiteral("results.json");
// The most results the cache keeps of a search: the pages a user scrolls through in a sitting.
constexpr int kMaxCachedResults = 1000;

// The proxies the desktop is set to, asked for each request (what "no proxy text" means for
// the radio's streams too).
class SystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return systemProxyForQuery(query);
    }
};

QString PickFile(PickKind kind)
{
    switch (kind) {
    case PickKind::Countries:
        return QStringLiteral("countries.json");
    case PickKind::Languages:
        return QStringLiteral("languages.json");
    case PickKind::Tags:
        break;
    }
    return QStringLiteral("tags.json");
}

QString PickPath(PickKind kind)
{
    switch (kind) {
    case PickKind::Countries:
        return QStringLiteral("/json/countries?order=name&hidebroken=true");
    case PickKind::Languages:
        return QStringLiteral(
            "/json/languages?order=stationcount&reverse=true&hidebroken=true&limit=300");
    case PickKind::Tags:
        break;
    }
    return QStringLiteral("/json/tags?order=stationcount&reverse=true&hidebroken=true&limit=300");
}

bool IsAddressText(const QString& name)
{
    return !QHostAddress(name).isNull();
}

} // namespace

// One question to the directory, on the server in turn, and on the next when that one fails.
struct RadioDirectory::Call {
    QString pathAndQuery;
    bool failOver = true;
    int server = -1; // the index of the server asked, once asked
    int tried = 0;
    QNetworkReply* reply = nullptr;
    QTimer* timer = nullptr;
    QByteArray body;
    bool tooBig = false;
    bool late = false;
    Answered answered;
    Failed failed;

    ~Call() { delete timer; }
};

RadioDirectory::RadioDirectory(DirectorySettings& settings, const QString& cacheFolder,
                               QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_cacheFolder(cacheFolder)
    , m_random([] { return QRandomGenerator::global()->generate(); })
{
    if (!m_cacheFolder.isEmpty() && !m_cacheFolder.endsWith(u'/'))
        m_cacheFolder += u'/';
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network.setProxyFactory(new SystemProxies);
    m_icons = std::make_unique<StationIcons>(m_network, settings,
                                             m_cacheFolder + QStringLiteral("icons/"));
    // Another address is another set of servers: they are looked for again at the next
    // request, while the requests under way go on with those they have.
    connect(&m_settings, &SettingsArea::changed, this, [this] { m_serversKnown = false; });
}

RadioDirectory::~RadioDirectory()
{
    // The replies go with the network manager; none may call back into this half-gone object.
    for (auto& [id, call] : m_calls) {
        if (call->reply) {
            call->reply->disconnect(this);
            call->reply->abort();
        }
    }
}

void RadioDirectory::setProxy(const RadioProxy& proxy)
{
    switch (proxy.mode) {
    case RadioProxy::Mode::System:
        m_network.setProxyFactory(new SystemProxies);
        break;
    case RadioProxy::Mode::Direct:
        m_network.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    case RadioProxy::Mode::Server: {
        const QUrl server(QStringLiteral("http://") + proxy.server);
        m_network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, server.host(),
                                         quint16(server.port(80)), proxy.user, proxy.password));
        break;
    }
    }
}

QString RadioDirectory::currentServer() const
{
    return m_servers.isEmpty() ? QString() : m_servers.value(m_current % m_servers.size());
}

// ---------------------------------------------------------------------------------------------
// Calls and servers.

quint64 RadioDirectory::ask(const QString& pathAndQuery, bool failOver, Answered answered,
                            Failed failed)
{
    const quint64 id = m_nextCall++;
    auto call = std::make_unique<Call>();
    call->pathAndQuery = pathAndQuery;
    call->failOver = failOver;
    call->answered = std::move(answered);
    call->failed = std::move(failed);
    m_calls.emplace(id, std::move(call));
    if (m_settings.isOff()) {
        // Said after the caller has its id, as any other answer.
        QTimer::singleShot(0, this, [this, id] {
            auto found = m_calls.find(id);
            if (found == m_calls.end())
                return;
            const Failed failed = found->second->failed;
            forget(id);
            failed(QStringLiteral("поиск станций отключён в настройках ([RADIO] DIRECTORY=-)"));
        });
        return id;
    }
    if (m_serversKnown) {
        send(id);
        return id;
    }
    // Looked for after the caller has its id: the servers a setting names are known at once,
    // and a failure would otherwise come before the caller knows what failed.
    m_waiting << id;
    if (!m_finding) {
        m_finding = true;
        QTimer::singleShot(0, this, &RadioDirectory::findServers);
    }
    return id;
}

void RadioDirectory::forget(quint64 id)
{
    auto found = m_calls.find(id);
    if (found == m_calls.end())
        return;
    Call& call = *found->second;
    if (call.reply) {
        call.reply->disconnect(this);
        call.reply->abort();
        call.reply->deleteLater();
    }
    m_waiting.removeAll(id);
    m_calls.erase(found);
}

void RadioDirectory::send(quint64 id)
{
    Call& call = *m_calls.at(id);
    call.body.clear();
    call.tooBig = false;
    call.late = false;
    if (call.server < 0 || call.server >= m_servers.size())
        call.server = m_current % m_servers.size();
    const QString server = m_servers.at(call.server);
    QNetworkRequest request(QUrl(server + call.pathAndQuery, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::UserAgentHeader, m_settings.userAgent());
    request.setRawHeader("Accept", "application/json");
    request.setMaximumRedirectsAllowed(5);
    call.reply = m_network.get(request);
    QNetworkReply* reply = call.reply;
    // Larger than any answer: given up as soon as it says so, or as soon as it is.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxDirectoryReply) {
            m_calls.at(id)->tooBig = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, id, reply] {
        Call& call = *m_calls.at(id);
        call.body += reply->read(kMaxDirectoryReply + 1 - call.body.size());
        if (call.body.size() > kMaxDirectoryReply) {
            call.tooBig = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, id] { finished(id); });
    if (!call.timer) {
        call.timer = new QTimer;
        call.timer->setSingleShot(true);
        connect(call.timer, &QTimer::timeout, this, [this, id] { timedOut(id); });
    }
    call.timer->start(m_settings.values().timeoutMs);
}

void RadioDirectory::timedOut(quint64 id)
{
    auto found = m_calls.find(id);
    if (found == m_calls.end() || !found->second->reply)
        return;
    found->second->late = true;
    found->second->reply->abort();
}

void RadioDirectory::finished(quint64 id)
{
    auto found = m_calls.find(id);
    if (found == m_calls.end())
        return;
    Call& call = *found->second;
    QNetworkReply* reply = call.reply;
    call.reply = nullptr;
    call.timer->stop();
    reply->deleteLater();
    QString why;
    if (call.tooBig) {
        why = QStringLiteral("ответ сервера каталога больше 8 МБ");
    } else if (call.late) {
        why = QStringLiteral("сервер каталога не ответил за %1 с")
                  .arg(QString::number(m_settings.values().timeoutMs / 1000.0, 'g', 3));
    } else if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        why = status > 0
                  ? QStringLiteral("сервер каталога ответил ошибкой %1").arg(status)
                  : QStringLiteral("нет связи с сервером каталога (%1)").arg(reply->errorString());
    } else {
        call.body += reply->readAll();
        if (call.body.size() > kMaxDirectoryReply) {
            why = QStringLiteral("ответ сервера каталога больше 8 МБ");
        } else {
            const Answered answered = call.answered;
            const QByteArray body = std::move(call.body);
            forget(id);
            answered(body);
            return;
        }
    }
    // The next server, while there is one not yet tried for this call; the calls after begin
    // with it too. Each call keeps its own place, so calls failing together do not send one
    // another back to the server that failed.
    const int count = int(std::max<qsizetype>(1, m_servers.size()));
    if (call.server == m_current)
        m_current = (call.server + 1) % count;
    call.server = (call.server + 1) % count;
    ++call.tried;
    if (call.failOver && call.tried < m_servers.size()) {
        send(id);
        return;
    }
    const Failed failed = call.failed;
    forget(id);
    failed(why);
}

void RadioDirectory::findServers()
{
    if (!m_settings.findsServers()) {
        const QStringList servers = m_settings.servers();
        serversFound(servers, servers.isEmpty()
                                  ? QStringLiteral("в настройке [RADIO] DIRECTORY нет адреса "
                                                   "сервера (http:// или https://)")
                                  : QString());
        return;
    }
    m_finding = true;
    const int round = ++m_findRound;
    // Name servers give up by themselves, but not always soon.
    QTimer::singleShot(m_settings.values().timeoutMs, this, [this, round] {
        if (m_finding && round == m_findRound)
            serversFound({}, QStringLiteral("серверы каталога не найдены: DNS не ответил"));
    });
    QHostInfo::lookupHost(kAllServers, this, [this, round](const QHostInfo& all) {
        if (!m_finding || round != m_findRound)
            return;
        if (all.error() != QHostInfo::NoError || all.addresses().isEmpty()) {
            lookUpServiceRecords();
            return;
        }
        // Each address looked up backwards gives the server's own name, which its certificate
        // carries; an address without a name is of no use over HTTPS.
        struct Names {
            int pending = 0;
            QStringList found;
        };
        auto names = std::make_shared<Names>();
        names->pending = int(all.addresses().size());
        for (const QHostAddress& address : all.addresses()) {
            QHostInfo::lookupHost(
                address.toString(), this, [this, round, names](const QHostInfo& reverse) {
                    if (!m_finding || round != m_findRound)
                        return;
                    const QString name = reverse.hostName().toLower();
                    if (reverse.error() == QHostInfo::NoError && !name.isEmpty() &&
                        !IsAddressText(name) && !names->found.contains(name))
                        names->found << name;
                    if (--names->pending > 0)
                        return;
                    if (names->found.isEmpty()) {
                        lookUpServiceRecords();
                        return;
                    }
                    QStringList servers;
                    for (const QString& found : names->found)
                        servers << QStringLiteral("https://") + found;
                    serversFound(servers, {});
                });
        }
    });
}

void RadioDirectory::lookUpServiceRecords()
{
    const int round = m_findRound;
    auto* lookup = new QDnsLookup(QDnsLookup::SRV, kServiceRecord, this);
    connect(lookup, &QDnsLookup::finished, this, [this, lookup, round] {
        lookup->deleteLater();
        if (!m_finding || round != m_findRound)
            return;
        QStringList servers;
        if (lookup->error() == QDnsLookup::NoError) {
            for (const QDnsServiceRecord& record : lookup->serviceRecords()) {
                const QString target = record.target().toLower();
                if (target.isEmpty() || record.port() == 0)
                    continue;
                QString server = QStringLiteral("https://") + target;
                if (server.endsWith(u'.'))
                    server.chop(1);
                if (record.port() != 443)
                    server += u':' + QString::number(record.port());
                if (!servers.contains(server))
                    servers << server;
            }
        }
        serversFound(servers, servers.isEmpty()
                                  ? QStringLiteral("серверы каталога не найдены (нет связи с "
                                                   "интернетом?)")
                                  : QString());
    });
    lookup->lookup();
}

void RadioDirectory::serversFound(const QStringList& servers, const QString& why)
{
    m_finding = false;
    const QList<quint64> waiting = std::exchange(m_waiting, {});
    if (servers.isEmpty()) {
        // Asked again at the next request: the network may be back by then.
        for (const quint64 id : waiting) {
            auto found = m_calls.find(id);
            if (found == m_calls.end())
                continue;
            const Failed failed = found->second->failed;
            forget(id);
            failed(why);
        }
        return;
    }
    m_servers = servers;
    m_serversKnown = true;
    m_current = int(m_random() % quint32(m_servers.size()));
    for (const quint64 id : waiting) {
        if (m_calls.count(id))
            send(id);
    }
}

// ---------------------------------------------------------------------------------------------
// Searches.

void RadioDirectory::search(const StationQuery& query)
{
    cancel();
    m_query = query;
    m_offset = 0;
    m_more = false;
    m_results.clear();
    emit searchStarted();
    requestPage();
}

void RadioDirectory::cancel()
{
    if (m_searchCall)
        forget(std::exchange(m_searchCall, 0));
}

bool RadioDirectory::canFetchMore() const
{
    return m_more && !m_searchCall;
}

void RadioDirectory::fetchMore()
{
    if (canFetchMore())
        requestPage();
}

void RadioDirectory::requestPage()
{
    const QString path =
        QStringLiteral("/json/stations/search?") + m_query.toQueryString(m_offset, kPageSize);
    const bool first = m_offset == 0;
    m_searchCall = ask(
        path, true,
        [this, first](const QByteArray& body) {
            m_searchCall = 0;
            QList<DirectoryStation> stations;
            int entries = 0;
            int skipped = 0;
            QString error;
            if (!ParseStations(body, &stations, &entries, &skipped, &error)) {
                emit searchFailed(error, first);
                return;
            }
            m_offset += entries;
            m_more = entries >= kPageSize;
            if (m_results.size() < kMaxCachedResults) {
                m_results += stations.mid(0, kMaxCachedResults - m_results.size());
                CachedResults cached;
                cached.saved = Clock::current().now();
                cached.query = m_query;
                cached.stations = m_results;
                cached.more = m_more;
                writeCache(kResultsFile, CachedResultsToBytes(cached));
            }
            emit stationsArrived(stations, first);
        },
        [this, first](const QString& why) {
            m_searchCall = 0;
            emit searchFailed(why, first);
        });
}

bool RadioDirectory::cachedResults(CachedResults* results) const
{
    return CachedResultsFromBytes(readCache(kResultsFile), results);
}

// ---------------------------------------------------------------------------------------------
// Pick lists and clicks.

void RadioDirectory::loadPickLists()
{
    for (const PickKind kind : {PickKind::Countries, PickKind::Languages, PickKind::Tags}) {
        CachedPicks cached;
        const bool have = CachedPicksFromBytes(readCache(PickFile(kind)), kind, &cached);
        if (have)
            emit picksArrived(kind, cached.picks);
        if (have && cached.saved.secsTo(Clock::current().now()) < kCacheSeconds &&
            cached.saved <= Clock::current().now())
            continue;
        // A pick list that cannot come keeps what the cache had: nothing to say about it.
        ask(
            PickPath(kind), true,
            [this, kind](const QByteArray& body) { pickListFetched(kind, body); },
            [](const QString&) {});
    }
}

void RadioDirectory::pickListFetched(PickKind kind, const QByteArray& body)
{
    CachedPicks fetched;
    QString error;
    if (!ParsePickList(body, kind, &fetched.picks, &error))
        return;
    fetched.saved = Clock::current().now();
    writeCache(PickFile(kind), CachedPicksToBytes(fetched, kind));
    emit picksArrived(kind, fetched.picks);
}

void RadioDirectory::countClick(const QString& uuid)
{
    if (uuid.isEmpty())
        return;
    // Once, on the server in use: a second server would count the same click again.
    ask(
        QStringLiteral("/json/url/") + QString::fromLatin1(QUrl::toPercentEncoding(uuid)), false,
        [this, uuid](const QByteArray& body) {
            QString url;
            QString error;
            emit clickCounted(uuid, ParseClickReply(body, &url, &error));
        },
        [this, uuid](const QString&) { emit clickCounted(uuid, false); });
}

// ---------------------------------------------------------------------------------------------
// The cache.

QString RadioDirectory::cachePath(const QString& name) const
{
    return m_cacheFolder + name;
}

bool RadioDirectory::writeCache(const QString& name, const QByteArray& bytes) const
{
    if (m_cacheFolder.isEmpty() || !QDir().mkpath(m_cacheFolder))
        return false;
    QSaveFile file(cachePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray RadioDirectory::readCache(const QString& name) const
{
    if (m_cacheFolder.isEmpty())
        return {};
    QFile file(cachePath(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDirectoryReply)
        return {};
    return file.read(kMaxDirectoryReply);
}
