// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/engine/DirectoryStations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// The longest texts a station may have; a longer one is not a name or a tag list but filler.
constexpr int kMaxName = 400;
constexpr int kMaxText = 1000;
constexpr int kMaxAddress = 2048;
constexpr int kMaxUuid = 64;

bool IsDirectionMark(char16_t u)
{
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool IsLineBreaking(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// Whether the text is a line as it may be shown already: no blanks at either end nor two in a
// row, nothing that breaks or turns it. Most are; they are taken as they are.
bool IsOneLine(const QString& text)
{
    QChar previous = u' ';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            if (u < 0x20 || u == 0x7F || (u == u' ' && previous == u' '))
                return false;
        } else if (IsDirectionMark(u) || IsLineBreaking(c) || c.isSpace()) {
            return false;
        }
        previous = c;
    }
    return previous != u' ' || text.isEmpty();
}

// A text as it may be shown on one line: control characters, line and paragraph separators
// become spaces, and the marks that turn the direction of what follows go (a name could
// otherwise show as another's in the list).
QString OneLine(const QString& text)
{
    if (IsOneLine(text))
        return text;
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        if (IsDirectionMark(c.unicode()))
            continue;
        line += IsLineBreaking(c) ? QChar(u' ') : c;
    }
    return line.simplified();
}

// A text field: a string of at most `maxLength` characters, or null or missing (empty). Any
// other type, or a longer text, leaves the field out.
QString Text(const QJsonObject& object, QLatin1StringView key, int maxLength = kMaxText)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return {};
    const QString text = value.toString();
    if (text.size() > maxLength)
        return {};
    return OneLine(text);
}

// A count: a whole number from 0 up. Anything else leaves the field at 0.
int Count(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!(number >= 0) || number > std::numeric_limits<int>::max() || std::floor(number) != number)
        return 0;
    return int(number);
}

// A flag as the directory sends it (0 or 1), or as JSON's own true and false.
bool Flag(const QJsonObject& object, QLatin1StringView key, bool byDefault)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble() && (value.toDouble() == 0 || value.toDouble() == 1))
        return value.toDouble() == 1;
    return byDefault;
}

bool HasHostAndScheme(const QString& text, std::initializer_list<QLatin1StringView> schemes)
{
    if (text.isEmpty() || text.size() > kMaxAddress)
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    for (const QLatin1StringView allowed : schemes) {
        if (scheme == allowed)
            return true;
    }
    return false;
}

// A web address (home page, icon): http or https, else nothing. Only the scheme and the look
// of it are checked here; the icon's address is parsed in full when it is fetched, and a home
// page is only shown.
QString WebAddress(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return {};
    const QString text = value.toString().trimmed();
    if (text.size() > kMaxAddress || !(text.startsWith(u"http://", Qt::CaseInsensitive) ||
                                       text.startsWith(u"https://", Qt::CaseInsensitive)))
        return {};
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || IsLineBreaking(c))
            return {};
    }
    return text;
}

QString Uuid(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1StringView("stationuuid"));
    if (!value.isString())
        return {};
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > kMaxUuid)
        return {};
    bool lower = true;
    for (const QChar c : text) {
        if (c >= u'A' && c <= u'F')
            lower = false;
        else if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f') && c != u'-')
            return {};
    }
    return lower ? text : text.toLower();
}

QString CountryCode(const QJsonObject& object, QLatin1StringView key)
{
    const QString code = Text(object, key, 2);
    if (code.size() != 2)
        return {};
    for (const QChar c : code) {
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return {};
    }
    return code.toUpper();
}

const char* OrderName(StationQuery::Order order)
{
    switch (order) {
    case StationQuery::Order::Popularity:
        return "clickcount";
    case StationQuery::Order::Name:
        return "name";
    case StationQuery::Order::Votes:
        break;
    }
    return "votes";
}

QLatin1StringView CodeKey(PickKind kind)
{
    switch (kind) {
    case PickKind::Countries:
        return QLatin1StringView("iso_3166_1");
    case PickKind::Languages:
        return QLatin1StringView("iso_639");
    case PickKind::Tags:
        break;
    }
    return {};
}

