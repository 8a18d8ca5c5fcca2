// SPDX-License-Identifier: GPL-3.0-or-later
// The answering machine taking a real call on 127.0.0.1: a peer (baresip) dials our line on
// "Direct IP", the line (SipLineService) answers at the first possibility (AnswerOnRing 0: at the
// first ring, which is the call's arrival) and the answering machine, wired as the telephony
// module wires it, plays its greeting (1 s of 600 Hz); in pairs with a plain liblinphone core in
// the same run that answers the same peer from its call state callback and, once the call's
// streams run, plays the same greeting to the peer with the call's own file player. Both cores
// are iterated every 20 ms. Two figures of the same calls, each the median of the pairs' ratios,
// ours over the plain core's:
// - "answer_": from the peer's dial to the call established as the peer sees it: the moment the
//   peer's sound of the call begins, on the 200 OK (it opens its sound dump then; a capture of
//   the packets put that within 0.2-3 ms of the 200 OK, its CALL_ESTABLISHED event 2-6 ms after
//   it, as the event comes over its control socket). Target: ratio <= 1.2.
// - "greeting_": from that moment to the first sample of the greeting in what the peer hears. The
//   peer decodes each packet as it comes (no jitter buffer) into its sound dump: a sample is
//   heard when the packet that brings it has come, plus its place in that packet. Target: ratio
//   <= 1.2.
// The dump is watched every millisecond on a thread of its own. Each call lasts the greeting and
// half a second more from the CALL_ESTABLISHED event, then the peer hangs up. A first pair warms
// the cores and the players up and is not counted; then 15 pairs, about a minute in all. A side
// that is not ready for a call in time, a call that does not connect or end in time, a peer that
// heard no greeting, a report of the answering machine or a question to the user fails the run.
#include "core/AppState.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/DataPaths.h"
#include "support/SipPeers.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/SipLineService.h"
#include "ui/prompts/Prompter.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <linphone++/linphone.hh>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

namespace {

// ---------------------------------------------------------------------------------------------
// The program's side: the line and the answering machine made and wired as the telephony module
// makes and wires them, in message mode, answering at the first possibility, with `greeting` as
// its greeting. All that knows their interface is here.

struct OurAnsweringLine {
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<AppState> app;
    std::unique_ptr<SipLineService> line;
    std::unique_ptr<AnsweringMachine> machine;
    QTimer timerPhone; // the module's re-arm timer
    int port = 0;

