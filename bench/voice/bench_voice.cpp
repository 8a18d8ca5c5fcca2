// SPDX-License-Identifier: GPL-3.0-or-later
// The owner's voice on the telephone: from a switch of an output to the first sound of its
// confirmation on the line, measured in pairs with a baseline of the same run:
//   switch to the first non-silent sample the line sends   vs eSpeak NG alone speaking the
//                                                             same phrase into a file, read
//                                                             back to its first sound
//                                  target: median ratio <= 2 (and the median under 300 ms)
#include "telephony/RemoteVoice.h"
#include "telephony/engine/WaveFile.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString kLabel = QStringLiteral("Включить свет на кухне");

// The first sample above the silence of the line.
size_t FirstSound(const std::vector<int16_t>& samples)
{
    size_t first = 0;
    while (first < samples.size() && std::abs(int(samples[first])) < 500)
        ++first;
    if (first == samples.size())
        FailRun(QStringLiteral("the phrase was silence"));
    return first;
}

// Seconds from the switch to the first sample above the silence of the line.
double SwitchToSound(const QString& folder)
{
    QEventLoop loop;
    QElapsedTimer clock;
    double seconds = -1;
    RemoteVoiceHooks hooks;
    hooks.padLabel = [](int) {
        return kLabel;
    };
    hooks.padState = [](int) {
        return PadOutputState::On;
    };
    hooks.play = [&](const QString& wave, std::function<void(bool)>) {
        // What the line does with a wave: read it and resample it to the call's rate.
        std::vector<int16_t> samples;
        QString error;
        if (!ReadLineWave(wave, &samples, &error))
            FailRun(QStringLiteral("the voice's wave cannot be read: %1").arg(error));
        seconds = clock.nsecsElapsed() / 1e9 + double(FirstSound(samples)) / 8000;
        loop.quit();
        return true;
    };
    RemoteVoice voice(hooks);
    voice.setWorkFolder(folder);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout,
                     [] { FailRun(QStringLiteral("the voice said nothing in 30 s")); });
    limit.start(30000);
    clock.start();
    voice.saySwitched(2);
    if (seconds < 0)
        loop.exec();
    return seconds;
}

double EspeakAlone(const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(QStringLiteral("espeak-ng"),
                  {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("--stdin"),
                   QStringLiteral("-w"), folder + QStringLiteral("/alone.wav")});
    process.write(QString(kLabel + QStringLiteral(": включено")).toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        FailRun(QStringLiteral("espeak-ng did not speak in 30 s: %1")
                    .arg(QString::fromLocal8Bit(process.readAllStandardError())));
    std::vector<int16_t> samples;
    QString error;
    if (!ReadLineWave(folder + QStringLiteral("/alone.wav"), &samples, &error))
        FailRun(QStringLiteral("espeak-ng's wave cannot be read: %1").arg(error));
    return clock.nsecsElapsed() / 1e9 + double(FirstSound(samples)) / 8000;
}

void SwitchToSpeechVsEspeak(benchmark::State& state)
{
    QTemporaryDir folder;
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs([&] { return SwitchToSound(folder.path()); },
                               [&] { return EspeakAlone(folder.path()); });
    }
    ReportPairs(state, pairs, 2);
    ReportRuns(state, pairs.subject, 300);
}

} // namespace

BENCHMARK(SwitchToSpeechVsEspeak)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