QString KindName(PickKind kind)
{
    switch (kind) {
    case PickKind::Countries:
        return QStringLiteral("countries");
    case PickKind::Languages:
        return QStringLiteral("languages");
    case PickKind::Tags:
        break;
    }
    return QStringLiteral("tags");
}

// The reply as a JSON document, when it is one and not larger than any reply may be.
bool ReadDocument(const QByteArray& json, QJsonDocument* document, QString* error)
{
    if (json.size() > kMaxDirectoryReply) {
        *error = QStringLiteral("ответ каталога больше 8 МБ");
        return false;
    }
    QJsonParseError parseError;
    *document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("ответ каталога повреждён (%1 на позиции %2)")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    return true;
}

bool ReadArray(const QByteArray& json, QJsonArray* array, QString* error)
{
    QJsonDocument document;
    if (!ReadDocument(json, &document, error))
        return false;
    if (!document.isArray()) {
        *error = QStringLiteral("каталог ответил не списком");
        return false;
    }
    *array = document.array();
    if (array->size() > kMaxDirectoryEntries) {
        *error = QStringLiteral("в ответе каталога больше %1 записей").arg(kMaxDirectoryEntries);
        return false;
    }
    return true;
}

bool PicksFromArray(const QJsonArray& array, PickKind kind, QList<DirectoryPick>* picks)
{
    if (array.size() > kMaxDirectoryEntries)
        return false;
    picks->clear();
    picks->reserve(array.size());
    for (const QJsonValue& entry : array) {
        if (!entry.isObject())
            continue;
        const QJsonObject object = entry.toObject();
        DirectoryPick pick;
        pick.name = Text(object, QLatin1StringView("name"), kind == PickKind::Tags ? 100 : 200);
        if (pick.name.isEmpty())
            continue;
        if (kind == PickKind::Countries)
            pick.code = CountryCode(object, CodeKey(kind));
        else if (kind == PickKind::Languages)
            pick.code = Text(object, CodeKey(kind), 16);
        pick.stations = Count(object, QLatin1StringView("stationcount"));
        picks->append(pick);
    }
    return true;
}

QDateTime SavedTime(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1StringView("saved"));
    if (!value.isString())
        return {};
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

bool ReadCacheObject(const QByteArray& bytes, QJsonObject* object)
{
    QJsonDocument document;
    QString error;
    if (!ReadDocument(bytes, &document, &error) || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

} // namespace

QString StationQuery::toQueryString(int offset, int limit) const
{
    QStringList items;
    const auto add = [&items](const char* key, const QString& value) {
        // Percent-encoded in full: a '+' in "AAC+" would reach the server as a space.
        items << QLatin1StringView(key) + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    if (!name.isEmpty())
        add("name", name);
    if (!tag.isEmpty())
        add("tag", tag);
    if (!countryCode.isEmpty())
        add("countrycode", countryCode);
    if (!language.isEmpty())
        add("language", language);
    if (!codec.isEmpty())
        add("codec", codec);
    if (bitrateMin > 0)
        add("bitrateMin", QString::number(bitrateMin));
    add("order", QLatin1StringView(OrderName(order)));
    add("reverse", order == Order::Name ? QStringLiteral("false") : QStringLiteral("true"));
    add("hidebroken", hideBroken ? QStringLiteral("true") : QStringLiteral("false"));
    add("offset", QString::number(offset));
    add("limit", QString::number(limit));
    return items.join(u'&');
}

QJsonObject StationQuery::toJson() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("tag"), tag},
            {QStringLiteral("countrycode"), countryCode},
            {QStringLiteral("language"), language},
            {QStringLiteral("codec"), codec},
            {QStringLiteral("bitrateMin"), bitrateMin},
            {QStringLiteral("order"), QLatin1StringView(OrderName(order))},
            {QStringLiteral("hidebroken"), hideBroken}};
}

