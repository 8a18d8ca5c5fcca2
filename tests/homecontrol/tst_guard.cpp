// SPDX-License-Identifier: GPL-3.0-or-later
// The camera's guard without its page: GStreamer's test source standing in for the camera (a
// still picture, a moving ball, a picture whose light steps up, faint snow over a still picture),
// pictures fed by the test as GStreamer's thread does (their names and spacing, JPEG that another
// decoder reads), the notices and mails let out once a gap, a disk that takes no pictures, the
// clean-up of old pictures, and a camera that goes away and comes back.
#include "homecontrol/engine/CameraGuard.h"
#include "homecontrol/engine/CameraSession.h"
#include "homecontrol/engine/GuardPictures.h"
#include "homecontrol/engine/GuardSettings.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime kStart(QDate(2027, 1, 3), QTime(10, 15, 2));

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A room 640 × 480 with an object in it at `x` (none when negative).
QImage Room(int x)
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int i = 0; i < 640; ++i) {
            const int grey = x >= 0 && i >= x && i < x + 90 && y >= 120 && y < 330
                                 ? 30
                                 : int(100 + 40 * std::sin(i / 37.0) + 30 * std::cos(y / 23.0));
            line[i] = qRgb(grey, grey, grey);
        }
    }
    return image;
}

// What the camera would hand the guard, five frames a second, from a thread of its own as
// GStreamer's is.
class ScriptedCamera {
public:
    explicit ScriptedCamera(std::shared_ptr<FrameWatcher> watcher)
        : m_watcher(std::move(watcher))
        , m_msecs(SteadyMs())
    {}
    // Frames of the room, the object at `x(n)` in the nth.
    void show(int frames, const std::function<int(int)>& x)
    {
        std::thread camera([&] {
            for (int n = 0; n < frames; ++n) {
                const QImage image = Room(x(m_shown + n));
                m_watcher->watchFrame(image.constBits(), image.width(), image.height(),
                                      int(image.bytesPerLine()), m_msecs);
                m_msecs += 200;
            }
        });
        camera.join();
        m_shown += frames;
    }
    // Someone walks through for `frames` frames.
    void walk(int frames)
    {
        show(frames, [](int n) { return 40 + (n * 25) % 480; });
    }
    void still(int frames)
    {
        show(frames, [](int) { return -1; });
    }
    // One event of `pictures` pictures: someone walks through for as long as its series takes
    // (three frames to be seen, then a picture a second), and is gone.
    void event(int pictures)
    {
        walk(3 + 5 * (pictures - 1));
        still(3);
    }

private:
    std::shared_ptr<FrameWatcher> m_watcher;
    qint64 m_msecs;
    int m_shown = 0;
};

} // namespace

class TestGuard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void whatTheCameraShows_data();
    void whatTheCameraShows();
    void anEventsPicturesComeOneASecondNamedByItsTime();
    void noticesAndMailsAreLetOutOnceAGap();
    void aFullDiskStopsThePicturesAndSaysSoOnce();
    void oldPicturesGoAndTheFolderKeepsItsSize_data();
    void oldPicturesGoAndTheFolderKeepsItsSize();
    void aCameraGoneIsToldOnceTriedAgainAndToldBack();
    void aCameraThatSendsNothingCountsAsGone();
    void theSettingsReadAsTheyAreSaved_data();
    void theSettingsReadAsTheyAreSaved();

private:
    QString ini() const { return m_folder->filePath(u"MyDvorlin.ini"_s); }
    QString pictures() const { return m_folder->filePath(u"CAM"_s); }
    // The guard on a settings file whose GUARD section says `settings`.
    void makeGuard(const QByteArray& settings = {});
    // Waits until the series of `count` events are over.
    bool eventsFinished(int count, int timeoutMs = 10000);

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<GuardSettings> m_settings;
    std::unique_ptr<CameraGuard> m_guard;
    QList<GuardEvent> m_started, m_finished, m_notices;
    QList<QList<GuardEvent>> m_mails;
    QStringList m_told;
};

void TestGuard::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_started.clear();
    m_finished.clear();
    m_notices.clear();
    m_mails.clear();
    m_told.clear();
}

void TestGuard::cleanup()
{
    m_guard.reset();
    m_settings.reset();
    m_folder.reset();
}

