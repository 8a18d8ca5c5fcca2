// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/Camera.h"

#include "platform/audio/SoundPipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// The camera's picture as Qt shows it: 32-bit pixels, blue first in memory.
constexpr const char* kPictureCaps = "video/x-raw,format=BGRx";

// Video devices GStreamer finds, with their paths and offered formats, for as long as this lives.
class DeviceList {
public:
    DeviceList()
    {
        QString error;
        if (!initGStreamer(&error))
            return;
        m_monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(m_monitor, "Video/Source", nullptr);
        if (!gst_device_monitor_start(m_monitor))
            return;
        m_devices = gst_device_monitor_get_devices(m_monitor);
        gst_device_monitor_stop(m_monitor);
    }
    ~DeviceList()
    {
        g_list_free_full(m_devices, gst_object_unref);
        if (m_monitor)
            gst_object_unref(m_monitor);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    static QString pathOf(GstDevice* device)
    {
        GstStructure* properties = gst_device_get_properties(device);
        if (!properties)
            return {};
        const char* path = gst_structure_get_string(properties, "api.v4l2.path");
        if (!path)
            path = gst_structure_get_string(properties, "device.path");
        const QString text = QString::fromUtf8(path ? path : "");
        gst_structure_free(properties);
        return text;
    }

    template <typename F> void forEach(F&& visit) const
    {
        for (GList* item = m_devices; item; item = item->next)
            visit(GST_DEVICE(item->data));
    }

private:
    GstDeviceMonitor* m_monitor = nullptr;
    GList* m_devices = nullptr;
};

void addFormats(const GstStructure* structure, QList<CameraFormat>* formats)
{
    int width = 0;
    int height = 0;
    if (!gst_structure_get_int(structure, "width", &width) ||
        !gst_structure_get_int(structure, "height", &height))
        return;
    const GValue* rates = gst_structure_get_value(structure, "framerate");
    auto add = [&](const GValue* rate) {
        if (!rate || !GST_VALUE_HOLDS_FRACTION(rate))
            return;
        const CameraFormat format{width, height, gst_value_get_fraction_numerator(rate),
                                  gst_value_get_fraction_denominator(rate)};
        if (format.fpsNumerator > 0 && !formats->contains(format))
            formats->append(format);
    };
    if (rates && GST_VALUE_HOLDS_LIST(rates)) {
        for (guint i = 0; i < gst_value_list_get_size(rates); ++i)
            add(gst_value_list_get_value(rates, i));
    } else {
        add(rates);
    }
}

QString capsFor(const CameraFormat& format)
{
    if (!format.isValid())
        return {};
    const QString fields = QStringLiteral(",width=%1,height=%2,framerate=%3/%4")
                               .arg(format.width)
                               .arg(format.height)
                               .arg(format.fpsNumerator)
                               .arg(format.fpsDenominator);
    // Cameras send raw pictures or JPEG ones; either is decoded to the picture.
    return QStringLiteral("video/x-raw") + fields + QStringLiteral(";image/jpeg") + fields;
}

} // namespace

QString CameraFormat::text() const
{
    const double fps = fpsDenominator ? double(fpsNumerator) / fpsDenominator : 0;
    return QStringLiteral("%1 × %2, %3 кадр/с").arg(width).arg(height).arg(fps, 0, 'g', 3);
}

QList<CameraDevice> ListCameras()
{
    QList<CameraDevice> cameras;
    const DeviceList devices;
    devices.forEach([&](GstDevice* device) {
        const QString path = DeviceList::pathOf(device);
        if (path.isEmpty())
            return;
        gchar* name = gst_device_get_display_name(device);
        cameras.append({path, QString::fromUtf8(name ? name : ""), {}});
        g_free(name);
    });
    return cameras;
}

QList<CameraFormat> CameraFormats(const CameraDevice& device)
{
    QList<CameraFormat> formats;
    if (device.isTestSource()) {
        // The test picture can be made in any size; these are the usual ones of cameras.
        formats = {{1280, 720, 30, 1}, {640, 480, 30, 1}, {640, 480, 15, 1}, {320, 240, 30, 1}};
        return formats;
    }
    const DeviceList devices;
    devices.forEach([&](GstDevice* found) {
        if (DeviceList::pathOf(found) != device.path)
            return;
        GstCaps* caps = gst_device_get_caps(found);
        if (!caps)
            return;
        for (guint i = 0; i < gst_caps_get_size(caps); ++i)
            addFormats(gst_caps_get_structure(caps, i), &formats);
        gst_caps_unref(caps);
    });
    std::stable_sort(formats.begin(), formats.end(),
                     [](const CameraFormat& a, const CameraFormat& b) {
                         const qint64 areaA = qint64(a.width) * a.height;
                         const qint64 areaB = qint64(b.width) * b.height;
                         if (areaA != areaB)
                             return areaA > areaB;
                         return qint64(a.fpsNumerator) * b.fpsDenominator >
                                qint64(b.fpsNumerator) * a.fpsDenominator;
                     });
    return formats;
}