    // Waiting for the next call: the line free and armed, no re-arm due.
    bool ready()
    {
        return line->line().LineIdle() && line->line().armed() && !machine->rearmPending();
    }
    ~OurAnsweringLine()
    {
        if (line)
            line->line().HangUp();
    }
};

std::unique_ptr<OurAnsweringLine> MakeOurAnsweringLine(const std::vector<int16_t>& greeting,
                                                       const std::vector<int16_t>& beep)
{
    auto ours = std::make_unique<OurAnsweringLine>();
    ours->folder = std::make_unique<QTemporaryDir>();
    const QTemporaryDir& folder = *ours->folder;
    const DataPaths paths =
        DataPaths::forFolder(folder.path(), folder.filePath(QStringLiteral("tmp")));
    paths.createStartupFolders();
    ours->port = FreeLocalPort();
    if (!WriteTestWave(paths.WavFolder + QStringLiteral("RecGreet.wav"), greeting) ||
        !WriteTestWave(paths.WavFolder + QStringLiteral("beep.wav"), beep) ||
        !IniFile(paths.IniFile)
             .writeInteger(QStringLiteral("SIPLINE"), QStringLiteral("DIRECTPORT"), ours->port))
        FailRun(QStringLiteral("cannot write the line's files in %1").arg(folder.path()));
    ours->app = std::make_unique<AppState>(paths, folder.filePath(QStringLiteral("secret.key")));
    ours->line = std::make_unique<SipLineService>(*ours->app);
    SipLineService& line = *ours->line;
    line.AnswerOnRing = 0;
    line.SetSelectedDevice(kDirectIpDevice);
    line.SetEnableVoice(true);

    AnsweringHooks hooks;
    hooks.modemConfigured = [] {
        return true;
    };
    hooks.maxMessageSeconds = [] {
        return 30;
    };
    hooks.showError = [](const QString& text) {
        Prompter::current().inform(text, QStringLiteral("Телефон"), PromptIcon::Error);
    };
    hooks.showInformation = [](const QString& text) {
        Prompter::current().inform(text, QStringLiteral("Телефон"), PromptIcon::Information);
    };
    // Something went wrong in a call: what the answering machine did then is not what is measured.
    hooks.report = [](const QString& text) {
        FailRun(QStringLiteral("the answering machine reported: %1").arg(text));
    };
    hooks.fallbackFolder = [&folder] {
        return folder.filePath(QStringLiteral("TEL-unsaved/"));
    };
    ours->machine = std::make_unique<AnsweringMachine>(line, paths.WavFolder, hooks);
    AnsweringMachine& machine = *ours->machine;
    machine.setMessagesFolder(paths.TelFolder);
    machine.voice().setWorkFolder(paths.TempFolder + QStringLiteral("voice/"));
    ours->timerPhone.setInterval(1000);
    OurAnsweringLine* self = ours.get();
    QObject::connect(&ours->timerPhone, &QTimer::timeout, [self] {
        self->machine->rearmTick();
        if (!self->machine->rearmPending())
            self->timerPhone.stop();
    });
    QObject::connect(&machine, &AnsweringMachine::rearmStarted, &ours->timerPhone,
                     qOverload<>(&QTimer::start));
    machine.startMessageMode();
    if (!line.line().isOpen() || machine.status() != QStringLiteral("Record Auto Answer"))
        FailRun(QStringLiteral("our line does not answer: %1 (%2)")
                    .arg(line.LineState(), machine.status()));
    return ours;
}

// ---------------------------------------------------------------------------------------------

constexpr double kGreetingHz = 600;
constexpr int kGreetingMs = 1000;
// The peer stays in the call this long after it has said the call is established.
constexpr int kListenMs = kGreetingMs + 500;
// A sample louder than this is sound; the greeting's are up to 8000, silence decodes to 0.
constexpr int kLoud = 1000;
// One pair to warm up, then a fixed number: how long each side takes to answer depends on where
// in its core's 20 ms round the call comes, so one pair says little on its own.
const Turns kCallTurns{15, 0, 15, true};

// Runs the event loop until `done` or the time is up, looking every millisecond, so that the
// moment it came is known to within about a millisecond; whether it came.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start();
    limit.start(ms);
    loop.exec();
    return done();
}

// The baseline: a plain liblinphone core on its own UDP port that answers every call from its
// call state callback and, when the call's streams run, plays the greeting to the caller with the
// call's file player. Its "microphone" is a long file of silence, as our line's card sends silence
// when it has nothing to say.
class PlainAnsweringCore {
public:
    PlainAnsweringCore(const QString& folder, const QString& greeting, const QString& silence)
        : m_greeting(greeting.toStdString())
        , m_listener(std::make_shared<Listener>(*this))
    {
        auto factory = linphone::Factory::get();
        factory->setDataDir(QString(folder + u'/').toStdString());
        factory->setConfigDir(QString(folder + u'/').toStdString());
        m_port = FreeLocalPort();
        auto config = factory->createConfigFromString(
            QStringLiteral("[sip]\nsip_port=%1\nsip_tcp_port=0\nsip_tls_port=0\n"
                           "[storage]\nuri=null\n")
                .arg(m_port)
                .toStdString());
        m_core = factory->createCoreWithConfig(config, nullptr);
        m_core->addListener(m_listener);
        m_core->enableIpv6(false);
        m_core->setMaxCalls(1);
        m_core->setRing("");
        m_core->setRingback("");
        m_core->enableVideoCapture(false);
        m_core->enableVideoDisplay(false);
        m_core->enableEchoCancellation(false);
        m_core->enableEchoLimiter(false);
        m_core->enableAudioAdaptiveJittcomp(false);
        m_core->setAudioJittcomp(60);
        for (const auto& payload : m_core->getAudioPayloadTypes()) {
            const std::string mime = payload->getMimeType();
            payload->enable(mime == "PCMU" || mime == "PCMA" || mime == "telephone-event");
        }
        m_core->setUseFiles(true);
        m_core->setPlayFile(silence.toStdString());
        m_core->setRecordFile(QString(folder + QStringLiteral("/heard.wav")).toStdString());
        if (m_core->start() != 0)
            FailRun(QStringLiteral("the plain core did not start"));
        // Iterated as often as our line's core is.
        QObject::connect(&m_iterate, &QTimer::timeout, [this] { m_core->iterate(); });
        m_iterate.start(20);
    }
    ~PlainAnsweringCore()
    {
        m_core->terminateAllCalls();
        for (int round = 0; round < 50 && m_core->getCallsNb() > 0; ++round) {
            m_core->iterate();
            QThread::msleep(10);
        }
        m_iterate.stop();
        m_core->removeListener(m_listener);
        m_core->stop();
    }

