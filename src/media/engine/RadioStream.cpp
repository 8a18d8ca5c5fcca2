// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/engine/RadioStream.h"

#include "media/engine/IcyMetadata.h"
#include "platform/audio/SoundPipeline.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <map>
#include <optional>

namespace {

// Giving up on a station that neither plays nor fails within this time.
constexpr qint64 kConnectTimeoutMs = 30000;
constexpr GstClockTime kWaitStep = 50 * GST_MSECOND;
// A playlist is a few lines; anything longer is not one.
constexpr qsizetype kPlaylistLimit = 256 * 1024;
// Playlists naming playlists are followed this deep.
constexpr int kPlaylistHops = 4;
// playbin's flags: audio, with volume done in software; no video, no subtitles.
constexpr guint kPlayAudioOnly = 0x02 | 0x10;

QString reasonPhrase(guint code)
{
    static const std::map<guint, const char*> phrases = {
        {200, "OK"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {307, "Temporary Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {407, "Proxy Authentication Required"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    const auto found = phrases.find(code);
    return found == phrases.end() ? QString() : QString::fromLatin1(found->second);
}

struct HttpReply {
    guint status = 0;
    QStringList headers;
    QString contentType;
};

// The reply headers souphttpsrc posts as an element message once the server has answered.
bool parseHttpHeaders(GstMessage* message, HttpReply* reply)
{
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "http-headers"))
        return false;
    gst_structure_get_uint(structure, "http-status-code", &reply->status);
    reply->headers.clear();
    reply->contentType.clear();
    GstStructure* response = nullptr;
    if (!gst_structure_get(structure, "response-headers", GST_TYPE_STRUCTURE, &response, nullptr))
        return true;
    const int count = gst_structure_n_fields(response);
    for (int i = 0; i < count; ++i) {
        const char* name = gst_structure_nth_field_name(response, i);
        const GValue* value = gst_structure_get_value(response, name);
        QStringList values;
        if (G_VALUE_HOLDS_STRING(value)) {
            values << QString::fromUtf8(g_value_get_string(value));
        } else if (GST_VALUE_HOLDS_ARRAY(value)) {
            for (guint j = 0; j < gst_value_array_get_size(value); ++j) {
                const GValue* item = gst_value_array_get_value(value, j);
                if (G_VALUE_HOLDS_STRING(item))
                    values << QString::fromUtf8(g_value_get_string(item));
            }
        }
        const QString field = QString::fromUtf8(name);
        for (const QString& text : values) {
            reply->headers << field + u':' + text;
            if (field.compare(u"Content-Type", Qt::CaseInsensitive) == 0)
                reply->contentType = text.section(u';', 0, 0).trimmed().toLower();
        }
    }
    gst_structure_free(response);
    return true;
}

QString statusLine(guint status)
{
    const QString phrase = reasonPhrase(status);
    return phrase.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                            : QStringLiteral("HTTP %1 %2").arg(status).arg(phrase);
}

// The proxy settings on an HTTP source, before it connects. The values are properties, so no
// text can change what the pipeline is.
void applyProxy(GstElement* source, const RadioProxy& proxy)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "proxy"))
        return;
    switch (proxy.mode) {
    case RadioProxy::Mode::System:
        break;
    case RadioProxy::Mode::Direct:
        // A proxy resolver told "direct://" connects straight to the server.
        g_object_set(source, "proxy", "direct://", nullptr);
        break;
    case RadioProxy::Mode::Server:
        g_object_set(source, "proxy",
                     (QStringLiteral("http://") + proxy.server).toUtf8().constData(), nullptr);
        if (!proxy.user.isEmpty())
            g_object_set(source, "proxy-id", proxy.user.toUtf8().constData(), "proxy-pw",
                         proxy.password.toUtf8().constData(), nullptr);
        break;
    }
}

} // namespace

// The titles the metadata blocks of an ICY stream announce. The stream is read on the source's
// streaming thread; the latest title waits there for the radio to take it.
struct IcyTitles {
    std::optional<IcyStream> stream; // the streaming thread's alone, as is its interval
    int interval = 0;
    std::mutex lock;
    QString latest;
    bool fresh = false;
};