// The newest picture, written by GStreamer's thread and read by the preview; and how many
// pictures came through either way, for the look-out for a camera that sends nothing.
struct CameraStream::Frames {
    std::mutex lock;
    QImage latest;
    quint64 count = 0;
    std::atomic<quint64> arrived{0};
};

namespace {

// Watched pictures, at most CameraStream::kWatchRate a second, come through this element.
QString ThinOut()
{
    return QStringLiteral("videorate drop-only=true max-rate=%1").arg(CameraStream::kWatchRate);
}
// How often the pipeline's news is looked at while nothing is previewed.
constexpr int kWatchPollMs = 200;

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct FrameTarget {
    std::shared_ptr<void> keep;
    CameraStream::Frames* frames;
    std::shared_ptr<FrameWatcher> watcher; // for the watched branch
};

bool PictureSize(GstPad* pad, int* width, int* height)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return false;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    gst_structure_get_int(structure, "width", width);
    gst_structure_get_int(structure, "height", height);
    gst_caps_unref(caps);
    return *width > 0 && *height > 0;
}

void onFrame(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data)
{
    auto* target = static_cast<FrameTarget*>(data);
    ++target->frames->arrived;
    int width = 0;
    int height = 0;
    GstMapInfo map;
    if (!PictureSize(pad, &width, &height) || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const qsizetype stride = qsizetype(width) * 4;
    if (map.size >= size_t(stride) * size_t(height)) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), map.data + y * stride, size_t(stride));
        std::lock_guard guard(target->frames->lock);
        target->frames->latest = std::move(image);
        ++target->frames->count;
    }
    gst_buffer_unmap(buffer, &map);
}

void onWatchedFrame(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data)
{
    auto* target = static_cast<FrameTarget*>(data);
    ++target->frames->arrived;
    int width = 0;
    int height = 0;
    GstMapInfo map;
    if (!PictureSize(pad, &width, &height) || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const int stride = width * 4;
    if (map.size >= size_t(stride) * size_t(height))
        target->watcher->watchFrame(map.data, width, height, stride, SteadyMs());
    gst_buffer_unmap(buffer, &map);
}

void releaseFrameTarget(gpointer data, GClosure*)
{
    delete static_cast<FrameTarget*>(data);
}

// The source of the pictures: the test's own, the test picture, or the device (whose path is
// set as a property, never put into the description).
QString SourceDescription(const CameraDevice& device)
{
    if (!device.source.isEmpty())
        return device.source;
    if (device.path == QLatin1String(CameraDevice::kMovingTestSource))
        return QStringLiteral("videotestsrc is-live=true pattern=ball name=src");
    if (device.isTestSource())
        return QStringLiteral("videotestsrc is-live=true name=src");
    return QStringLiteral("v4l2src name=src");
}

QString PipelineDescription(const CameraDevice& device, bool format, const CameraUses& uses)
{
    const bool watch = uses.watcher != nullptr;
    QString description = SourceDescription(device) + QStringLiteral(" ! ");
    if (format)
        description += QStringLiteral("capsfilter name=format ! ");
    // Watched alone, the frames not looked at are dropped before they are decoded.
    if (watch && !uses.preview)
        description += ThinOut() + QStringLiteral(" ! ");
    description += QStringLiteral("decodebin ! videoconvert ! ") +
                   QString::fromLatin1(kPictureCaps) + QStringLiteral(" ! ");
    const QString preview = QStringLiteral("fakesink name=out signal-handoffs=true sync=false");
    const QString watched = QStringLiteral("fakesink name=watch signal-handoffs=true sync=false");
    if (!watch)
        return description + preview;
    if (!uses.preview)
        return description + watched;
    // Both: the preview is never held up by the watcher, nor the watcher by the preview.
    const QString queue = QStringLiteral("queue max-size-buffers=2 leaky=downstream ! ");
    return description + QStringLiteral("tee name=t t. ! ") + queue + preview +
           QStringLiteral(" t. ! ") + queue + ThinOut() + QStringLiteral(" ! ") + watched;
}

void ConnectFrames(GstElement* pipeline, const char* name, FrameTarget* target, GCallback callback)
{
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (!sink) {
        delete target;
        return;
    }
    g_signal_connect_data(sink, "handoff", callback, target, releaseFrameTarget, GConnectFlags(0));
    gst_object_unref(sink);
}

} // namespace