    int port() const { return m_port; }
    bool ready() const { return m_core->getCallsNb() == 0; }

private:
    class Listener : public linphone::CoreListener {
    public:
        explicit Listener(PlainAnsweringCore& owner)
            : m_owner(owner)
        {}
        void onCallStateChanged(const std::shared_ptr<linphone::Core>& core,
                                const std::shared_ptr<linphone::Call>& call,
                                linphone::Call::State state, const std::string&) override
        {
            m_owner.callState(*core, call, state);
        }

    private:
        PlainAnsweringCore& m_owner;
    };

    void callState(linphone::Core& core, const std::shared_ptr<linphone::Call>& call,
                   linphone::Call::State state)
    {
        if (state == linphone::Call::State::IncomingReceived) {
            auto params = core.createCallParams(call);
            params->enableVideo(false);
            call->acceptWithParams(params);
        } else if (state == linphone::Call::State::StreamsRunning && call != m_greeted) {
            m_greeted = call;
            auto player = call->getPlayer();
            if (!player || player->open(m_greeting) != 0 || player->start() != 0)
                FailRun(QStringLiteral("the plain core's call player would not play the greeting"));
        }
    }

    std::string m_greeting;
    std::shared_ptr<Listener> m_listener;
    int m_port = 0;
    std::shared_ptr<linphone::Core> m_core;
    std::shared_ptr<linphone::Call> m_greeted; // the call the greeting was started in
    QTimer m_iterate;
};

// Where the greeting begins in what the peer heard: its first loud sample, when what follows is
// the greeting's tone; -1 when the peer heard nothing loud, -2 when what it heard first was not
// the greeting.
long GreetingStart(const std::vector<int16_t>& heard)
{
    const std::vector<int16_t> tone = ToneSamples(kGreetingHz, 60);
    for (size_t at = 0; at < heard.size(); ++at) {
        if (std::abs(int(heard[at])) < kLoud)
            continue;
        if (at + 400 > heard.size())
            return -2;
        const std::vector<int16_t> piece(heard.begin() + long(at), heard.begin() + long(at) + 400);
        // A period of the tone is 13.3 samples: one of the shifts fits.
        return BestCorrelation(piece, tone, 14) > 0.9 ? long(at) : -2;
    }
    return -1;
}

struct Call {
    double answerSeconds = 0;   // dial to the peer's sound of the call beginning
    double greetingSeconds = 0; // that to the greeting's first sample heard
};

using SteadyClock = std::chrono::steady_clock;

double SecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The peer's sound dump of the next call as it grows: when each lot of samples came. It is
// watched every millisecond on a thread of its own, so that nothing this thread does (our line's
// and the plain core's work run on it) delays what is seen.
class Hearing {
public:
    // `lastDump` is the last call's dump (each call's is named after the second its sound began:
    // the last call's is older); `find` names the newest.
    Hearing(std::function<QString()> find, QString lastDump)
        : m_find(std::move(find))
        , m_lastDump(std::move(lastDump))
        , m_thread([this] { run(); })
    {}
    ~Hearing() { stop(); }