struct RadioSource {
    RadioProxy proxy;
    // The current pipeline's; each connection starts with none announced.
    std::shared_ptr<IcyTitles> titles = std::make_shared<IcyTitles>();
};

namespace {

// A server that sends its sound in the ICY form (souphttpsrc says so by the caps
// "application/x-icy"): the metadata blocks are taken out here and read by IcyStream, and what
// goes on is the bare sound, whose kind the pipeline finds by itself. GStreamer's ICY demuxer is
// never plugged: it reads past the end of its copy of a block that ends in "StreamTitle=" or
// "StreamUrl=", and it takes titles that are not UTF-8 for Latin-1.
GstPadProbeReturn onSourceData(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    IcyTitles& titles = **static_cast<std::shared_ptr<IcyTitles>*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* structure =
            caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
        if (!structure || !gst_structure_has_name(structure, "application/x-icy"))
            return GST_PAD_PROBE_OK;
        gint interval = 0;
        gst_structure_get_int(structure, "metadata-interval", &interval);
        // A dropped sticky event stays pending and comes here again before every buffer: only
        // other caps start the stream anew.
        if (!titles.stream || interval != titles.interval) {
            titles.stream.emplace(interval);
            titles.interval = interval;
        }
        return GST_PAD_PROBE_DROP;
    }
    if (!titles.stream)
        return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    QStringList announced;
    const QByteArray sound = titles.stream->take(
        QByteArrayView(reinterpret_cast<const char*>(map.data), qsizetype(map.size)), &announced);
    const bool allSound = sound.size() == qsizetype(map.size);
    gst_buffer_unmap(buffer, &map);
    if (!announced.isEmpty()) {
        std::lock_guard guard(titles.lock);
        titles.latest = announced.constLast();
        titles.fresh = true;
    }
    if (allSound)
        return GST_PAD_PROBE_OK;
    if (sound.isEmpty())
        return GST_PAD_PROBE_DROP;
    GstBuffer* out = gst_buffer_new_memdup(sound.constData(), gsize(sound.size()));
    gst_buffer_copy_into(
        out, buffer, GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0, -1);
    // Byte offsets of the stream as sent, which the sound alone no longer has.
    GST_BUFFER_OFFSET(out) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_OFFSET_END(out) = GST_BUFFER_OFFSET_NONE;
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = out;
    return GST_PAD_PROBE_OK;
}

void onSourceSetup(GstElement*, GstElement* source, gpointer data)
{
    const RadioSource& setup = *static_cast<const RadioSource*>(data);
    applyProxy(source, setup.proxy);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (!pad)
        return;
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onSourceData, new std::shared_ptr<IcyTitles>(setup.titles),
        [](gpointer data) { delete static_cast<std::shared_ptr<IcyTitles>*>(data); });
    gst_object_unref(pad);
}

int errorCode(GstMessage* message, QString* text)
{
    GError* gerror = nullptr;
    gst_message_parse_error(message, &gerror, nullptr);
    const int code = gerror ? gerror->code : 0;
    *text = QString::fromUtf8(gerror ? gerror->message : "");
    g_clear_error(&gerror);
    return code;
}

QString tagTitle(GstMessage* message)
{
    GstTagList* tags = nullptr;
    gst_message_parse_tag(message, &tags);
    gchar* title = nullptr;
    QString text;
    if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &title))
        text = QString::fromUtf8(title);
    g_free(title);
    gst_tag_list_unref(tags);
    return text;
}

struct Download {
    std::mutex lock;
    QByteArray bytes;
};

void onDownloadedBuffer(GstElement*, GstBuffer* buffer, GstPad*, gpointer data)
{
    // The handler holds its own share of the download, given back when the element goes: a
    // buffer that comes in while the fetch is being given up still has somewhere to go.
    const auto& download = *static_cast<std::shared_ptr<Download>*>(data);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    {
        std::lock_guard guard(download->lock);
        if (download->bytes.size() <= kPlaylistLimit)
            download->bytes.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
    }
    gst_buffer_unmap(buffer, &map);
}

QUrl streamAddress(const QString& address)
{
    const QString text = address.trimmed();
    QUrl url(text);
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("http://") + text);
    return url;
}

} // namespace

