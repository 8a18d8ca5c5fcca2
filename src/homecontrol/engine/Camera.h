// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

struct SoundPipeline;

// A camera as the settings name it: a video device ("/dev/video0"), or GStreamer's test picture
// ("videotestsrc") where there is no camera.
struct CameraDevice {
    QString path;
    QString name;

    static constexpr const char* kTestSource = "videotestsrc";
    bool isTestSource() const { return path == QLatin1String(kTestSource); }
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

// One camera switched on: its frames arrive in the background, and the newest is handed out on
// this object's thread at the preview rate.
class CameraStream : public QObject {
    Q_OBJECT
public:
    explicit CameraStream(QObject* parent = nullptr);
    ~CameraStream() override;

    // Starts the camera in the format (the camera's own when not valid); false with the reason.
    bool start(const CameraDevice& device, const CameraFormat& format, QString* error);
    void stop();
    bool isRunning() const { return m_pipeline != nullptr; }

    // Preview rate, in milliseconds per frame.
    void setPreviewInterval(int milliseconds) { m_preview.setInterval(milliseconds); }
    // The newest frame (null before the first).
    QImage lastFrame() const;
    int framesShown() const { return m_framesShown; }

signals:
    void frame(const QImage& image);
    // What the capture is doing, in words, as it happens.
    void status(const QString& text);
    // The camera broke off while running; `status` has told it too.
    void failed(const QString& text);

private:
    struct Frames;
    void preview();

    std::unique_ptr<SoundPipeline> m_pipeline;
    std::shared_ptr<Frames> m_frames;
    QTimer m_preview;
    int m_framesShown = 0;
    quint64 m_lastShown = 0;
};
