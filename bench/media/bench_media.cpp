// SPDX-License-Identifier: GPL-3.0-or-later
// Opening an Internet radio station: from Open to the first sound played, in pairs with
// gst-launch-1.0 playing the same icecast stream on 127.0.0.1 in the same run (target: median
// ratio <= 1.3). Both play to a sink that keeps time as a sound card does; either side that gives
// no sound in 30 s fails the run.
#include "media/engine/RadioStream.h"
#include "platform/audio/SoundCard.h"
#include "support/RadioServers.h"

#include "../BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace {

const QString kSink = QStringLiteral("fakesink sync=true");

// gst-launch-1.0's playbin on the stream, from starting the command to its sink's first buffer
// (the first "chain" its verbose sink reports).
double LaunchToFirstBuffer(const QString& url)
{
    QProcess launch;
    QElapsedTimer clock;
    clock.start();
    launch.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-v"), QStringLiteral("playbin"), QStringLiteral("uri=") + url,
                  QStringLiteral("flags=0x12"),
                  QStringLiteral("audio-sink=") + kSink + QStringLiteral(" silent=false")});
    QByteArray output;
    double seconds = -1;
    while (seconds < 0 && clock.elapsed() < 30000 &&
           launch.waitForReadyRead(int(30000 - clock.elapsed()))) {
        output += launch.readAllStandardOutput();
        if (output.contains("chain"))
            seconds = double(clock.nsecsElapsed()) / 1e9;
    }
    launch.kill();
    launch.waitForFinished(5000);
    if (seconds < 0)
        FailRun(QStringLiteral("gst-launch-1.0 played nothing in 30 s: %1")
                    .arg(QString::fromLocal8Bit(output.right(2000))));
    return seconds;
}

double OpenToFirstSound(const QString& url)
{
    QElapsedTimer clock;
    clock.start();
    RadioStream stream;
    int code = 0;
    QString error;
    if (!stream.connect(url, RadioProxy::NoProxy(), {}, &code, &error) || !stream.play(&error))
        FailRun(QStringLiteral("the station does not play: %1").arg(error));
    while (stream.playedMs() == 0 && clock.elapsed() < 30000)
        QThread::usleep(500);
    if (stream.playedMs() == 0)
        FailRun(QStringLiteral("the station played nothing in 30 s"));
    return double(clock.nsecsElapsed()) / 1e9;
}

void OpenStation(benchmark::State& state)
{
    SoundDevices devices;
    devices.sink = kSink;
    SoundDevices::install(devices);
    IcecastServer icecast;
    QString error;
    if (!icecast.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // The pair that warms up, not counted, loads the plugins and gives the server a burst.
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs([&] { return OpenToFirstSound(icecast.streamUrl()); },
                               [&] { return LaunchToFirstBuffer(icecast.streamUrl()); });
    }
    ReportPairs(state, pairs, 1.3);
}

} // namespace

BENCHMARK(OpenStation)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
