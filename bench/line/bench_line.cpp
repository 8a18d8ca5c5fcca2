// SPDX-License-Identifier: GPL-3.0-or-later
// The line's call audio over 10 s calls on 127.0.0.1 to a peer (baresip) that sends back what it
// hears, in pairs with a plain liblinphone core making the same call with its own file player and
// recorder, in the same run (the median of the pairs against the target):
// - CPU time of this process over the call (target: ratio <= 1.5; "ms" are CPU ms), our line
//   playing a wave and listening for keypad tones all along;
// - samples dropped by our card's rings (target: 0 in every call, "dropped");
// - the round trip of a click from entering the call to coming back (target: ratio <= 1.2,
//   "round_trip_"), ours in a call of its own beside the one above.
// And a 15 s recording through ten seconds in which the program's thread does nothing, in pairs
// with the same recording without the stall:
// - samples dropped (target: 0 in every stalled recording, "dropped");
// - the longest quiet stretch in the message, plus one 20 ms frame (target: ratio <= 1.5).
// And an 8 s recording written to disk as it is made, in pairs with the same recording kept in
// memory only:
// - CPU time of this process over the recording (target: ratio <= 1.05; "ms" are CPU ms).
// Calls are long and alike from the first, so no pair warms up; each comparison takes the least
// number of pairs. A call that does not connect, or a wave or recording that does not end in
// time, fails the run.
#include "support/SavedRecording.h"
#include "support/SipPeers.h"
#include "telephony/engine/SipLine.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <linphone++/linphone.hh>

#include <sys/resource.h>

#include <algorithm>

namespace {

constexpr int kCallSeconds = 10;
constexpr int kStallRecordingSeconds = 15;
constexpr int kJournalRecordingSeconds = 8;

// The least pairs, none to warm up: a pair of calls takes tens of seconds.
const Turns kCallTurns{5, 0, 5, false};
constexpr int kClickEvery = 8000 * 2; // samples
constexpr int kClickLength = 80;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A click (10 ms of 1 kHz) every two seconds, in silence.
int16_t ClickSample(size_t at)
{
    const size_t inClick = at % kClickEvery;
    if (inClick >= kClickLength)
        return 0;
    return static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000 * inClick / 8000.0));
}

