// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/CameraGuard.h"

#include "homecontrol/engine/GuardPictures.h"
#include "homecontrol/engine/GuardSettings.h"
#include "homecontrol/engine/MotionDetector.h"
#include "platform/clock/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>

namespace {

constexpr qint64 kNever = std::numeric_limits<qint64>::max();

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "1 раз", "3 раза", "5 раз".
QString Times(int n)
{
    const int lastTwo = n % 100;
    const int last = n % 10;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("%1 раза").arg(n);
    return QStringLiteral("%1 раз").arg(n);
}

QString Percent(double share)
{
    const double percent = share * 100;
    return QString::number(percent, 'f', percent < 10 ? 1 : 0).replace(u'.', u',');
}

} // namespace

GuardMail ComposeGuardMail(const QList<GuardEvent>& events, int pictures)
{
    GuardMail mail;
    if (events.isEmpty())
        return mail;
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    mail.subject =
        QStringLiteral("Охрана: движение %1").arg(events.first().started.toString(format));
    if (events.size() > 1)
        mail.subject += QStringLiteral(" и ещё %1").arg(Times(int(events.size()) - 1));
    QStringList all;
    mail.body = QStringLiteral("Камера заметила движение:\n\n");
    for (const GuardEvent& event : events) {
        mail.body += QStringLiteral("%1 — изменилось %2 % кадра, снимков: %3")
                         .arg(event.started.toString(format), Percent(event.share))
                         .arg(event.pictures.size());
        if (!event.problem.isEmpty())
            mail.body += QStringLiteral(" (%1)").arg(event.problem);
        mail.body += u'\n';
        all << event.pictures;
    }
    // Spread over the events: the first and the last picture are always among them.
    if (pictures > 0 && all.size() > pictures) {
        QStringList chosen;
        for (int i = 0; i < pictures; ++i) {
            const qsizetype at =
                pictures == 1
                    ? 0
                    : qsizetype(double(i) * double(all.size() - 1) / (pictures - 1) + 0.5);
            chosen << all.at(at);
        }
        mail.attachments = chosen;
    } else if (pictures > 0) {
        mail.attachments = all;
    }
    if (!all.isEmpty()) {
        mail.body += QStringLiteral("\nПриложено снимков: %1 из %2; все они в папке %3.\n")
                         .arg(mail.attachments.size())
                         .arg(all.size())
                         .arg(QDir::toNativeSeparators(QFileInfo(all.first()).absolutePath()));
    }
    return mail;
}

// What is worked on GStreamer's thread: the comparison of the frames and the series of pictures
// of an event. `owner` is cleared, under the lock, when the guard goes: what is posted to it
// before then is dropped with it, and nothing is posted after.
struct CameraGuard::Core : FrameWatcher {
    std::mutex lock;
    CameraGuard* owner = nullptr;
    MotionTuning tuning;
    bool retune = true;
    bool relearn = false;
    bool endSeries = false;
    qint64 armedAt = kNever;
    int pictures = 5;
    std::atomic<int> frames{0};
    std::atomic<int> shareMillionths{0};

    // GStreamer's thread alone.
    MotionDetector detector;
    bool series = false;
    int taken = 0;
    int seriesPictures = 0;
    qint64 nextAt = 0;
    int eventId = 0;
    double eventShare = 0;
    int sinceArmed = 0;
    int eventFrame = 0;

    void watchFrame(const uint8_t* bgrx, int width, int height, int stride, qint64 msecs) override
    {
        MotionTuning changed;
        bool retuneNow = false;
        bool relearnNow = false;
        qint64 armed = kNever;
        int count = 0;
        {
            const std::lock_guard guard(lock);
            if (!owner)
                return;
            retuneNow = std::exchange(retune, false);
            if (retuneNow)
                changed = tuning;
            relearnNow = std::exchange(relearn, false);
            if (std::exchange(endSeries, false))
                series = false;
            armed = armedAt;
            count = pictures;
        }
        if (retuneNow)
            detector.setTuning(changed);
        if (relearnNow) {
            detector.reset();
            sinceArmed = 0;
        }
        const MotionResult result = detector.feed(ShrinkToGrey(bgrx, width, height, stride));
        ++frames;
        ++sinceArmed;
        shareMillionths = int(result.share * 1e6);
        if (armed == kNever)
            series = false;
        if (!series && result.motion && msecs >= armed) {
            series = true;
            taken = 0;
            seriesPictures = std::max(1, count);
            nextAt = msecs;
            eventShare = result.share;
            eventFrame = sinceArmed;
            ++eventId;
        }
        if (!series || msecs < nextAt)
            return;
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), bgrx + size_t(y) * size_t(stride), size_t(width) * 4);
        const int index = ++taken;
        const bool last = taken >= seriesPictures;
        if (last)
            series = false;
        nextAt += kPictureIntervalMs;
        if (nextAt <= msecs)
            nextAt = msecs + kPictureIntervalMs;
        const int id = eventId;
        const double share = eventShare;
        const int frame = eventFrame;
        const std::lock_guard guard(lock);
        if (CameraGuard* guardian = owner)
            QMetaObject::invokeMethod(
                guardian,
                [guardian, id, index, last, image = std::move(image), share, frame] {
                    guardian->picture(id, index, last, image, share, frame);
                },
                Qt::QueuedConnection);
    }
};

