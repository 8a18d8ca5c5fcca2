// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "homecontrol/engine/Camera.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class GuardSettings;

// One event of the guard: motion seen, and the pictures of it.
struct GuardEvent {
    int id = 0;
    QDateTime started;    // when the motion was seen
    double share = 0;     // of the picture, changed in the frame that made it
    int frame = 0;        // which frame made it, counted since the guard was armed
    int expected = 0;     // pictures in its series
    QStringList pictures; // written, in order (full paths)
    QByteArray preview;   // the first picture made small, as JPEG; empty without one
    QString problem;      // why pictures are missing, when some are
};

// The mail of events: what they were, with at most `pictures` of their pictures, spread over
// them.
struct GuardMail {
    QString subject;
    QString body;
    QStringList attachments;
};
GuardMail ComposeGuardMail(const QList<GuardEvent>& events, int pictures);

// The guard: the camera's pictures, five a second, are compared on GStreamer's thread
// (MotionDetector); motion makes an event, whose pictures (the frame that made it, then one a
// second, as many as the settings say) are written as JPEG into the folder on the program's
// thread pool, never on the user-interface thread, which only hears of each event as it goes.
// Notices and mails of the events are let out at most one each per gap of the settings; what is
// mailed in between waits and goes in one mail when the gap is over. A disk that cannot take the
// pictures stops them and is told once, and so is their coming back; old pictures are removed
// after the settings' days, and the oldest when the folder grows past its size.
class CameraGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int kPictureIntervalMs = 1000;
    static constexpr int kMailPictures = 10;
    static constexpr int kCleanUpMs = 3600 * 1000;
    static constexpr int kEventCleanUpMs = 60 * 1000;
    static constexpr int kJpegQuality = 85;
    static constexpr int kPreviewWidth = 320;

    CameraGuard(const GuardSettings& settings, QString folder, QObject* parent = nullptr);
    ~CameraGuard() override;

    // What the camera hands its pictures to, while the guard watches.
    std::shared_ptr<FrameWatcher> watcher() const;
    const QString& folder() const { return m_folder; }

    // Motion counts from `delayMs` on; until then the guard learns the picture. Old pictures are
    // cleaned up at once and every hour.
    void arm(int delayMs);
    // No more events; the series being taken ends with what it has.
    void disarm();
    bool armed() const { return m_armed; }
    // How long until motion counts; 0 once it does, and while disarmed.
    qint64 armingLeftMs() const;
    // The camera has stopped sending (it went away): the series being taken ends with what it
    // has, and the picture is learnt anew when it is back.
    void cameraStopped();

    // Frames compared since the guard was made, and the share that changed in the last one.
    int framesWatched() const;
    double lastShare() const;
    // Events of this run, and the last that is over.
    int events() const { return m_events; }
    const GuardEvent& lastEvent() const { return m_last; }
    bool picturesStopped() const { return m_picturesStopped; }

    // The timers' handlers: the mail that waits for its gap, and the clean-up of old pictures.
    void mailTick();
    void cleanUp();
    QTimer& mailTimer() { return m_mailTimer; }

signals:
    // The event's first picture is written (or could not be).
    void eventStarted(const GuardEvent& event);
    // Its series is over: every picture written (or not).
    void eventFinished(const GuardEvent& event);
    // A notice of the event is due (notices on, and none in the gap before it).
    void noticeDue(const GuardEvent& event);
    // A mail of these events is due (mail on, and none in the gap before).
    void mailDue(const QList<GuardEvent>& events);
    // Something for the log: pictures stopped (`trouble`) or saved again, old pictures removed.
    void told(const QString& text, bool trouble);

private:
    struct Core;
    struct Writer;
    struct Job;
    struct Open {
        GuardEvent event;
        int offset = 0; // of the pictures' numbers, when the second had pictures already
        int writing = 0;
        bool ended = false;
    };
    void picture(int id, int index, bool last, const QImage& image, double share, int frame);
    void written(const Job& job, bool ok, const QString& error, const QByteArray& preview);
    void cleaned(int removed);
    void endSeries();
    void finish(int id);
    void enqueue(Job job);

    const GuardSettings& m_settings;
    QString m_folder;
    std::shared_ptr<Core> m_core;
    std::shared_ptr<Writer> m_writer;
    QMap<int, Open> m_open;
    GuardEvent m_last;
    int m_events = 0;
    bool m_armed = false;
    qint64 m_armedAtMs = 0;
    bool m_picturesStopped = false;
    qint64 m_lastCleanUpMs = 0;
    QDateTime m_lastNotice;
    QDateTime m_lastMail;
    QList<GuardEvent> m_mailWaiting;
    QTimer m_mailTimer;
    QTimer m_cleanTimer;
};
