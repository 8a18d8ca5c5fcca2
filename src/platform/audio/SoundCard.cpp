// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/SoundCard.h"
#include "platform/audio/SoundPipeline.h"

#include <QFile>

#include <gst/gst.h>

#include <algorithm>
#include <cstring>

namespace {

SoundDevices& installedDevices()
{
    static SoundDevices devices;
    return devices;
}

} // namespace

const SoundDevices& SoundDevices::current()
{
    return installedDevices();
}

void SoundDevices::install(const SoundDevices& devices)
{
    installedDevices() = devices;
}

WavePlayer::WavePlayer(QObject* parent)
    : QObject(parent)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &WavePlayer::poll);
}

WavePlayer::~WavePlayer() = default;

bool WavePlayer::play(const QString& path, QString* error)
{
    stop();
    if (!QFile::exists(path)) {
        *error = QStringLiteral("Не удалось проиграть «%1»: файла нет.").arg(path);
        return false;
    }
    QString why;
    auto pipeline = SoundPipeline::playFile(path, &why);
    if (pipeline) {
        if (pipeline->start(&why)) {
            m_pipeline = std::move(pipeline);
            m_poll.start();
            return true;
        }
    }
    *error = QStringLiteral("Не удалось проиграть «%1»: %2").arg(path, why);
    return false;
}

void WavePlayer::stop()
{
    m_poll.stop();
    m_pipeline.reset();
}

void WavePlayer::poll()
{
    if (!m_pipeline)
        return;
    GstMessage* message = gst_bus_pop_filtered(
        m_pipeline->bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!message)
        return;
    const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    const QString why = ended ? QString() : takeMessageError(message);
    gst_message_unref(message);
    stop();
    if (ended)
        emit finished();
    else
        emit failed(why);
}

namespace {

struct CaptureTarget {
    std::shared_ptr<void> keep;
    std::mutex* lock;
    std::vector<int16_t>* samples;
    size_t latest = 0; // only this many of the last samples are kept; 0: all
};

// Runs on GStreamer's thread for every buffer that reaches the end of the recording pipeline.
void onRecordedBuffer(GstElement*, GstBuffer* buffer, GstPad*, gpointer data)
{
    auto* target = static_cast<CaptureTarget*>(data);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const size_t count = map.size / sizeof(int16_t);
    {
        std::lock_guard guard(*target->lock);
        std::vector<int16_t>& samples = *target->samples;
        const size_t at = samples.size();
        samples.resize(at + count);
        std::memcpy(samples.data() + at, map.data, count * sizeof(int16_t));
        if (target->latest > 0 && samples.size() > target->latest)
            samples.erase(samples.begin(), samples.end() - std::ptrdiff_t(target->latest));
    }
    gst_buffer_unmap(buffer, &map);
}

void releaseCaptureTarget(gpointer data, GClosure*)
{
    delete static_cast<CaptureTarget*>(data);
}

// The sound card's input at the line's format, each buffer handed to `target` (which the
// pipeline then owns); started, or null with the reason.
std::unique_ptr<SoundPipeline> StartCapture(CaptureTarget* target, QString* why)
{
    auto pipeline = SoundPipeline::parse(
        SoundDevices::current().source +
            QStringLiteral(" ! audioconvert ! audioresample"
                           " ! audio/x-raw,format=S16LE,rate=8000,channels=1"
                           " ! fakesink name=out signal-handoffs=true sync=false"),
        why);
    if (!pipeline) {
        delete target;
        return nullptr;
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline->element), "out");
    // The target keeps what it writes into alive for as long as GStreamer holds it.
    g_signal_connect_data(out, "handoff", G_CALLBACK(onRecordedBuffer), target,
                          releaseCaptureTarget, GConnectFlags(0));
    gst_object_unref(out);
    if (!pipeline->start(why))
        return nullptr;
    return pipeline;
}

} // namespace

SoundStream::SoundStream() = default;

SoundStream::~SoundStream()
{
    stop();
}

bool SoundStream::start(QString* error)
{
    stop();
    QString why;
    auto pipeline = SoundPipeline::parse(
        QStringLiteral("appsrc name=source is-live=true format=time do-timestamp=true"
                       " caps=audio/x-raw,format=S16LE,rate=8000,channels=1,layout=interleaved"
                       " ! audioconvert ! audioresample ! ") +
            SoundDevices::current().sink,
        &why);
    if (pipeline) {
        pipeline->source = gst_bin_get_by_name(GST_BIN(pipeline->element), "source");
        // A live source does not preroll: the pipeline runs once the first sound comes.
        if (gst_element_set_state(pipeline->element, GST_STATE_PLAYING) !=
            GST_STATE_CHANGE_FAILURE) {
            m_pipeline = std::move(pipeline);
            return true;
        }
        why = QStringLiteral("звуковое устройство не открылось");
    }
    *error = QStringLiteral("Не удалось вывести звук на звуковую карту: %1").arg(why);
    return false;
}