void TestGuard::makeGuard(const QByteArray& settings)
{
    m_folder->write(u"MyDvorlin.ini"_s, "[GUARD]\r\n" + settings);
    m_settings = std::make_unique<GuardSettings>(ini());
    m_guard = std::make_unique<CameraGuard>(*m_settings, pictures());
    connect(m_guard.get(), &CameraGuard::eventStarted, this,
            [this](const GuardEvent& event) { m_started << event; });
    connect(m_guard.get(), &CameraGuard::eventFinished, this,
            [this](const GuardEvent& event) { m_finished << event; });
    connect(m_guard.get(), &CameraGuard::noticeDue, this,
            [this](const GuardEvent& event) { m_notices << event; });
    connect(m_guard.get(), &CameraGuard::mailDue, this,
            [this](const QList<GuardEvent>& events) { m_mails << events; });
    connect(m_guard.get(), &CameraGuard::told, this, [this](const QString& text, bool trouble) {
        m_told << (trouble ? u"trouble: "_s : QString()) + text;
    });
}

bool TestGuard::eventsFinished(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_finished.size() >= count; }, timeoutMs);
}

void TestGuard::whatTheCameraShows_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("step"); // an element's property set 1.5 s in: "element property"
    QTest::addColumn<bool>("motion");
    QTest::newRow("a still picture")
        << u"videotestsrc is-live=true pattern=smpte75"_s << QString() << false;
    QTest::newRow("a moving ball")
        << u"videotestsrc is-live=true pattern=ball"_s << QString() << true;
    QTest::newRow("a still picture whose light steps up")
        << u"videotestsrc is-live=true pattern=smpte75 ! videobalance name=light"_s
        << u"light brightness"_s << false;
    QTest::newRow("faint snow over a still picture")
        << u"videotestsrc is-live=true pattern=smpte75 ! video/x-raw,width=320,height=240 ! "
           "mix.sink_0 videotestsrc is-live=true pattern=snow ! video/x-raw,width=320,height=240 "
           "! mix.sink_1 compositor name=mix sink_1::alpha=0.1"_s
        << QString() << false;
}

void TestGuard::whatTheCameraShows()
{
    QFETCH(QString, source);
    QFETCH(QString, step);
    QFETCH(bool, motion);
    makeGuard();
    CameraStream stream;
    CameraUses uses;
    uses.preview = false;
    uses.watcher = m_guard->watcher();
    m_guard->arm(0);
    QString error;
    QVERIFY2(stream.start({u"test"_s, u"test"_s, source}, {320, 240, 30, 1}, uses, &error),
             qPrintable(error));
    QTest::qWait(1500);
    if (!step.isEmpty()) {
        const QStringList parts = step.split(u' ');
        GstElement* element = stream.findElement(parts.at(0).toLatin1().constData());
        QVERIFY(element);
        g_object_set(element, parts.at(1).toLatin1().constData(), 0.2, nullptr);
        gst_object_unref(element);
    }
    QTest::qWait(3000);
    QVERIFY(stream.isRunning());
    // Five frames a second, not the camera's thirty.
    QVERIFY2(m_guard->framesWatched() >= 15 && m_guard->framesWatched() <= 26,
             qPrintable(QString::number(m_guard->framesWatched())));
    if (!motion) {
        QVERIFY2(m_started.isEmpty(),
                 qPrintable(u"motion at frame %1"_s.arg(m_started.value(0).frame)));
        return;
    }
    QVERIFY(!m_started.isEmpty());
    // The first frame is learnt as the background; the three after it make the motion.
    QCOMPARE(m_started.first().frame, m_settings->values().frames + 1);
}