RadioProxy RadioProxy::FromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    RadioProxy proxy;
    proxy.mode = Mode::Server;
    const qsizetype at = trimmed.lastIndexOf(u'@');
    proxy.server = trimmed.mid(at + 1);
    if (at >= 0) {
        const QString credentials = trimmed.left(at);
        const qsizetype colon = credentials.indexOf(u':');
        proxy.user = colon < 0 ? credentials : credentials.left(colon);
        proxy.password = colon < 0 ? QString() : credentials.mid(colon + 1);
    }
    return proxy;
}

bool IsStreamScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"icy" || scheme == u"icyx";
}

bool LooksLikePlaylist(const QUrl& url)
{
    const QString path = url.path().toLower();
    return path.endsWith(u".pls") || path.endsWith(u".m3u") || path.endsWith(u".m3u8") ||
           path.endsWith(u".asx");
}

bool IsPlaylistContentType(const QString& contentType)
{
    static const QStringList types = {
        QStringLiteral("audio/x-scpls"),         QStringLiteral("audio/scpls"),
        QStringLiteral("audio/x-mpegurl"),       QStringLiteral("audio/mpegurl"),
        QStringLiteral("application/x-mpegurl"), QStringLiteral("application/vnd.apple.mpegurl"),
        QStringLiteral("video/x-ms-asf"),        QStringLiteral("video/x-ms-asx"),
        QStringLiteral("audio/x-ms-asx"),        QStringLiteral("application/x-ms-asx"),
    };
    return types.contains(contentType.toLower());
}

QUrl FirstPlaylistEntry(const QByteArray& bytes, const QUrl& playlistUrl)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString entry;
    if (text.contains(QStringLiteral("<asx"), Qt::CaseInsensitive)) {
        // The first <ref href="..."> of the first entry; tags and attributes in any case.
        QXmlStreamReader xml(text);
        while (entry.isEmpty() && !xml.atEnd() && !xml.hasError()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name().compare(u"ref", Qt::CaseInsensitive) == 0) {
                for (const QXmlStreamAttribute& attribute : xml.attributes())
                    if (attribute.name().compare(u"href", Qt::CaseInsensitive) == 0)
                        entry = attribute.value().toString().trimmed();
            }
        }
        if (entry.isEmpty()) {
            // ASX files are often not well-formed XML: a plain search still finds the address.
            static const QRegularExpression ref(
                QStringLiteral(R"(<ref\s[^>]*href\s*=\s*["']?([^"'\s>]+))"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = ref.match(text);
            if (match.hasMatch())
                entry = match.captured(1);
        }
    } else if (text.trimmed().startsWith(QStringLiteral("[playlist]"), Qt::CaseInsensitive)) {
        // "FileN=address": the lowest N is the first stream.
        int first = -1;
        static const QRegularExpression file(QStringLiteral(R"(^\s*File(\d+)\s*=\s*(.+?)\s*$)"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch& match : file.globalMatch(text)) {
            const int number = match.captured(1).toInt();
            if (first < 0 || number < first) {
                first = number;
                entry = match.captured(2);
            }
        }
    } else {
        // M3U: the first line that is not a comment or a directive.
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty() && !trimmed.startsWith(u'#')) {
                entry = trimmed;
                break;
            }
        }
    }
    if (entry.isEmpty())
        return {};
    const QUrl url(entry);
    return url.isRelative() ? playlistUrl.resolved(url) : url;
}

RadioStream::RadioStream()
    : m_source(std::make_unique<RadioSource>())
{}

RadioStream::~RadioStream() = default;