void SoundStream::write(const int16_t* samples, size_t count)
{
    if (!m_pipeline || count == 0)
        return;
    GstBuffer* buffer = gst_buffer_new_memdup(samples, count * sizeof(int16_t));
    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(m_pipeline->source, "push-buffer", buffer, &flow);
    gst_buffer_unref(buffer);
}

void SoundStream::stop()
{
    if (!m_pipeline)
        return;
    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(m_pipeline->source, "end-of-stream", &flow);
    m_pipeline->drain();
    m_pipeline.reset();
}

void SoundStream::close()
{
    m_pipeline.reset();
}

struct SoundCapture::Waiting {
    std::mutex lock;
    std::vector<int16_t> samples;
};

SoundCapture::SoundCapture()
    : m_waiting(std::make_shared<Waiting>())
{}

SoundCapture::~SoundCapture()
{
    stop();
}

bool SoundCapture::start(QString* error)
{
    stop();
    {
        std::lock_guard guard(m_waiting->lock);
        m_waiting->samples.clear();
    }
    QString why;
    m_pipeline = StartCapture(
        new CaptureTarget{m_waiting, &m_waiting->lock, &m_waiting->samples, kLongestWaiting}, &why);
    if (m_pipeline)
        return true;
    *error = QStringLiteral("Не удалось открыть микрофон: %1").arg(why);
    return false;
}

void SoundCapture::stop()
{
    m_pipeline.reset();
}

size_t SoundCapture::read(int16_t* samples, size_t count)
{
    std::lock_guard guard(m_waiting->lock);
    const size_t got = std::min(count, m_waiting->samples.size());
    std::copy_n(m_waiting->samples.begin(), got, samples);
    m_waiting->samples.erase(m_waiting->samples.begin(),
                             m_waiting->samples.begin() + std::ptrdiff_t(got));
    return got;
}

WaveRecorder::WaveRecorder() = default;

WaveRecorder::~WaveRecorder()
{
    stop();
}

bool WaveRecorder::start(QString* error)
{
    stop();
    m_captured = std::make_shared<Captured>();
    QString why;
    m_pipeline =
        StartCapture(new CaptureTarget{m_captured, &m_captured->lock, &m_captured->samples}, &why);
    if (m_pipeline)
        return true;
    *error = QStringLiteral("Не удалось начать запись: %1").arg(why);
    return false;
}

std::vector<int16_t> WaveRecorder::stop()
{
    if (!m_pipeline)
        return {};
    // The end of the stream goes through the pipeline, so that the last buffers are kept.
    gst_element_send_event(m_pipeline->element, gst_event_new_eos());
    m_pipeline->drain();
    m_pipeline.reset();
    std::lock_guard guard(m_captured->lock);
    return std::move(m_captured->samples);
}

namespace {

// The sound output in use, made but not started (owned by the caller); null with the engine's
// error code and text when it cannot be made.
GstElement* MakeOutputSink(int* code, QString* why)
{
    if (!initGStreamer(why)) {
        *code = -1;
        return nullptr;
    }
    GError* gerror = nullptr;
    GstElement* sink = gst_parse_bin_from_description(
        SoundDevices::current().sink.toUtf8().constData(), TRUE, &gerror);
    if (sink)
        gst_object_ref_sink(sink);
    if (gerror) {
        *code = gerror->code;
        *why = QString::fromUtf8(gerror->message);
        g_clear_error(&gerror);
        if (sink)
            gst_object_unref(sink);
        return nullptr;
    }
    *code = 0;
    return sink;
}

} // namespace

bool SoundOutputAvailable(int* code)
{
    QString why;
    GstElement* sink = MakeOutputSink(code, &why);
    if (sink)
        gst_object_unref(sink);
    return sink != nullptr;
}