void TestGuard::anEventsPicturesComeOneASecondNamedByItsTime()
{
    TestClock clock(kStart);
    makeGuard();
    m_guard->arm(0);
    ScriptedCamera camera(m_guard->watcher());
    camera.still(5);
    camera.walk(3);
    QTRY_COMPARE(m_started.size(), 1);
    // The frame that made it, then one a second: 3.8 s later the fifth is still to come.
    camera.walk(19);
    QTRY_COMPARE(QDir(pictures()).entryList({u"*.jpg"_s}, QDir::Files).size(), 4);
    QTest::qWait(200);
    QVERIFY(m_finished.isEmpty());
    camera.walk(1);
    QVERIFY(eventsFinished(1));
    const GuardEvent& event = m_finished.first();
    QStringList names;
    for (int i = 1; i <= 5; ++i)
        names << u"2027-01-03_10-15-02_%1.jpg"_s.arg(i);
    QCOMPARE(QDir(pictures()).entryList(QDir::Files, QDir::Name), names);
    QCOMPARE(event.pictures.size(), 5);
    QCOMPARE(event.pictures.first(), QDir(pictures()).filePath(names.first()));
    QVERIFY(event.problem.isEmpty());
    QCOMPARE(event.started, kStart);
    QVERIFY2(event.share > 0.01, qPrintable(QString::number(event.share)));
    // The first picture, small, for a notice.
    QImage preview;
    QVERIFY(preview.loadFromData(m_started.first().preview, "JPEG"));
    QCOMPARE(preview.width(), CameraGuard::kPreviewWidth);
    // Each picture is a whole JPEG of the camera's size, as other programs read it.
    for (const QString& path : event.pictures) {
        QProcess file;
        file.start(u"file"_s, {u"-b"_s, path});
        QVERIFY(file.waitForFinished());
        const QString said = QString::fromUtf8(file.readAll());
        QVERIFY2(said.startsWith(u"JPEG image data"_s) && said.contains(u"640x480"_s),
                 qPrintable(said));
        QCOMPARE(
            QProcess::execute(u"gst-launch-1.0"_s, {u"-q"_s, u"filesrc"_s, u"location="_s + path,
                                                    u"!"_s, u"jpegdec"_s, u"!"_s, u"fakesink"_s}),
            0);
    }
    // Another event in the same second (a restart of the program) takes the numbers after.
    m_guard->disarm();
    m_guard->arm(0);
    camera.still(3);
    camera.event(5);
    QVERIFY(eventsFinished(2));
    QCOMPARE(QFileInfo(m_finished.at(1).pictures.first()).fileName(),
             u"2027-01-03_10-15-02_6.jpg"_s);
}

void TestGuard::noticesAndMailsAreLetOutOnceAGap()
{
    TestClock clock(kStart);
    makeGuard("MAIL=1\r\nGAP=60\r\nPICTURES=2\r\n");
    m_guard->arm(0);
    ScriptedCamera camera(m_guard->watcher());
    camera.still(3);
    camera.event(2);
    QVERIFY(eventsFinished(1));
    // The first event: told and mailed at once.
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_mails.size(), 1);
    QCOMPARE(m_mails.first().size(), 1);
    QCOMPARE(m_mails.first().first().pictures.size(), 2);
    // Someone walking about: more events in the gap, neither told nor mailed yet.
    clock.advanceSeconds(20);
    camera.event(2);
    QVERIFY(eventsFinished(2));
    clock.advanceSeconds(20);
    camera.event(2);
    QVERIFY(eventsFinished(3));
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_mails.size(), 1);
    QVERIFY(m_guard->mailTimer().isActive());
    // Due when the gap after the first mail is over.
    QCOMPARE(m_guard->mailTimer().interval(), 20000);
    m_guard->mailTick();
    QCOMPARE(m_mails.size(), 1);
    // Once the gap is over, what waited goes in one mail.
    clock.advanceSeconds(21);
    m_guard->mailTick();
    QCOMPARE(m_mails.size(), 2);
    QCOMPARE(m_mails.last().size(), 2);
    const GuardMail mail = ComposeGuardMail(m_mails.last(), CameraGuard::kMailPictures);
    QCOMPARE(mail.subject, u"Охрана: движение 03.01.2027 10:15:22 и ещё 1 раз"_s);
    QCOMPARE(mail.attachments.size(), 4);
    QVERIFY2(mail.body.contains(u"03.01.2027 10:15:42 — изменилось "_s), qPrintable(mail.body));
    // The next event after the gap is told at once again.
    clock.advanceSeconds(61);
    camera.event(2);
    QVERIFY(eventsFinished(4));
    QCOMPARE(m_notices.size(), 2);
    QCOMPARE(m_mails.size(), 3);
    // Many pictures: at most ten, the first and the last among them.
    QList<GuardEvent> many(8, m_finished.first());
    for (int i = 0; i < many.size(); ++i)
        many[i].pictures = {u"/p/%1a.jpg"_s.arg(i), u"/p/%1b.jpg"_s.arg(i)};
    const GuardMail big = ComposeGuardMail(many, CameraGuard::kMailPictures);
    QCOMPARE(big.attachments.size(), 10);
    QCOMPARE(big.attachments.first(), u"/p/0a.jpg"_s);
    QCOMPARE(big.attachments.last(), u"/p/7b.jpg"_s);
    QCOMPARE(big.subject, u"Охрана: движение 03.01.2027 10:15:02 и ещё 7 раз"_s);
}