bool RadioStream::fetchPlaylist(const QUrl& url, const RadioProxy& proxy, const Progress& progress,
                                QByteArray* text, QString* contentType, int* code, QString* error)
{
    auto pipeline = SoundPipeline::parse(
        QStringLiteral("souphttpsrc name=src ! fakesink name=out signal-handoffs=true sync=false"),
        error);
    if (!pipeline) {
        *code = -1;
        return false;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline->element), "src");
    g_object_set(source, "location", url.toEncoded().constData(), "iradio-mode", FALSE, nullptr);
    applyProxy(source, proxy);
    gst_object_unref(source);
    auto download = std::make_shared<Download>();
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline->element), "out");
    g_signal_connect_data(
        out, "handoff", G_CALLBACK(onDownloadedBuffer), new std::shared_ptr<Download>(download),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Download>*>(data); },
        GConnectFlags(0));
    gst_object_unref(out);
    gst_element_set_state(pipeline->element, GST_STATE_PLAYING);

    // On every way out the pipeline stops first, before anything it writes into goes.
    const auto stopFirst = qScopeGuard([&pipeline] { pipeline.reset(); });
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (progress.cancelled && progress.cancelled())
            return false;
        if (clock.elapsed() > kConnectTimeoutMs) {
            *code = kTimeout;
            *error = QStringLiteral("Сервер не ответил за %1 с.").arg(kConnectTimeoutMs / 1000);
            return false;
        }
        {
            std::lock_guard guard(download->lock);
            if (download->bytes.size() > kPlaylistLimit)
                break;
        }
        GstMessage* message = gst_bus_timed_pop_filtered(
            pipeline->bus, kWaitStep,
            GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT));
        if (!message)
            continue;
        HttpReply reply;
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ELEMENT && parseHttpHeaders(message, &reply)) {
            if (progress.status)
                progress.status(statusLine(reply.status));
            *contentType = reply.contentType;
        } else if (type == GST_MESSAGE_ERROR) {
            *code = errorCode(message, error);
            gst_message_unref(message);
            return false;
        } else if (type == GST_MESSAGE_EOS) {
            gst_message_unref(message);
            break;
        }
        gst_message_unref(message);
    }
    // The pipeline stops before the download is read, so no buffer comes in meanwhile.
    pipeline.reset();
    std::lock_guard guard(download->lock);
    *text = download->bytes;
    return true;
}

bool RadioStream::connect(const QString& address, const RadioProxy& proxy, const Progress& progress,
                          int* code, QString* error)
{
    stop();
    m_pipeline.reset();
    m_headers.clear();
    m_title.clear();
    m_titleChanged = false;
    m_failure.clear();
    m_url = streamAddress(address);
    if (!m_url.isValid() || m_url.host().isEmpty()) {
        *code = GST_RESOURCE_ERROR_NOT_FOUND;
        *error = QStringLiteral("Неверный адрес станции «%1».").arg(address);
        return false;
    }
    m_source->proxy = proxy;

    QElapsedTimer clock;
    clock.start();
    bool playlist = LooksLikePlaylist(m_url);
    for (int hop = 0; hop <= kPlaylistHops; ++hop) {
        if (playlist) {
            QByteArray text;
            QString contentType;
            if (!fetchPlaylist(m_url, proxy, progress, &text, &contentType, code, error))
                return false;
            const QUrl entry = FirstPlaylistEntry(text, m_url);
            if (entry.isEmpty()) {
                *code = kNoStreamInPlaylist;
                *error = QStringLiteral("В списке «%1» нет ни одной станции.")
                             .arg(m_url.toDisplayString());
                return false;
            }
            // A list from the network names streams on the network: a local file or any other
            // kind of address it names is not opened.
            if (!IsStreamScheme(entry)) {
                *code = kNoStreamInPlaylist;
                *error = QStringLiteral("Список «%1» называет «%2»: это не адрес потока в сети "
                                        "(берутся только http, https и icy).")
                             .arg(m_url.toDisplayString(), entry.toDisplayString());
                return false;
            }
            m_url = entry;
            playlist = LooksLikePlaylist(m_url);
            if (playlist)
                continue;
        }

        auto pipeline = SoundPipeline::parse(QStringLiteral("playbin"), error);
        if (!pipeline) {
            *code = -1;
            return false;
        }
        GError* gerror = nullptr;
        GstElement* sink = gst_parse_bin_from_description(
            SoundDevices::current().sink.toUtf8().constData(), TRUE, &gerror);
        if (gerror) {
            *code = gerror->code;
            *error = QString::fromUtf8(gerror->message);
            g_clear_error(&gerror);
            if (sink)
                gst_object_unref(gst_object_ref_sink(sink));
            return false;
        }
        g_object_set(pipeline->element, "uri", m_url.toEncoded().constData(), "flags",
                     kPlayAudioOnly, "audio-sink", sink, nullptr);
        m_source->titles = std::make_shared<IcyTitles>();
        g_signal_connect(pipeline->element, "source-setup", G_CALLBACK(onSourceSetup),
                         m_source.get());
        gst_element_set_state(pipeline->element, GST_STATE_PAUSED);

        bool prerolled = false;
        bool buffering = false;
        bool switchToPlaylist = false;
        while (!switchToPlaylist && !(prerolled && !buffering)) {
            if (progress.cancelled && progress.cancelled())
                return false;
            if (clock.elapsed() > kConnectTimeoutMs) {
                *code = kTimeout;
                *error = QStringLiteral("Станция не начала играть за %1 с.")
                             .arg(kConnectTimeoutMs / 1000);
                return false;
            }
            GstMessage* message = gst_bus_timed_pop(pipeline->bus, kWaitStep);
            if (!message)
                continue;
            HttpReply reply;
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ELEMENT:
                if (parseHttpHeaders(message, &reply)) {
                    if (progress.status)
                        progress.status(statusLine(reply.status));
                    m_headers = reply.headers;
                    switchToPlaylist = IsPlaylistContentType(reply.contentType);
                }
                break;
            case GST_MESSAGE_BUFFERING: {
                gint percent = 0;
                gst_message_parse_buffering(message, &percent);
                buffering = percent < 100;
                if (progress.buffering)
                    progress.buffering(percent);
                break;
            }
            case GST_MESSAGE_ASYNC_DONE:
            case GST_MESSAGE_EOS:
                prerolled = true;
                break;
            case GST_MESSAGE_TAG:
                noteTitle(tagTitle(message));
                break;
            case GST_MESSAGE_ERROR:
                *code = errorCode(message, error);
                gst_message_unref(message);
                return false;
            default:
                break;
            }
            gst_message_unref(message);
        }
        if (switchToPlaylist) {
            playlist = true;
            continue;
        }
        m_pipeline = std::move(pipeline);
        return true;
    }
    *code = kNoStreamInPlaylist;
    *error = QStringLiteral("Списки станций ссылаются друг на друга слишком глубоко.");
    return false;
}