CameraStream::CameraStream(QObject* parent)
    : QObject(parent)
{
    m_preview.setInterval(m_previewInterval);
    connect(&m_preview, &QTimer::timeout, this, &CameraStream::poll);
}

CameraStream::~CameraStream()
{
    m_preview.stop();
    m_pipeline.reset();
}

void CameraStream::setPreviewInterval(int milliseconds)
{
    m_previewInterval = milliseconds;
    if (m_uses.preview || !m_pipeline)
        m_preview.setInterval(milliseconds);
}

bool CameraStream::start(const CameraDevice& device, const CameraFormat& format, QString* error)
{
    return start(device, format, CameraUses(), error);
}

bool CameraStream::start(const CameraDevice& device, const CameraFormat& format,
                         const CameraUses& uses, QString* error)
{
    stop();
    const QString wanted = capsFor(format);
    auto pipeline =
        SoundPipeline::parse(PipelineDescription(device, !wanted.isEmpty(), uses), error);
    if (!pipeline)
        return false;
    if (device.source.isEmpty() && !device.isTestSource()) {
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline->element), "src");
        g_object_set(src, "device", QFile::encodeName(device.path).constData(), nullptr);
        gst_object_unref(src);
    }
    if (!wanted.isEmpty()) {
        GstElement* filter = gst_bin_get_by_name(GST_BIN(pipeline->element), "format");
        GstCaps* caps = gst_caps_from_string(wanted.toUtf8().constData());
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        gst_object_unref(filter);
    }
    m_frames = std::make_shared<Frames>();
    if (uses.preview)
        ConnectFrames(pipeline->element, "out", new FrameTarget{m_frames, m_frames.get(), {}},
                      G_CALLBACK(onFrame));
    if (uses.watcher)
        ConnectFrames(pipeline->element, "watch",
                      new FrameTarget{m_frames, m_frames.get(), uses.watcher},
                      G_CALLBACK(onWatchedFrame));
    emit status(QStringLiteral("Камера «%1»: подключение").arg(device.name));
    if (gst_element_set_state(pipeline->element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = pipeline->takeError(QStringLiteral("камера не включается"));
        emit status(QStringLiteral("Камера «%1»: %2").arg(device.name, *error));
        return false;
    }
    m_pipeline = std::move(pipeline);
    m_uses = uses;
    m_framesShown = 0;
    m_lastShown = 0;
    m_lastArrived = 0;
    m_lastArrivalMs = SteadyMs();
    m_preview.setInterval(uses.preview ? m_previewInterval : kWatchPollMs);
    m_preview.start();
    return true;
}

void CameraStream::stop()
{
    if (!m_pipeline)
        return;
    m_preview.stop();
    m_pipeline.reset();
    m_uses = CameraUses();
    emit status(QStringLiteral("Камера отключена"));
}

GstElement* CameraStream::findElement(const char* name) const
{
    return m_pipeline ? gst_bin_get_by_name(GST_BIN(m_pipeline->element), name) : nullptr;
}

QImage CameraStream::lastFrame() const
{
    if (!m_frames)
        return {};
    std::lock_guard guard(m_frames->lock);
    return m_frames->latest;
}

void CameraStream::breakOff(const QString& why)
{
    m_preview.stop();
    m_pipeline.reset();
    m_uses = CameraUses();
    const QString text = QStringLiteral("Ошибка камеры: %1").arg(why);
    emit status(text);
    emit failed(text);
}

void CameraStream::poll()
{
    if (!m_pipeline)
        return;
    if (GstMessage* message = gst_bus_pop_filtered(
            m_pipeline->bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
        const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        const QString why = error ? takeMessageError(message)
                                  : QStringLiteral("камера перестала присылать изображение");
        gst_message_unref(message);
        breakOff(why);
        return;
    }
    const quint64 arrived = m_frames->arrived;
    const qint64 now = SteadyMs();
    if (arrived != m_lastArrived) {
        m_lastArrived = arrived;
        m_lastArrivalMs = now;
    } else if (now - m_lastArrivalMs > kStallMs) {
        breakOff(QStringLiteral("от камеры нет изображения %1 с").arg(kStallMs / 1000));
        return;
    }
    if (m_uses.preview)
        preview();
}

void CameraStream::preview()
{
    QImage image;
    {
        std::lock_guard guard(m_frames->lock);
        if (m_frames->count == m_lastShown)
            return;
        m_lastShown = m_frames->count;
        image = m_frames->latest;
    }
    if (m_framesShown++ == 0)
        emit status(QStringLiteral("Изображение %1 × %2").arg(image.width()).arg(image.height()));
    emit frame(image);
}