void TestGuard::aFullDiskStopsThePicturesAndSaysSoOnce()
{
    TestClock clock(kStart);
    // The disk has less free than the guard leaves free: as full as it gets for the guard.
    makeGuard("PICTURES=2\r\nFREEMB=10000000\r\n");
    m_guard->arm(0);
    ScriptedCamera camera(m_guard->watcher());
    camera.still(3);
    camera.event(2);
    QVERIFY(eventsFinished(1));
    clock.advanceSeconds(30);
    camera.event(2);
    QVERIFY(eventsFinished(2));
    // Both events are there, without pictures; it is said once.
    QVERIFY(m_finished.at(0).pictures.isEmpty());
    QVERIFY2(m_finished.at(1).problem.contains(u"свободными оставляются"_s),
             qPrintable(m_finished.at(1).problem));
    QCOMPARE(m_told.size(), 1);
    QVERIFY2(m_told.first().startsWith(u"trouble: Снимки охраны не сохраняются: на диске "_s),
             qPrintable(m_told.first()));
    QVERIFY(m_guard->picturesStopped());
    QVERIFY(!QDir(pictures()).exists() || QDir(pictures()).isEmpty());
    // Room again: the next event's pictures are kept, and that is said.
    m_settings->change([](GuardValues& values) { values.freeMegabytes = 0; });
    clock.advanceSeconds(30);
    camera.event(2);
    QVERIFY(eventsFinished(3));
    QCOMPARE(m_finished.at(2).pictures.size(), 2);
    QVERIFY(!m_guard->picturesStopped());
    QVERIFY2(m_told.last().startsWith(u"Снимки охраны снова сохраняются"_s),
             qPrintable(m_told.join(u" | "_s)));
}

void TestGuard::oldPicturesGoAndTheFolderKeepsItsSize_data()
{
    QTest::addColumn<QStringList>("files"); // name:size in KiB, oldest first
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("maxKiB");
    QTest::addColumn<QStringList>("kept");
    const QStringList files = {
        u"2026-12-01_08-00-00_1.jpg:100"_s,    u"2026-12-01_08-00-00_2.jpg:100"_s,
        u"2026-12-20_09-30-00_1.jpg:100"_s,    u"2027-01-02_23-59-59_1.jpg:100"_s,
        u"2027-01-03_10-00-00_1.jpg:100"_s,    u"holiday.jpg:500"_s,
        u"2026-11-01_00-00-00_1.jpg.part:1"_s, u"events.log:1"_s};
    const QStringList others = {u"2026-11-01_00-00-00_1.jpg.part"_s, u"events.log"_s,
                                u"holiday.jpg"_s};
    QTest::newRow("all young and small")
        << files << 60 << 10000
        << QStringList{u"2026-12-01_08-00-00_1.jpg"_s, u"2026-12-01_08-00-00_2.jpg"_s,
                       u"2026-12-20_09-30-00_1.jpg"_s, u"2027-01-02_23-59-59_1.jpg"_s,
                       u"2027-01-03_10-00-00_1.jpg"_s} +
               others;
    QTest::newRow("older than 30 days go")
        << files << 30 << 10000
        << QStringList{u"2026-12-20_09-30-00_1.jpg"_s, u"2027-01-02_23-59-59_1.jpg"_s,
                       u"2027-01-03_10-00-00_1.jpg"_s} +
               others;
    QTest::newRow("the oldest go until the rest fit")
        << files << 60 << 250
        << QStringList{u"2027-01-02_23-59-59_1.jpg"_s, u"2027-01-03_10-00-00_1.jpg"_s} + others;
    QTest::newRow("both") << files << 1 << 50 << others;
}

void TestGuard::oldPicturesGoAndTheFolderKeepsItsSize()
{
    QFETCH(QStringList, files);
    QFETCH(int, days);
    QFETCH(int, maxKiB);
    QFETCH(QStringList, kept);
    for (const QString& file : files) {
        const QStringList parts = file.split(u':');
        m_folder->write(u"CAM/"_s + parts.at(0), QByteArray(parts.at(1).toInt() * 1024, 'x'));
    }
    CleanPictures(pictures(), kStart, days, qint64(maxKiB) * 1024);
    QStringList left = QDir(pictures()).entryList(QDir::Files, QDir::Name);
    kept.sort();
    QCOMPARE(left, kept);
}

