// SPDX-License-Identifier: GPL-3.0-or-later
// The owner's voice on the telephone: from a switch of an output to the first sound of its
// confirmation on the line, measured against a baseline of the same run:
//   switch to the first non-silent sample the line sends   vs eSpeak NG alone speaking the
//                                                             same phrase into a file, read
//                                                             back to its first sound
//                                                             target <= 2 (and under 300 ms)
#include "platform/line/WaveFile.h"
#include "telephony/RemoteVoice.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kLabel = QStringLiteral("Включить свет на кухне");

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
    hooks.padOn = [](int) {
        return true;
    };
    hooks.playOnLine = [&](const QString& wave) {
        // What the line does with a wave: read it and resample it to the call's rate.
        std::vector<int16_t> samples;
        QString error;
        ReadLineWave(wave, &samples, &error);
        size_t first = 0;
        while (first < samples.size() && std::abs(int(samples[first])) < 500)
            ++first;
        seconds = clock.nsecsElapsed() / 1e9 + double(first) / 8000;
        loop.quit();
        return true;
    };
    RemoteVoice voice(hooks);
    voice.setWorkFolder(folder);
    clock.start();
    voice.saySwitched(2);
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
    process.waitForFinished();
    std::vector<int16_t> samples;
    QString error;
    ReadLineWave(folder + QStringLiteral("/alone.wav"), &samples, &error);
    size_t first = 0;
    while (first < samples.size() && std::abs(int(samples[first])) < 500)
        ++first;
    return clock.nsecsElapsed() / 1e9 + double(first) / 8000;
}

void SwitchToSpeechVsEspeak(benchmark::State& state)
{
    QTemporaryDir folder;
    double measured = 1e9;
    double baseline = 1e9;
    for (auto _ : state) {
        for (int turn = 0; turn < 9; ++turn) {
            measured = std::min(measured, SwitchToSound(folder.path()));
            baseline = std::min(baseline, EspeakAlone(folder.path()));
        }
    }
    ReportRatio(state, measured, baseline, 2);
    state.counters["limit_ms"] = 300;
}

} // namespace

BENCHMARK(SwitchToSpeechVsEspeak)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