    // Stops watching; what was seen may be asked for then.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool found() const { return !m_file.isEmpty(); }
    QString file() const { return m_file; }
    // When the peer opened the dump: its sound of the call began, on the 200 OK.
    SteadyClock::time_point opened() const { return m_opened; }
    size_t samples() const { return m_samples; }

    // When sample `at` was heard: when the packet that brought it came, plus its place in it. A
    // lot found at once is taken as packets that came one after the other, its last one when it
    // was found (and none before the dump was opened).
    std::optional<SteadyClock::time_point> heardAt(size_t at) const
    {
        for (const auto& [samples, when] : m_grew) {
            if (samples > at)
                return std::max(m_opened, when - std::chrono::microseconds((samples - at) * 125) +
                                              std::chrono::microseconds(m_packet * 125));
        }
        return std::nullopt;
    }

private:
    void run()
    {
        while (!m_stop) {
            look();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void look()
    {
        const SteadyClock::time_point now = SteadyClock::now();
        if (m_file.isEmpty()) {
            const QString dump = m_find();
            if (dump.isEmpty() || dump == m_lastDump)
                return;
            m_file = dump;
            m_opened = now;
        }
        struct stat info {};
        if (::stat(QFile::encodeName(m_file).constData(), &info) != 0)
            return;
        if (m_dataStart < 0) {
            // The header is written when the file is made: the samples follow "data" and its size.
            QFile file(m_file);
            if (!file.open(QIODevice::ReadOnly))
                return;
            const int data = file.read(256).indexOf("data");
            if (data < 0)
                return;
            m_dataStart = data + 8;
        }
        const size_t samples =
            info.st_size > m_dataStart ? size_t(info.st_size - m_dataStart) / 2 : 0;
        if (samples > m_samples) {
            m_grew.push_back({samples, now});
            m_packet = std::min(m_packet, samples - m_samples);
            m_samples = samples;
        }
    }

    std::function<QString()> m_find;
    QString m_lastDump;
    std::atomic<bool> m_stop = false;
    // Written by the thread only, read once it has stopped.
    QString m_file;
    SteadyClock::time_point m_opened;
    qint64 m_dataStart = -1;
    size_t m_samples = 0;
    size_t m_packet = std::numeric_limits<size_t>::max(); // the least growth: one packet
    std::vector<std::pair<size_t, SteadyClock::time_point>> m_grew;
    std::thread m_thread; // last: starts once the rest is made
};

// The peer dials `address`, stays kListenMs in the call once it has said it is established and
// hangs up; what it took, as the peer heard it.
Call CallAndListen(BaresipPeer& peer, const QString& address, const std::function<bool()>& ready,
                   const QString& who)
{
    if (!WaitFor(ready, 10000))
        FailRun(QStringLiteral("%1 was not ready for the next call in 10 s").arg(who));
    const int establishedBefore = peer.eventCount(QStringLiteral("CALL_ESTABLISHED"));
    const int closedBefore = peer.eventCount(QStringLiteral("CALL_CLOSED"));
    std::optional<SteadyClock::time_point> established;
    Hearing hearing([&peer] { return peer.heardFile(); }, peer.heardFile());
    const auto listened = [&] {
        const SteadyClock::time_point now = SteadyClock::now();
        if (!established && peer.eventCount(QStringLiteral("CALL_ESTABLISHED")) > establishedBefore)
            established = now;
        return established && now - *established >= std::chrono::milliseconds(kListenMs);
    };
    const SteadyClock::time_point dialled = SteadyClock::now();
    if (!peer.command(QStringLiteral("dial"), address))
        FailRun(QStringLiteral("the peer took no dial command"));
    if (!WaitFor(listened, 10000 + kListenMs))
        FailRun(
            established
                ? QStringLiteral("the call to %1 did not stay up").arg(who)
                : QStringLiteral("%1 did not answer in 10 s: %2").arg(who, peer.log().right(2000)));
    if (!peer.command(QStringLiteral("hangup")) ||
        !WaitFor([&] { return peer.eventCount(QStringLiteral("CALL_CLOSED")) > closedBefore; },
                 5000))
        FailRun(QStringLiteral("the call to %1 did not end in 5 s").arg(who));
    hearing.stop();
    if (!hearing.found())
        FailRun(QStringLiteral("the peer kept no sound of its call to %1").arg(who));
    Call call;
    call.answerSeconds = SecondsBetween(dialled, hearing.opened());
    // The dump reads as a whole once the peer has closed it.
    std::vector<int16_t> heard;
    if (!WaitFor(
            [&] {
                heard = ReadTestWave(hearing.file());
                return !heard.empty() && heard.size() >= hearing.samples();
            },
            5000))
        FailRun(QStringLiteral("the peer's sound of its call to %1 was not there in 5 s").arg(who));
    const long start = GreetingStart(heard);
    if (start < 0)
        FailRun(
            QStringLiteral("the peer heard %1 from %2")
                .arg(start == -1 ? QStringLiteral("no greeting") : QStringLiteral("a noise"), who));
    const std::optional<SteadyClock::time_point> greeted = hearing.heardAt(size_t(start));
    if (!greeted)
        FailRun(QStringLiteral("the greeting from %1 came after the call was over").arg(who));
    call.greetingSeconds = SecondsBetween(hearing.opened(), *greeted);
    // Each call's figures go to the log.
    std::fprintf(stderr, "%s: answered in %.1f ms, greeting heard %.1f ms later (its sample %ld)\n",
                 qPrintable(who), call.answerSeconds * 1000, call.greetingSeconds * 1000, start);
    return call;
}

void AnsweringVsPlainCore(benchmark::State& state)
{
    QTemporaryDir work;
    const std::vector<int16_t> greeting = ToneSamples(kGreetingHz, kGreetingMs);
    const QString greetingFile = work.filePath(QStringLiteral("greeting.wav"));
    const QString silenceFile = work.filePath(QStringLiteral("silence.wav"));
    if (!WriteTestWave(greetingFile, greeting) ||
        !WriteTestWave(silenceFile, std::vector<int16_t>(8000 * 30)))
        FailRun(QStringLiteral("cannot write the greeting in %1").arg(work.path()));
    const std::unique_ptr<OurAnsweringLine> ours =
        MakeOurAnsweringLine(greeting, ToneSamples(1000, 250));
    QDir().mkpath(work.filePath(QStringLiteral("plain")));
    const auto plain = std::make_unique<PlainAnsweringCore>(work.filePath(QStringLiteral("plain")),
                                                            greetingFile, silenceFile);

    BaresipPeer::Options options;
    options.user = QStringLiteral("201");
    options.jitterBuffer = false;
    BaresipPeer peer;
    if (!peer.start(options)) {
        state.SkipWithError(qPrintable(QStringLiteral("baresip did not start: ") + peer.log()));
        return;
    }
    const QString ourAddress = QStringLiteral("sip:line@127.0.0.1:%1").arg(ours->port);
    const QString plainAddress = QStringLiteral("sip:plain@127.0.0.1:%1").arg(plain->port());
    const auto callOurs = [&] {
        return CallAndListen(
            peer, ourAddress, [&] { return ours->ready(); }, QStringLiteral("our line"));
    };
    const auto callPlain = [&] {
        return CallAndListen(
            peer, plainAddress, [&] { return plain->ready(); }, QStringLiteral("the plain core"));
    };
    Pairs answer;
    Pairs greetingStart;
    for (auto _ : state) {
        RunTurns(
            [&](int turn) {
                Call mine, base;
                if (turn % 2 == 0) {
                    mine = callOurs();
                    base = callPlain();
                } else {
                    base = callPlain();
                    mine = callOurs();
                }
                if (turn < 0)
                    return;
                answer.add(mine.answerSeconds, base.answerSeconds);
                greetingStart.add(mine.greetingSeconds, base.greetingSeconds);
            },
            kCallTurns);
    }
    ReportPairs(state, answer, 1.2, "answer_");
    ReportPairs(state, greetingStart, 1.2, "greeting_");
}

} // namespace

BENCHMARK(AnsweringVsPlainCore)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
