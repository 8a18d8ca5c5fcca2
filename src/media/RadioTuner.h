// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/engine/RadioStream.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Plays one Internet radio station at a time. Each Open connects on a worker thread of its own;
// what the worker learns reaches this object's thread as coded updates, and the worker waits
// until each has been handled there. Once playing, new titles and a broken-off stream are read
// on this object's thread.
class RadioTuner : public QObject {
    Q_OBJECT
public:
    enum Update {
        Connecting = 0,   // value: none
        Failed = 1,       // value: the engine's error code
        Buffering = 2,    // value: percent
        StationName = 3,  // value: the station's name
        BitRate = 4,      // value: "bitrate: " and the rate
        Title = 7,        // value: the title now playing
        ServerStatus = 8, // value: the server's status line
    };

    explicit RadioTuner(QObject* parent = nullptr);
    ~RadioTuner() override;

    // Starts connecting to the address in the background, leaving the station that plays until
    // the worker frees it; false, doing nothing, while an earlier Open is still connecting.
    bool open(const QString& address, const RadioProxy& proxy);
    // Stops playing, or gives up connecting. The stream itself is freed by the next Open.
    void close();
    bool isConnecting() const { return m_connecting; }
    bool isPlaying() const;

signals:
    void update(int code, const QString& value);
    // The playing stream broke off.
    void stopped(const QString& why);

private:
    void run(const QString& address, const RadioProxy& proxy);
    // From the worker: handled on this object's thread before it returns.
    void send(int code, const QString& value);
    void poll();
    void joinWorker();

    mutable std::mutex m_lock; // guards m_stream between the worker and this thread
    std::unique_ptr<RadioStream> m_stream;
    std::thread m_worker;
    std::atomic<bool> m_connecting = false;
    std::atomic<bool> m_cancel = false;
    std::atomic<bool> m_closing = false;
    QTimer m_poll;
};