bool RadioStream::play(QString* error)
{
    if (!m_pipeline) {
        *error = QStringLiteral("Станция не подключена.");
        return false;
    }
    if (gst_element_set_state(m_pipeline->element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = m_pipeline->takeError(QStringLiteral("Звук не воспроизводится."));
        return false;
    }
    m_playing = true;
    return true;
}

void RadioStream::stop()
{
    if (m_pipeline)
        gst_element_set_state(m_pipeline->element, GST_STATE_NULL);
    m_playing = false;
}

qint64 RadioStream::playedMs() const
{
    gint64 position = 0;
    if (!m_pipeline || !gst_element_query_position(m_pipeline->element, GST_FORMAT_TIME, &position))
        return 0;
    return position / GST_MSECOND;
}

void RadioStream::readPending()
{
    if (!m_pipeline || !m_playing)
        return;
    while (GstMessage* message = gst_bus_pop_filtered(
               m_pipeline->bus,
               GstMessageType(GST_MESSAGE_TAG | GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_TAG) {
            noteTitle(tagTitle(message));
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            errorCode(message, &m_failure);
        } else {
            m_failure = QStringLiteral("Станция прекратила передачу.");
        }
        gst_message_unref(message);
    }
}

void RadioStream::noteTitle(const QString& title)
{
    if (!title.isEmpty() && title != m_title) {
        m_title = title;
        m_titleChanged = true;
    }
}

bool RadioStream::takeTitle(QString* title)
{
    readPending();
    QString announced;
    {
        IcyTitles& titles = *m_source->titles;
        std::lock_guard guard(titles.lock);
        if (titles.fresh)
            announced = titles.latest;
        titles.fresh = false;
    }
    noteTitle(announced);
    if (!m_titleChanged)
        return false;
    m_titleChanged = false;
    *title = m_title;
    return true;
}

bool RadioStream::takeFailure(QString* error)
{
    readPending();
    if (m_failure.isEmpty())
        return false;
    *error = m_failure;
    m_failure.clear();
    stop();
    return true;
}
