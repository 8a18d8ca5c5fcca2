// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "homecontrol/engine/Camera.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// Who uses the camera now, the preview and the guard, and the one camera stream run for both:
// started when the first wants it, started again when what it runs for changes, stopped when
// neither wants it. While the guard watches, a camera that cannot be had (unplugged, taken by
// another program) is told once, tried again every 30 s, and told again when it is back.
class CameraSession : public QObject {
    Q_OBJECT
public:
    // The camera and its format as the settings choose them now.
    struct Choice {
        CameraDevice device;
        CameraFormat format;
    };
    static constexpr int kRetryMs = 30000;

    CameraSession(CameraStream& stream, std::function<Choice()> choose, QObject* parent = nullptr);

    void setPreview(bool on);
    // What watches the pictures; none: nobody watches.
    void setWatcher(std::shared_ptr<FrameWatcher> watcher);
    // The camera or its format was chosen anew: started again for whoever uses it.
    void restart();

    bool preview() const { return m_preview; }
    bool watching() const { return m_watcher != nullptr; }
    bool running() const { return m_stream.isRunning(); }
    // Watching, and the camera cannot be had.
    bool cameraLost() const { return m_lost; }
    // Why the camera did not start or broke off, the last time it did.
    const QString& error() const { return m_error; }
    // The camera in use, or last tried.
    const CameraDevice& device() const { return m_device; }
    CameraStream& stream() const { return m_stream; }
    QTimer& retryTimer() { return m_retry; }

    // The retry timer's handler: the camera is tried again while it is lost.
    void retry();

signals:
    // Each start that failed, with the reason in words.
    void startFailed(const QString& why);
    // While watching: the camera cannot be had (said once until it is back), and it is back.
    void lost(const QString& why);
    void back();

private:
    void apply(bool again);
    void broke(const QString& why);

    CameraStream& m_stream;
    std::function<Choice()> m_choose;
    bool m_preview = false;
    std::shared_ptr<FrameWatcher> m_watcher;
    bool m_lost = false;
    QString m_error;
    CameraDevice m_device;
    QTimer m_retry;
};