std::vector<int16_t> Clicks(int seconds)
{
    std::vector<int16_t> samples(size_t(seconds) * 8000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = ClickSample(i);
    return samples;
}

// The median delay, in samples, between each click sent (at multiples of kClickEvery from
// `firstSent`) and its first loud sample in what came back.
double MedianRoundTrip(const std::vector<int16_t>& back, double firstSent)
{
    std::vector<double> delays;
    for (double sent = firstSent; sent + kClickEvery < back.size(); sent += kClickEvery) {
        for (size_t i = size_t(std::max(0.0, sent)); i < size_t(sent) + kClickEvery / 2; ++i) {
            if (i < back.size() && std::abs(back[i]) > 3000) {
                delays.push_back(i - sent);
                break;
            }
        }
    }
    if (delays.empty())
        return 0;
    std::nth_element(delays.begin(), delays.begin() + delays.size() / 2, delays.end());
    return delays[delays.size() / 2];
}

// Runs the event loop until `done` or the time is up; whether it was done.
bool Wait(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// Hangs up and waits for the line to be free again.
void HangUp(SipLine& line)
{
    line.HangUp();
    if (!Wait([&] { return line.LineIdle(); }, 5000))
        FailRun(QStringLiteral("the line did not hang up in 5 s"));
}

struct Run {
    double cpu = 0;
    double roundTripMs = 0;
    quint64 dropped = 0;
};

// Opens the line for direct calls and calls the peer.
void Call(SipLine& line, BaresipPeer& peer)
{
    SipAccount direct;
    direct.name = kDirectIpDevice;
    direct.localPort = FreeLocalPort();
    line.open(direct);
    QSignalSpy connected(&line, &SipLine::OnTapiConnect);
    line.DialLine(peer.address());
    if (!Wait([&] { return connected.count() > 0; }, 10000))
        FailRun(QStringLiteral("the call to the peer did not connect in 10 s: %1")
                    .arg(peer.log().right(2000)));
}

// Our line dials the peer and plays the clicks as a wave, listening for tones all along.
Run OurLineCpu(QTemporaryDir& work, BaresipPeer& peer)
{
    Run run;
    const QString wave = work.filePath(QStringLiteral("clicks.wav"));
    WriteTestWave(wave, Clicks(kCallSeconds));
    SipLine line(work.filePath(QStringLiteral("ours")));
    Call(line, peer);
    QSignalSpy notes(&line, &SipLine::OnTapiWaveNotify);
    const double start = CpuSeconds();
    line.PlayOnLine(wave);
    if (!Wait([&] { return notes.count() >= 2; }, (kCallSeconds + 10) * 1000))
        FailRun(QStringLiteral("the wave on the line did not end in time"));
    run.cpu = CpuSeconds() - start;
    run.dropped = line.droppedSamples();
    HangUp(line);
    return run;
}

// Our line dials the peer and sends the clicks straight through its card, keeping what comes
// back: the round trip is counted in the card's own samples.
Run OurLineRoundTrip(QTemporaryDir& work, BaresipPeer& peer)
{
    Run run;
    SipLine line(work.filePath(QStringLiteral("ours2")));
    Call(line, peer);
    const quint64 sentAtStart = line.samplesSent();
    std::vector<int16_t> back;
    size_t written = 0;
    double firstClickSent = -1;
    line.OpenLineForFax([&](const int16_t* heard, size_t count, std::vector<int16_t>* toSend) {
        back.insert(back.end(), heard, heard + count);
        for (size_t i = 0; i < count; ++i, ++written) {
            if (firstClickSent < 0 && written % kClickEvery == 0)
                // It enters the card after what is queued before it.
                firstClickSent = double(line.samplesSent() - sentAtStart + line.samplesQueued() +
                                        toSend->size());
            toSend->push_back(ClickSample(written));
        }
    });
    Wait([] { return false; }, kCallSeconds * 1000);
    // The clicks were sent every kClickEvery samples from the first.
    run.roundTripMs = MedianRoundTrip(back, firstClickSent) / 8.0;
    run.dropped = line.droppedSamples();
    HangUp(line);
    if (run.roundTripMs <= 0)
        FailRun(QStringLiteral("no click came back through our line"));
    return run;
}

// A plain core making the same call with its own file player and recorder: the CPU time over
// the call, and the round trip of the clicks in what it recorded.
Run PlainCore(QTemporaryDir& work, BaresipPeer& peer, int seconds)
{
    Run run;
    const QString play = work.filePath(QStringLiteral("plain-play.wav"));
    const QString record = work.filePath(QStringLiteral("plain-record.wav"));
    QFile::remove(record);
    WriteTestWave(play, Clicks(seconds + 5));
    auto factory = linphone::Factory::get();
    auto config = factory->createConfigFromString(
        QStringLiteral("[sip]\nsip_port=%1\nsip_tcp_port=0\nsip_tls_port=0\n")
            .arg(FreeLocalPort())
            .toStdString());
    auto core = factory->createCoreWithConfig(config, nullptr);
    core->enableEchoCancellation(false);
    core->enableEchoLimiter(false);
    core->enableAudioAdaptiveJittcomp(false);
    core->setAudioJittcomp(60);
    for (const auto& payload : core->getAudioPayloadTypes()) {
        const std::string mime = payload->getMimeType();
        payload->enable(mime == "PCMU" || mime == "PCMA" || mime == "telephone-event");
    }
    core->setUseFiles(true);
    core->setPlayFile(play.toStdString());
    core->setRecordFile(record.toStdString());
    core->start();
    QTimer iterate;
    QObject::connect(&iterate, &QTimer::timeout, [&] { core->iterate(); });
    iterate.start(20);
    auto params = core->createCallParams(nullptr);
    params->enableVideo(false);
    auto call =
        core->inviteAddressWithParams(core->createAddress(peer.address().toStdString()), params);
    if (!call ||
        !Wait([&] { return call->getState() == linphone::Call::State::StreamsRunning; }, 10000))
        FailRun(QStringLiteral("the plain core's call did not connect in 10 s"));
    const double start = CpuSeconds();
    Wait([] { return false; }, seconds * 1000);
    run.cpu = CpuSeconds() - start;
    call->terminate();
    const bool ended = Wait([&] { return core->getCallsNb() == 0; }, 5000);
    iterate.stop();
    core->stop();
    if (!ended)
        FailRun(QStringLiteral("the plain core's call did not end in 5 s"));
    run.roundTripMs = MedianRoundTrip(ReadTestWave(record), 0) / 8.0;
    if (run.roundTripMs <= 0)
        FailRun(QStringLiteral("no click came back through the plain core"));
    return run;
}

void LineAudioVsPlainCore(benchmark::State& state)
{
    QTemporaryDir work;
    BaresipPeer::Options options;
    options.autoAnswer = true;
    options.echo = true;
    BaresipPeer peer;
    if (!peer.start(options)) {
        state.SkipWithError(qPrintable(QStringLiteral("baresip did not start: ") + peer.log()));
        return;
    }
    Pairs cpu;
    Pairs roundTrip; // in seconds, as every pair's sides
    std::vector<double> dropped;
    for (auto _ : state) {
        RunTurns(
            [&](int turn) {
                Run ours, oursBack, plain;
                if (turn % 2 == 0) {
                    ours = OurLineCpu(work, peer);
                    oursBack = OurLineRoundTrip(work, peer);
                    plain = PlainCore(work, peer, kCallSeconds);
                } else {
                    plain = PlainCore(work, peer, kCallSeconds);
                    oursBack = OurLineRoundTrip(work, peer);
                    ours = OurLineCpu(work, peer);
                }
                cpu.add(ours.cpu, plain.cpu);
                roundTrip.add(oursBack.roundTripMs / 1000, plain.roundTripMs / 1000);
                dropped.push_back(double(ours.dropped + oursBack.dropped));
            },
            kCallTurns);
    }
    ReportPairs(state, cpu, 1.5);
    ReportPairs(state, roundTrip, 1.2, "round_trip_");
    ReportWorst(state, "dropped", dropped, 0);
}

struct Recorded {
    quint64 dropped = 0;
    double seconds = 0;
    double longestGapMs = 0;
};

// Our line calls a peer that speaks without a pause and records kStallRecordingSeconds of it; the
// program's thread stands still for `stallMs` a few seconds in.
Recorded RecordThroughAStall(QTemporaryDir& work, BaresipPeer& peer, int stallMs)
{
    Recorded result;
    SipLine line(work.filePath(QStringLiteral("stall%1").arg(stallMs)));
    Call(line, peer);
    QSignalSpy notes(&line, &SipLine::OnTapiWaveNotify);
    const quint64 droppedBefore = line.droppedSamples();
    line.RecordFromLine(kStallRecordingSeconds);
    QTest::qWait(3000);
    QThread::msleep(stallMs);
    if (!Wait([&] { return notes.count() >= 2; }, (kStallRecordingSeconds + 15) * 1000))
        FailRun(QStringLiteral("the recording did not end in time"));
    result.dropped = line.droppedSamples() - droppedBefore;
    const QString message = work.filePath(QStringLiteral("stall.wav"));
    if (!SaveLineRecording(line, message).isEmpty())
        FailRun(QStringLiteral("the recording was not saved"));
    const std::vector<int16_t> samples = ReadTestWave(message);
    result.seconds = samples.size() / 8000.0;
    // Quiet stretches in 10 ms steps, after the first half second.
    size_t gap = 0, longest = 0;
    for (size_t at = 4000; at + 80 <= samples.size(); at += 80) {
        int peak = 0;
        for (size_t i = at; i < at + 80; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        gap = peak < 1000 ? gap + 80 : 0;
        longest = std::max(longest, gap);
    }
    result.longestGapMs = longest / 8.0;
    HangUp(line);
    return result;
}

// A peer that answers and speaks (a tone) without a pause for two minutes.
bool StartSpeakingPeer(QTemporaryDir& work, BaresipPeer& peer)
{
    BaresipPeer::Options options;
    options.autoAnswer = true;
    options.source = work.filePath(QStringLiteral("speech.wav"));
    std::vector<int16_t> tone(8000 * 120);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
    WriteTestWave(options.source, tone);
    return peer.start(options);
}

void LineThroughAStall(benchmark::State& state)
{
    QTemporaryDir work;
    BaresipPeer peer;
    if (!StartSpeakingPeer(work, peer)) {
        state.SkipWithError(qPrintable(QStringLiteral("baresip did not start: ") + peer.log()));
        return;
    }
    Pairs gaps;
    std::vector<double> dropped;
    std::vector<double> recorded;
    for (auto _ : state) {
        RunTurns(
            [&](int turn) {
                Recorded stalled, plain;
                if (turn % 2 == 0) {
                    stalled = RecordThroughAStall(work, peer, 10000);
                    plain = RecordThroughAStall(work, peer, 0);
                } else {
                    plain = RecordThroughAStall(work, peer, 0);
                    stalled = RecordThroughAStall(work, peer, 10000);
                }
                // A frame of 20 ms stands for no gap at all, so that the ratio stays defined.
                gaps.add((stalled.longestGapMs + 20) / 1000, (plain.longestGapMs + 20) / 1000);
                dropped.push_back(double(stalled.dropped));
                recorded.push_back(stalled.seconds);
            },
            kCallTurns);
    }
    ReportPairs(state, gaps, 1.5);
    ReportWorst(state, "dropped", dropped, 0);
    state.counters["seconds_recorded"] = SpreadOf(recorded).min;
}

// CPU time of this process over a recording, with or without its journal on disk.
double RecordingCpu(QTemporaryDir& work, BaresipPeer& peer, bool journal)
{
    SipLine line(work.filePath(journal ? QStringLiteral("journal") : QStringLiteral("memory")));
    Call(line, peer);
    QSignalSpy notes(&line, &SipLine::OnTapiWaveNotify);
    const QString message = work.filePath(QStringLiteral("journaled.wav"));
    if (journal)
        line.setRecordingJournal(message + QStringLiteral(".part"));
    const double before = CpuSeconds();
    line.RecordFromLine(kJournalRecordingSeconds);
    if (!Wait([&] { return notes.count() >= 2; }, (kJournalRecordingSeconds + 15) * 1000))
        FailRun(QStringLiteral("the recording did not end in time"));
    if (!SaveLineRecording(line, message).isEmpty())
        FailRun(QStringLiteral("the recording was not saved"));
    const double used = CpuSeconds() - before;
    HangUp(line);
    return used;
}

void JournalVsMemory(benchmark::State& state)
{
    QTemporaryDir work;
    BaresipPeer peer;
    if (!StartSpeakingPeer(work, peer)) {
        state.SkipWithError(qPrintable(QStringLiteral("baresip did not start: ") + peer.log()));
        return;
    }
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs([&] { return RecordingCpu(work, peer, true); },
                               [&] { return RecordingCpu(work, peer, false); }, kCallTurns);
    }
    ReportPairs(state, pairs, 1.05);
}

} // namespace

BENCHMARK(JournalVsMemory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(LineThroughAStall)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(LineAudioVsPlainCore)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