StationQuery StationQuery::fromJson(const QJsonObject& object)
{
    StationQuery query;
    query.name = Text(object, QLatin1StringView("name"));
    query.tag = Text(object, QLatin1StringView("tag"));
    query.countryCode = CountryCode(object, QLatin1StringView("countrycode"));
    query.language = Text(object, QLatin1StringView("language"));
    query.codec = Text(object, QLatin1StringView("codec"), 32);
    query.bitrateMin = Count(object, QLatin1StringView("bitrateMin"));
    const QString order = Text(object, QLatin1StringView("order"));
    if (order == u"clickcount")
        query.order = Order::Popularity;
    else if (order == u"name")
        query.order = Order::Name;
    query.hideBroken = Flag(object, QLatin1StringView("hidebroken"), true);
    return query;
}

StationQuery StationQuery::russian()
{
    StationQuery query;
    query.countryCode = QStringLiteral("RU");
    query.language = QStringLiteral("russian");
    return query;
}

bool IsListenableAddress(const QString& text)
{
    return HasHostAndScheme(
        text, {QLatin1StringView("http"), QLatin1StringView("https"), QLatin1StringView("icy")});
}

bool StationFromJson(const QJsonObject& object, DirectoryStation* station)
{
    DirectoryStation read;
    read.name = Text(object, QLatin1StringView("name"), kMaxName);
    if (read.name.isEmpty())
        return false;
    // The address the directory resolved (playlists, redirects) is the one to listen to; the
    // one the station gave is taken only when there is none. A resolved address of another
    // kind (a file, a script) means the entry is not to be trusted at all.
    const QJsonValue resolved = object.value(QLatin1StringView("url_resolved"));
    if (resolved.isString() && !resolved.toString().trimmed().isEmpty()) {
        read.stream = resolved.toString().trimmed();
        if (!IsListenableAddress(read.stream))
            return false;
    } else {
        const QJsonValue given = object.value(QLatin1StringView("url"));
        read.stream = given.isString() ? given.toString().trimmed() : QString();
        if (!IsListenableAddress(read.stream))
            return false;
    }
    read.uuid = Uuid(object);
    read.homepage = WebAddress(object, QLatin1StringView("homepage"));
    read.favicon = WebAddress(object, QLatin1StringView("favicon"));
    read.tags = Text(object, QLatin1StringView("tags"));
    read.country = Text(object, QLatin1StringView("country"), 200);
    read.countryCode = CountryCode(object, QLatin1StringView("countrycode"));
    read.language = Text(object, QLatin1StringView("language"), 200);
    read.codec = Text(object, QLatin1StringView("codec"), 32);
    read.bitrate = Count(object, QLatin1StringView("bitrate"));
    read.votes = Count(object, QLatin1StringView("votes"));
    read.clickCount = Count(object, QLatin1StringView("clickcount"));
    read.lastCheckOk = Flag(object, QLatin1StringView("lastcheckok"), true);
    read.hls = Flag(object, QLatin1StringView("hls"), false);
    *station = read;
    return true;
}

QJsonObject StationToJson(const DirectoryStation& station)
{
    return {{QStringLiteral("stationuuid"), station.uuid},
            {QStringLiteral("name"), station.name},
            {QStringLiteral("url"), station.stream},
            {QStringLiteral("url_resolved"), station.stream},
            {QStringLiteral("homepage"), station.homepage},
            {QStringLiteral("favicon"), station.favicon},
            {QStringLiteral("tags"), station.tags},
            {QStringLiteral("country"), station.country},
            {QStringLiteral("countrycode"), station.countryCode},
            {QStringLiteral("language"), station.language},
            {QStringLiteral("codec"), station.codec},
            {QStringLiteral("bitrate"), station.bitrate},
            {QStringLiteral("votes"), station.votes},
            {QStringLiteral("clickcount"), station.clickCount},
            {QStringLiteral("lastcheckok"), station.lastCheckOk ? 1 : 0},
            {QStringLiteral("hls"), station.hls ? 1 : 0}};
}

bool ParseStations(const QByteArray& json, QList<DirectoryStation>* stations, int* entries,
                   int* skipped, QString* error)
{
    QJsonArray array;
    if (!ReadArray(json, &array, error))
        return false;
    stations->clear();
    stations->reserve(array.size());
    *entries = int(array.size());
    *skipped = 0;
    for (const QJsonValue& entry : array) {
        DirectoryStation station;
        if (entry.isObject() && StationFromJson(entry.toObject(), &station))
            stations->append(station);
        else
            ++*skipped;
    }
    return true;
}

