// SPDX-License-Identifier: GPL-3.0-or-later
// The camera's guard, in two figures:
// - "" (DetectorAgainstCopy): the motion detector on camera pictures of 640 × 480 (someone
//   walking through a room), each made small and grey and compared, in pairs with a plain copy
//   of the same pictures in the same run. Target: ratio <= 40; "frames_per_second" is how many
//   pictures it compares a second (at five a second, the guard takes a small part of one core).
// - GuardingAgainstPreview: the processor time of this process (all its threads: GStreamer's,
//   the pool's) while GStreamer's test picture (a moving ball, 640 × 480 at 30 frames a second,
//   so that the guard has events and writes their pictures) is watched by the guard at five
//   frames a second for kWatchSeconds, in pairs with the camera's preview alone for as long (the
//   frames handed out at 25 a second and drawn into a window's pixmap, as the camera page does).
//   Target: ratio <= 1.5. "with_preview_": the guard and the preview together, against the
//   preview alone. Target: ratio <= 1.5.
#include "homecontrol/engine/Camera.h"
#include "homecontrol/engine/CameraGuard.h"
#include "homecontrol/engine/GuardSettings.h"
#include "homecontrol/engine/MotionDetector.h"

#include "../BenchSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int kFrames = 50;
constexpr int kWatchSeconds = 6;
// A pair of watches takes seconds: the least pairs, none to warm up.
const Turns kWatchTurns{3, 0, 3, false};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A room, and someone in it at `x`.
QImage Room(int x)
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int i = 0; i < 640; ++i) {
            const int grey = i >= x && i < x + 90 && y >= 120 && y < 330
                                 ? 30
                                 : int(100 + 40 * std::sin(i / 37.0) + 30 * std::cos(y / 23.0));
            line[i] = qRgb(grey, grey, grey);
        }
    }
    return image;
}

void DetectorAgainstCopy(benchmark::State& state)
{
    std::vector<QImage> frames;
    for (int n = 0; n < kFrames; ++n)
        frames.push_back(Room(40 + (n * 25) % 480));
    MotionDetector detector;
    std::vector<uint8_t> copy(size_t(640) * 480 * 4);
    Pairs pairs;
    int moving = 0;
    for (auto _ : state) {
        pairs = TimeInPairs(
            [&] {
                for (const QImage& frame : frames) {
                    const MotionResult result =
                        detector.feed(ShrinkToGrey(frame.constBits(), frame.width(), frame.height(),
                                                   int(frame.bytesPerLine())));
                    moving += result.moving ? 1 : 0;
                }
            },
            [&] {
                for (const QImage& frame : frames) {
                    std::memcpy(copy.data(), frame.constBits(), copy.size());
                    benchmark::DoNotOptimize(copy.data());
                }
            },
            Turns{10, 3.0, 200});
    }
    if (moving == 0)
        FailRun(QStringLiteral("the detector saw nobody walk through the room"));
    ReportPairs(state, pairs, 40);
    state.counters["frames_per_second"] = kFrames / SpreadOf(pairs.subject).median;
}

// The processor time of `seconds` of the test picture, used as `uses` say; the preview's frames
// drawn into the label as the camera page draws them.
double Watch(const CameraUses& uses, QLabel& window)
{
    CameraStream stream;
    QObject::connect(&stream, &CameraStream::frame, &window, [&window](const QImage& image) {
        window.setPixmap(QPixmap::fromImage(image.scaled(window.size())));
    });
    const CameraDevice ball{QStringLiteral("test"), QStringLiteral("test"),
                            QStringLiteral("videotestsrc is-live=true pattern=ball")};
    QString error;
    const double start = CpuSeconds();
    if (!stream.start(ball, {640, 480, 30, 1}, uses, &error))
        FailRun(QStringLiteral("the test picture does not start: ") + error);
    QEventLoop loop;
    QTimer::singleShot(kWatchSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!stream.isRunning())
        FailRun(QStringLiteral("the test picture broke off"));
    stream.stop();
    return CpuSeconds() - start;
}

void GuardingAgainstPreview(benchmark::State& state)
{
    QTemporaryDir folder;
    GuardSettings settings(folder.filePath(QStringLiteral("dvorlin.ini")));
    // The ball is small in a picture of 640 × 480: the guard is made to see it.
    settings.change([](GuardValues& values) { values.sensitivity = 0.2; });
    CameraGuard guard(settings, folder.filePath(QStringLiteral("CAM")));
    QLabel window;
    window.resize(640, 480);
    window.show();
    CameraUses preview;
    CameraUses watched;
    watched.preview = false;
    watched.watcher = guard.watcher();
    CameraUses both;
    both.watcher = guard.watcher();
    guard.arm(0);
    Pairs alone;
    Pairs together;
    for (auto _ : state) {
        alone = MeasureInPairs([&] { return Watch(watched, window); },
                               [&] { return Watch(preview, window); }, kWatchTurns);
        together = MeasureInPairs([&] { return Watch(both, window); },
                                  [&] { return Watch(preview, window); }, kWatchTurns);
    }
    if (guard.framesWatched() < kWatchSeconds * CameraStream::kWatchRate)
        FailRun(QStringLiteral("the guard watched %1 frames").arg(guard.framesWatched()));
    if (guard.events() == 0)
        FailRun(QStringLiteral("the guard saw no motion in the moving ball"));
    ReportPairs(state, alone, 1.5);
    ReportPairs(state, together, 1.5, "with_preview_");
}

} // namespace

BENCHMARK(DetectorAgainstCopy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GuardingAgainstPreview)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