void TestGuard::aCameraGoneIsToldOnceTriedAgainAndToldBack()
{
    makeGuard();
    CameraStream stream;
    CameraDevice device{u"/dev/no-such-camera"_s, u"Камера у двери"_s, {}};
    CameraSession session(stream, [&] { return CameraSession::Choice{device, {320, 240, 30, 1}}; });
    QSignalSpy lost(&session, &CameraSession::lost);
    QSignalSpy back(&session, &CameraSession::back);
    QSignalSpy failed(&session, &CameraSession::startFailed);

    // The preview alone is not tried again.
    session.setPreview(true);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!session.retryTimer().isActive());
    QCOMPARE(lost.size(), 0);
    session.setPreview(false);

    // Watching: gone is said once, and tried every 30 s.
    session.setWatcher(m_guard->watcher());
    QCOMPARE(lost.size(), 1);
    QVERIFY2(lost.first().first().toString().startsWith(u"Камера «Камера у двери» не включилась"_s),
             qPrintable(lost.first().first().toString()));
    QVERIFY(session.cameraLost());
    QCOMPARE(session.retryTimer().interval(), 30000);
    QVERIFY(session.retryTimer().isActive());
    session.retry();
    session.retry();
    QCOMPARE(failed.size(), 4);
    QCOMPARE(lost.size(), 1);
    // It is plugged in again.
    device = {u"test"_s, u"Камера у двери"_s, u"videotestsrc is-live=true"_s};
    session.retry();
    QCOMPARE(back.size(), 1);
    QVERIFY(!session.cameraLost());
    QVERIFY(!session.retryTimer().isActive());
    QVERIFY(stream.isRunning());
    QTRY_VERIFY(m_guard->framesWatched() > 0);

    // Unplugged while it runs: its stream ends.
    device.source = u"videotestsrc is-live=true num-buffers=10"_s;
    session.restart();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 2, 5000);
    QVERIFY(!stream.isRunning());
    QVERIFY(session.retryTimer().isActive());
    // Nobody watches any more: nothing is tried, and its coming back is nobody's news.
    session.setWatcher(nullptr);
    QVERIFY(!session.retryTimer().isActive());
    QVERIFY(!session.cameraLost());
    QCOMPARE(back.size(), 1);
}

void TestGuard::aCameraThatSendsNothingCountsAsGone()
{
    makeGuard();
    CameraStream stream;
    // A camera that opens and then sends no picture at all.
    const CameraDevice device{u"test"_s, u"test"_s,
                              u"videotestsrc is-live=true ! valve drop=true"_s};
    CameraSession session(stream, [&] { return CameraSession::Choice{device, {}}; });
    QSignalSpy lost(&session, &CameraSession::lost);
    session.setWatcher(m_guard->watcher());
    QVERIFY(stream.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, CameraStream::kStallMs + 3000);
    QVERIFY2(lost.first().first().toString().contains(u"нет изображения"_s),
             qPrintable(lost.first().first().toString()));
}

void TestGuard::theSettingsReadAsTheyAreSaved_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("address"); // as read
    QTest::newRow("plain") << QByteArray("[GUARD]\nADDRESS=owner@test\nMASK=0,0,10,10\n")
                           << u"owner@test"_s;
    // Found by fuzzing: a lone carriage return inside a line of a damaged file (not UTF-8, so
    // read as Windows-1251) was read into the address, and a save wrote it as a blank.
    QTest::newRow("a carriage return inside the address")
        << QByteArray("[GUARD]\r\nADDRESS=ow\xff\xffner@test[GU\rA\r\nFRAMES=\x00\x003\r\n")
        << u"owяяner@test[GUA"_s;
    QTest::newRow("a tab and a form feed")
        << QByteArray("[GUARD]\nADDRESS=\towner@\x0ctest\n") << u"owner@test"_s;
}

void TestGuard::theSettingsReadAsTheyAreSaved()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, address);
    m_folder->write(u"MyDvorlin.ini"_s, file);
    const GuardValues read = GuardSettings(ini()).values();
    QCOMPARE(read.mailAddress, address);
    GuardSettings settings(ini());
    QString error;
    QVERIFY2(settings.save(&error), qPrintable(error));
    QVERIFY(GuardSettings(ini()).values() == read);
}

QTEST_GUILESS_MAIN(TestGuard)
#include "tst_guard.moc"