bool ParsePickList(const QByteArray& json, PickKind kind, QList<DirectoryPick>* picks,
                   QString* error)
{
    QJsonArray array;
    if (!ReadArray(json, &array, error))
        return false;
    return PicksFromArray(array, kind, picks);
}

QJsonObject PickToJson(const DirectoryPick& pick, PickKind kind)
{
    QJsonObject object{{QStringLiteral("name"), pick.name},
                       {QStringLiteral("stationcount"), pick.stations}};
    if (kind != PickKind::Tags)
        object.insert(CodeKey(kind), pick.code);
    return object;
}

bool ParseClickReply(const QByteArray& json, QString* url, QString* error)
{
    QJsonDocument document;
    if (!ReadDocument(json, &document, error))
        return false;
    if (!document.isObject()) {
        *error = QStringLiteral("каталог ответил не в том виде");
        return false;
    }
    const QJsonObject object = document.object();
    const QJsonValue ok = object.value(QLatin1StringView("ok"));
    // Older servers send the flag as a text.
    if (!(ok.isBool() && ok.toBool()) && !(ok.isString() && ok.toString() == u"true")) {
        const QString message = Text(object, QLatin1StringView("message"), 200);
        *error = message.isEmpty() ? QStringLiteral("каталог не принял выбор станции")
                                   : QStringLiteral("каталог не принял выбор станции: ") + message;
        return false;
    }
    const QJsonValue address = object.value(QLatin1StringView("url"));
    *url = address.isString() && IsListenableAddress(address.toString().trimmed())
               ? address.toString().trimmed()
               : QString();
    return true;
}

QByteArray CachedResultsToBytes(const CachedResults& results)
{
    QJsonArray stations;
    for (const DirectoryStation& station : results.stations)
        stations.append(StationToJson(station));
    const QJsonObject object{{QStringLiteral("saved"), results.saved.toUTC().toString(Qt::ISODate)},
                             {QStringLiteral("query"), results.query.toJson()},
                             {QStringLiteral("more"), results.more},
                             {QStringLiteral("stations"), stations}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool CachedResultsFromBytes(const QByteArray& bytes, CachedResults* results)
{
    QJsonObject object;
    if (!ReadCacheObject(bytes, &object))
        return false;
    const QJsonValue stations = object.value(QLatin1StringView("stations"));
    const QJsonValue query = object.value(QLatin1StringView("query"));
    if (!stations.isArray() || !query.isObject() ||
        stations.toArray().size() > kMaxDirectoryEntries)
        return false;
    CachedResults read;
    read.saved = SavedTime(object);
    if (!read.saved.isValid())
        return false;
    read.query = StationQuery::fromJson(query.toObject());
    read.more = Flag(object, QLatin1StringView("more"), false);
    for (const QJsonValue& entry : stations.toArray()) {
        DirectoryStation station;
        if (entry.isObject() && StationFromJson(entry.toObject(), &station))
            read.stations.append(station);
    }
    *results = read;
    return true;
}

QByteArray CachedPicksToBytes(const CachedPicks& picks, PickKind kind)
{
    QJsonArray items;
    for (const DirectoryPick& pick : picks.picks)
        items.append(PickToJson(pick, kind));
    const QJsonObject object{{QStringLiteral("saved"), picks.saved.toUTC().toString(Qt::ISODate)},
                             {QStringLiteral("kind"), KindName(kind)},
                             {QStringLiteral("items"), items}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool CachedPicksFromBytes(const QByteArray& bytes, PickKind kind, CachedPicks* picks)
{
    QJsonObject object;
    if (!ReadCacheObject(bytes, &object))
        return false;
    const QJsonValue items = object.value(QLatin1StringView("items"));
    if (!items.isArray() || Text(object, QLatin1StringView("kind")) != KindName(kind))
        return false;
    CachedPicks read;
    read.saved = SavedTime(object);
    if (!read.saved.isValid() || !PicksFromArray(items.toArray(), kind, &read.picks))
        return false;
    *picks = read;
    return true;
}