// One thing for the pool to do: a picture to write, or the old ones to clean up.
struct CameraGuard::Job {
    bool cleanUp = false;
    int event = 0;
    int index = 0;
    QString path;
    QImage image;
    qint64 keepFree = 0;
    // The clean-up's.
    QDateTime now;
    int days = 0;
    qint64 maxBytes = 0;
};

// The pool's queue: one job at a time, in order, so a picture is never cleaned up while it is
// written, and the results come back in the order of the jobs.
struct CameraGuard::Writer {
    std::mutex lock;
    std::deque<Job> jobs;
    bool working = false;
    CameraGuard* owner = nullptr;

    static void work(const std::shared_ptr<Writer>& writer)
    {
        std::unique_lock guard(writer->lock);
        while (!writer->jobs.empty()) {
            Job job = std::move(writer->jobs.front());
            writer->jobs.pop_front();
            guard.unlock();
            bool ok = false;
            QString error;
            QByteArray preview;
            int removed = 0;
            if (job.cleanUp) {
                removed = CleanPictures(QFileInfo(job.path).absoluteFilePath(), job.now, job.days,
                                        job.maxBytes)
                              .removed;
            } else {
                QByteArray jpeg;
                ok = EncodeJpeg(job.image, kJpegQuality, &jpeg, &error) &&
                     WritePicture(job.path, jpeg, job.keepFree, &error);
                if (ok && job.index == 1) {
                    QString ignored;
                    EncodeJpeg(job.image.scaledToWidth(kPreviewWidth, Qt::SmoothTransformation),
                               kJpegQuality, &preview, &ignored);
                }
            }
            job.image = QImage();
            guard.lock();
            if (CameraGuard* owner = writer->owner) {
                if (job.cleanUp)
                    QMetaObject::invokeMethod(
                        owner, [owner, removed] { owner->cleaned(removed); }, Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(
                        owner,
                        [owner, job = std::move(job), ok, error, preview] {
                            owner->written(job, ok, error, preview);
                        },
                        Qt::QueuedConnection);
            }
        }
        writer->working = false;
    }
};

CameraGuard::CameraGuard(const GuardSettings& settings, QString folder, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_folder(std::move(folder))
    , m_core(std::make_shared<Core>())
    , m_writer(std::make_shared<Writer>())
{
    m_core->owner = this;
    m_writer->owner = this;
    m_core->tuning = m_settings.values().tuning();
    m_core->pictures = m_settings.values().pictures;
    // What the settings say is in force at once, also in the middle of a watch.
    connect(&m_settings, &SettingsArea::changed, this, [this] {
        const std::lock_guard guard(m_core->lock);
        m_core->tuning = m_settings.values().tuning();
        m_core->retune = true;
        m_core->pictures = m_settings.values().pictures;
    });
    m_mailTimer.setSingleShot(true);
    connect(&m_mailTimer, &QTimer::timeout, this, &CameraGuard::mailTick);
    m_cleanTimer.setInterval(kCleanUpMs);
    connect(&m_cleanTimer, &QTimer::timeout, this, &CameraGuard::cleanUp);
}

CameraGuard::~CameraGuard()
{
    {
        const std::lock_guard guard(m_core->lock);
        m_core->owner = nullptr;
    }
    const std::lock_guard guard(m_writer->lock);
    m_writer->owner = nullptr;
    // What waits is not written; the job at work finishes on its own.
    m_writer->jobs.clear();
}

std::shared_ptr<FrameWatcher> CameraGuard::watcher() const
{
    return m_core;
}

void CameraGuard::arm(int delayMs)
{
    m_armed = true;
    m_armedAtMs = SteadyMs() + std::max(0, delayMs);
    {
        const std::lock_guard guard(m_core->lock);
        m_core->armedAt = m_armedAtMs;
        m_core->relearn = true;
    }
    m_cleanTimer.start();
    cleanUp();
}

void CameraGuard::disarm()
{
    m_armed = false;
    m_cleanTimer.stop();
    {
        const std::lock_guard guard(m_core->lock);
        m_core->armedAt = kNever;
        m_core->endSeries = true;
    }
    endSeries();
}

qint64 CameraGuard::armingLeftMs() const
{
    return m_armed ? std::max<qint64>(0, m_armedAtMs - SteadyMs()) : 0;
}

void CameraGuard::cameraStopped()
{
    {
        const std::lock_guard guard(m_core->lock);
        m_core->endSeries = true;
        m_core->relearn = true;
    }
    endSeries();
}

int CameraGuard::framesWatched() const
{
    return m_core->frames;
}

double CameraGuard::lastShare() const
{
    return m_core->shareMillionths / 1e6;
}

void CameraGuard::endSeries()
{
    QList<int> done;
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        it->ended = true;
        if (it->writing == 0)
            done << it.key();
    }
    for (const int id : done)
        finish(id);
}

void CameraGuard::enqueue(Job job)
{
    const std::lock_guard guard(m_writer->lock);
    m_writer->jobs.push_back(std::move(job));
    if (m_writer->working)
        return;
    m_writer->working = true;
    QThreadPool::globalInstance()->start([writer = m_writer] { Writer::work(writer); });
}

void CameraGuard::picture(int id, int index, bool last, const QImage& image, double share,
                          int frame)
{
    auto open = m_open.find(id);
    if (open == m_open.end()) {
        // The rest of a series that was ended meanwhile.
        if (index != 1)
            return;
        Open made;
        made.event.id = id;
        made.event.started = Clock::current().now();
        made.event.share = share;
        made.event.frame = frame;
        made.event.expected = m_settings.values().pictures;
        // Another event in the same second (a restart) takes the numbers after its pictures.
        while (QFile::exists(
            QDir(m_folder).filePath(GuardPictureName(made.event.started, made.offset + 1))))
            ++made.offset;
        open = m_open.insert(id, made);
    }
    Job job;
    job.event = id;
    job.index = index;
    job.path = QDir(m_folder).filePath(GuardPictureName(open->event.started, open->offset + index));
    job.image = image;
    job.keepFree = qint64(m_settings.values().freeMegabytes) * 1024 * 1024;
    ++open->writing;
    if (last)
        open->ended = true;
    enqueue(std::move(job));
}

void CameraGuard::written(const Job& job, bool ok, const QString& error, const QByteArray& preview)
{
    const auto open = m_open.find(job.event);
    if (open == m_open.end())
        return;
    --open->writing;
    GuardEvent& event = open->event;
    if (ok) {
        event.pictures << job.path;
        if (job.index == 1)
            event.preview = preview;
        if (m_picturesStopped) {
            m_picturesStopped = false;
            emit told(QStringLiteral("Снимки охраны снова сохраняются в %1")
                          .arg(QDir::toNativeSeparators(m_folder)),
                      false);
        }
    } else {
        event.problem = error;
        if (!m_picturesStopped) {
            m_picturesStopped = true;
            emit told(QStringLiteral("Снимки охраны не сохраняются: %1").arg(error), true);
        }
    }
    if (job.index == 1) {
        emit eventStarted(event);
        const GuardValues& values = m_settings.values();
        const QDateTime now = Clock::current().now();
        if (values.notify && (!m_lastNotice.isValid() || m_lastNotice > now ||
                              m_lastNotice.secsTo(now) >= values.gapSeconds)) {
            m_lastNotice = now;
            emit noticeDue(event);
        }
    }
    if (open->ended && open->writing == 0)
        finish(job.event);
}

void CameraGuard::finish(int id)
{
    const auto open = m_open.find(id);
    if (open == m_open.end())
        return;
    m_last = open->event;
    m_open.erase(open);
    ++m_events;
    emit eventFinished(m_last);
    if (m_settings.values().mail) {
        m_mailWaiting << m_last;
        mailTick();
    }
    // The folder may have grown past its size; looked at once a minute at most, however many
    // events come.
    if (SteadyMs() - m_lastCleanUpMs >= kEventCleanUpMs)
        cleanUp();
}

void CameraGuard::mailTick()
{
    if (m_mailWaiting.isEmpty()) {
        m_mailTimer.stop();
        return;
    }
    const QDateTime now = Clock::current().now();
    const int gap = m_settings.values().gapSeconds;
    if (m_lastMail.isValid() && m_lastMail <= now && m_lastMail.secsTo(now) < gap) {
        m_mailTimer.start(int(std::max<qint64>(1, gap - m_lastMail.secsTo(now)) * 1000));
        return;
    }
    m_mailTimer.stop();
    m_lastMail = now;
    emit mailDue(std::exchange(m_mailWaiting, {}));
}

void CameraGuard::cleanUp()
{
    m_lastCleanUpMs = SteadyMs();
    Job job;
    job.cleanUp = true;
    job.path = m_folder;
    job.now = Clock::current().now();
    job.days = m_settings.values().keepDays;
    job.maxBytes = qint64(m_settings.values().folderMegabytes) * 1024 * 1024;
    enqueue(std::move(job));
}

void CameraGuard::cleaned(int removed)
{
    if (removed > 0)
        emit told(QStringLiteral("Удалено старых снимков охраны: %1 (старше %2 дн. или сверх %3 МБ "
                                 "папки)")
                      .arg(removed)
                      .arg(m_settings.values().keepDays)
                      .arg(m_settings.values().folderMegabytes),
                  false);
}
