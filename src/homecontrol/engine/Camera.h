// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

struct SoundPipeline;
typedef struct _GstElement GstElement;

// A camera as the settings name it: a video device ("/dev/video0"), or GStreamer's test picture
// where there is no camera: "videotestsrc" (colour bars), "videotestsrc:ball" (a moving ball).
struct CameraDevice {
    QString path;
    QString name;
    // A GStreamer source in place of the device, for the tests of what watches the camera
    // ("videotestsrc is-live=true pattern=snow"); never set from the settings.
    QString source;

    static constexpr const char* kTestSource = "videotestsrc";
    static constexpr const char* kMovingTestSource = "videotestsrc:ball";
    bool isTestSource() const
    {
        return path == QLatin1String(kTestSource) || path == QLatin1String(kMovingTestSource);
    }
};

// A picture size and frame rate a camera offers.
struct CameraFormat {
    int width = 0;
    int height = 0;
    int fpsNumerator = 0;
    int fpsDenominator = 1;

    bool isValid() const { return width > 0 && height > 0; }
    QString text() const;
    bool operator==(const CameraFormat&) const = default;
};

// The video capture devices of the computer (Video4Linux), as GStreamer finds them.
QList<CameraDevice> ListCameras();
// The sizes and frame rates the camera offers, largest first.
QList<CameraFormat> CameraFormats(const CameraDevice& device);

// What looks at the camera's pictures as they come, on GStreamer's thread, at most five a second
// (the guard): 32-bit points, blue first in memory (BGRx), `stride` bytes a row, valid during the
// call only; `msecs` is when it came, on a steady clock.
class FrameWatcher {
public:
    virtual ~FrameWatcher() = default;
    virtual void watchFrame(const uint8_t* bgrx, int width, int height, int stride,
                            qint64 msecs) = 0;
};

// Who the camera runs for: the preview (the newest frame at the preview rate), and what watches
// its pictures, at most five a second. Watched alone, the camera's frames are thinned out before
// they are decoded, so that watching costs little.
struct CameraUses {
    bool preview = true;
    std::shared_ptr<FrameWatcher> watcher;

    bool operator==(const CameraUses&) const = default;
};

// One camera switched on: its frames arrive in the background, and the newest is handed out on
// this object's thread at the preview rate.
class CameraStream : public QObject {
    Q_OBJECT
public:
    // Pictures handed to a watcher at most this many a second.
    static constexpr int kWatchRate = 5;
    // A camera that sends nothing for this long counts as gone.
    static constexpr int kStallMs = 10000;

    explicit CameraStream(QObject* parent = nullptr);
    ~CameraStream() override;

    // Starts the camera in the format (the camera's own when not valid), for the preview alone
    // or as `uses` say; false with the reason.
    bool start(const CameraDevice& device, const CameraFormat& format, QString* error);
    bool start(const CameraDevice& device, const CameraFormat& format, const CameraUses& uses,
               QString* error);
    void stop();
    bool isRunning() const { return m_pipeline != nullptr; }
    const CameraUses& uses() const { return m_uses; }
    // An element of the running pipeline by its name (a new reference), for tests that change a
    // test source as it runs; null when there is none.
    GstElement* findElement(const char* name) const;
    // The handler of the timer that looks at the pipeline's news (errors, the end of the
    // stream, no pictures for kStallMs) and hands out the preview's frames.
    void poll();

    // Preview rate, in milliseconds per frame.
    void setPreviewInterval(int milliseconds);
    // The newest frame (null before the first).
    QImage lastFrame() const;
    int framesShown() const { return m_framesShown; }

    // What GStreamer's threads and this object share.
    struct Frames;

signals:
    void frame(const QImage& image);
    // What the capture is doing, in words, as it happens.
    void status(const QString& text);
    // The camera broke off while running; `status` has told it too.
    void failed(const QString& text);

private:
    void preview();
    void breakOff(const QString& why);

    std::unique_ptr<SoundPipeline> m_pipeline;
    std::shared_ptr<Frames> m_frames;
    CameraUses m_uses;
    QTimer m_preview;
    int m_framesShown = 0;
    quint64 m_lastShown = 0;
    quint64 m_lastArrived = 0;
    qint64 m_lastArrivalMs = 0;
    int m_previewInterval = 40;
};