bool SoundOutputHeard(QString* why)
{
    int code = 0;
    GstElement* sink = MakeOutputSink(&code, why);
    if (!sink)
        return false;
    // The automatic sink picks its device when it gets ready; with nothing to open it takes a
    // fake sink.
    bool heard = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    if (!heard)
        *why = QStringLiteral("звуковое устройство не открывается");
    GstIterator* children = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    while (heard && gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory &&
            qstrcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fakesink") == 0) {
            heard = false;
            *why = QStringLiteral("не найдено ни звукового сервера, ни звуковой карты");
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return heard;
}

MediaPlayer::MediaPlayer() = default;

MediaPlayer::~MediaPlayer() = default;

bool MediaPlayer::CheckEngine(QString* version, QString* error)
{
    if (!initGStreamer(error))
        return false;
    guint major = 0;
    guint minor = 0;
    guint micro = 0;
    guint nano = 0;
    gst_version(&major, &minor, &micro, &nano);
    *version = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(micro);
    if (major < 1 || (major == 1 && minor < 20)) {
        *error = QStringLiteral("GStreamer %1 is older than 1.20").arg(*version);
        return false;
    }
    return true;
}

bool MediaPlayer::open(const QString& path, QString* error)
{
    close();
    if (!QFile::exists(path)) {
        *error = QStringLiteral("Файла «%1» нет.").arg(path);
        return false;
    }
    auto pipeline = SoundPipeline::playFile(path, error);
    if (!pipeline)
        return false;
    // Paused, the file's head is read and decoded: its length is known and playing starts at
    // once.
    gst_element_set_state(pipeline->element, GST_STATE_PAUSED);
    if (gst_element_get_state(pipeline->element, nullptr, nullptr, kStartTimeout) !=
        GST_STATE_CHANGE_SUCCESS) {
        *error = QStringLiteral("Не удалось открыть «%1»: %2")
                     .arg(path, pipeline->takeError(QStringLiteral("файл не читается как звук")));
        return false;
    }
    m_pipeline = std::move(pipeline);
    m_path = path;
    m_length = 0;
    m_lengthStale = true;
    m_state = State::Ready;
    m_ended = false;
    m_failure.clear();
    update();
    return true;
}

void MediaPlayer::close()
{
    m_pipeline.reset();
    m_path.clear();
    m_length = 0;
    m_state = State::Closed;
    m_ended = false;
    m_lengthStale = false;
    m_failure.clear();
}

bool MediaPlayer::update()
{
    if (!m_pipeline)
        return false;
    const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR |
                                                    GST_MESSAGE_DURATION_CHANGED);
    while (GstMessage* message = gst_bus_pop_filtered(m_pipeline->bus, wanted)) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            m_ended = true;
            break;
        case GST_MESSAGE_ERROR:
            if (m_failure.isEmpty())
                m_failure = takeMessageError(message);
            break;
        default:
            m_lengthStale = true;
            break;
        }
        gst_message_unref(message);
    }
    // A stream that does not know its length yet is asked again at every update; one whose
    // length is known only after it said it changed.
    if (!m_lengthStale && m_length > 0)
        return false;
    gint64 duration = 0;
    if (!gst_element_query_duration(m_pipeline->element, GST_FORMAT_TIME, &duration) ||
        duration <= 0)
        return false;
    m_lengthStale = false;
    const qint64 length = duration / GST_MSECOND;
    if (length == m_length)
        return false;
    m_length = length;
    return true;
}

bool MediaPlayer::requireOpen(QString* error) const
{
    if (m_pipeline)
        return true;
    *error = QStringLiteral("Файл не открыт.");
    return false;
}

bool MediaPlayer::setState(int gstState, QString* error)
{
    if (gst_element_set_state(m_pipeline->element, GstState(gstState)) ==
        GST_STATE_CHANGE_FAILURE) {
        *error = m_pipeline->takeError(QStringLiteral("Звук не воспроизводится."));
        return false;
    }
    return true;
}

qint64 MediaPlayer::position() const
{
    if (!m_pipeline)
        return 0;
    if (m_ended)
        return m_length;
    gint64 position = 0;
    if (!gst_element_query_position(m_pipeline->element, GST_FORMAT_TIME, &position))
        return 0;
    // Past a length that is known only so far, the position stands at its end.
    return m_length > 0 ? std::min<qint64>(position / GST_MSECOND, m_length)
                        : position / GST_MSECOND;
}

bool MediaPlayer::atEnd()
{
    if (!m_pipeline)
        return false;
    if (!m_ended)
        update();
    return m_ended;
}

bool MediaPlayer::play(QString* error)
{
    if (!requireOpen(error))
        return false;
    if (m_ended && !seek(0, error))
        return false;
    if (!setState(GST_STATE_PLAYING, error))
        return false;
    m_state = State::Playing;
    return true;
}

bool MediaPlayer::pause(QString* error)
{
    if (!requireOpen(error))
        return false;
    const bool resume = m_state == State::Paused;
    if (!setState(resume ? GST_STATE_PLAYING : GST_STATE_PAUSED, error))
        return false;
    m_state = resume ? State::Playing : State::Paused;
    return true;
}

bool MediaPlayer::stop(QString* error)
{
    if (!requireOpen(error))
        return false;
    if (!setState(GST_STATE_PAUSED, error))
        return false;
    m_state = State::Stopped;
    return true;
}

bool MediaPlayer::seek(qint64 milliseconds, QString* error)
{
    if (!requireOpen(error))
        return false;
    gst_element_get_state(m_pipeline->element, nullptr, nullptr, kStartTimeout);
    const qint64 target = m_length > 0 ? std::clamp<qint64>(milliseconds, 0, m_length)
                                       : std::max<qint64>(milliseconds, 0);
    if (!gst_element_seek_simple(m_pipeline->element, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 target * GST_MSECOND)) {
        *error = QStringLiteral("Не удалось перейти к %1 мс.").arg(milliseconds);
        return false;
    }
    m_ended = false;
    return true;
}
