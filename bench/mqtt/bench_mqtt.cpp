// SPDX-License-Identifier: GPL-3.0-or-later
// A pad key that is a relay on the home network, from the click to the key lit by the state the
// device reports: a real mosquitto on 127.0.0.1 and a stand-in for a relay with Tasmota on it
// (it answers each command at once, on its state topic), the pad page made and wired as the
// module makes it, connected before the first pair. In pairs with two baselines of the same run,
// through the same broker and the same device:
// - "" (the figure asked for): the bare command-line round trip, mosquitto_pub sending the
//   command while a mosquitto_sub started beforehand waits for the state it brings, from the
//   start of mosquitto_pub to the line of mosquitto_sub. Target: ratio <= 1.5.
// - "client_": a bare libmosquitto client already connected, publishing the command from this
//   thread and waiting for the state on its own (what the program adds to the library: its
//   thread's hop, the queued call to the window's thread, the key's look). Target: ratio <= 1.5.
// A first pair warms up and is not counted; then at least 20 pairs, each side switching the
// relay to the other state. A state that does not come in 5 s fails the run.
#include "homecontrol/PadPage.h"
#include "homecontrol/engine/OutputSettings.h"
#include "homecontrol/engine/PadOutputs.h"
#include "platform/ini/IniFile.h"
#include "platform/secrets/SecretStore.h"
#include "support/MqttPeers.h"

#include "../BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>

namespace {

const QString kDevice = QStringLiteral("kitchen");
constexpr int kOutput = 3;

// A bare client that waits for the state topic on its own thread.
class StateWatcher : public MqttPeer {
public:
    // Publishes the command and waits for `state` on the state topic.
    double roundTrip(const QByteArray& command, const QByteArray& state)
    {
        {
            std::lock_guard guard(m_lock);
            m_seen.clear();
        }
        QElapsedTimer clock;
        clock.start();
        if (!publish(TasmotaStandIn::commandTopic(kDevice, 1), command, false, 0))
            FailRun(QStringLiteral("the bare client cannot publish"));
        std::unique_lock guard(m_lock);
        if (!m_came.wait_for(guard, std::chrono::seconds(5), [&] { return m_seen == state; }))
            FailRun(QStringLiteral("the bare client heard no state in 5 s"));
        return clock.nsecsElapsed() / 1e9;
    }

protected:
    void message(const Message& received) override
    {
        {
            std::lock_guard guard(m_lock);
            m_seen = received.payload;
        }
        m_came.notify_all();
    }

private:
    std::condition_variable m_came;
    QByteArray m_seen;
};

struct Rig {
    QTemporaryDir folder;
    MosquittoBroker broker;
    std::unique_ptr<TasmotaStandIn> device;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<PadPage> page;
    QProcess subscriber;
    QByteArray heard;
    StateWatcher watcher;

    Rig()
    {
        QString error;
        if (!broker.start({}, &error))
            FailRun(error);
        device = std::make_unique<TasmotaStandIn>(TasmotaStandIn::Options());
        if (!device->start(broker.port(), &error))
            FailRun(error);
        const QString iniFile = folder.filePath(QStringLiteral("dvorlin.ini"));
        IniFile ini(iniFile);
        const MqttSwitch tasmota = TasmotaSwitch(kDevice, 1);
        const QString section = OutputSettings::section(kOutput);
        ini.writeString(QStringLiteral("PULT"), QStringLiteral("PORTDEVICE"),
                        folder.filePath(QStringLiteral("outputs.reg")));
        ini.writeString(QStringLiteral("MQTT"), QStringLiteral("HOST"),
                        QStringLiteral("127.0.0.1"));
        ini.writeInteger(QStringLiteral("MQTT"), QStringLiteral("PORT"), broker.port());
        ini.writeString(section, QStringLiteral("DRIVE"), QStringLiteral("MQTT"));
        ini.writeString(section, QStringLiteral("COMMAND"), tasmota.commandTopic);
        ini.writeString(section, QStringLiteral("STATE"), tasmota.stateTopic);
        ini.writeString(section, QStringLiteral("AVAILABILITY"), tasmota.availabilityTopic);
        ini.writeString(section, QStringLiteral("ONLINE"), tasmota.payloadOnline);
        ini.writeString(section, QStringLiteral("OFFLINE"), tasmota.payloadOffline);
        secrets = std::make_unique<SecretStore>(folder.filePath(QStringLiteral("secret.key")));
        page = std::make_unique<PadPage>();
        page->attach(iniFile, secrets.get());
        page->startOutputs();
        waitUntil([this] { return page->outputState(kOutput) == PadOutputState::Off; },
                  QStringLiteral("the pad did not see the device"));

        subscriber.start(QStringLiteral("mosquitto_sub"),
                         {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                          QString::number(broker.port()), QStringLiteral("-v"),
                          QStringLiteral("-t"), TasmotaStandIn::stateTopic(kDevice, 1)});
        QObject::connect(&subscriber, &QProcess::readyReadStandardOutput, &subscriber,
                         [this] { heard += subscriber.readAllStandardOutput(); });
        // Its retained state first: it is listening.
        waitUntil([this] { return heard.contains('\n'); },
                  QStringLiteral("mosquitto_sub heard nothing"));
        if (!watcher.connectTo(broker.port(), QStringLiteral("bench-watcher"), &error))
            FailRun(error);
        watcher.subscribe(TasmotaStandIn::stateTopic(kDevice, 1));
    }
    ~Rig()
    {
        subscriber.kill();
        subscriber.waitForFinished(2000);
        page.reset();
        device.reset();
        broker.stop();
    }

    static void waitUntil(const std::function<bool()>& done, const QString& failure)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 5000)
                FailRun(failure);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Click to the key lit (or dark) by the device's report.
    double click()
    {
        QToolButton* key = page->keys().at(kOutput - 1);
        PadOutputs* outputs = page->outputs();
        const bool target = !key->isChecked();
        QEventLoop loop;
        const QMetaObject::Connection told =
            QObject::connect(outputs, &PadOutputs::outputChanged, &loop, [&](int n) {
                if (n == kOutput && !outputs->pending(n) && key->isChecked() == target)
                    loop.quit();
            });
        QTimer::singleShot(5000, &loop, [] { FailRun(QStringLiteral("no state in 5 s")); });
        QElapsedTimer clock;
        clock.start();
        key->click();
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        QObject::disconnect(told);
        return seconds;
    }

    // mosquitto_pub to the line of mosquitto_sub with the new state.
    double pubSub()
    {
        const bool target = !device->on(1);
        const QByteArray line =
            TasmotaStandIn::stateTopic(kDevice, 1).toUtf8() + ' ' + (target ? "ON" : "OFF") + '\n';
        heard.clear();
        QEventLoop loop;
        const QMetaObject::Connection came =
            QObject::connect(&subscriber, &QProcess::readyReadStandardOutput, &loop, [&] {
                heard += subscriber.readAllStandardOutput();
                if (heard.contains(line))
                    loop.quit();
            });
        QTimer::singleShot(5000, &loop,
                           [] { FailRun(QStringLiteral("mosquitto_sub heard no state in 5 s")); });
        QProcess publisher;
        QElapsedTimer clock;
        clock.start();
        publisher.start(QStringLiteral("mosquitto_pub"),
                        {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(broker.port()), QStringLiteral("-t"),
                         TasmotaStandIn::commandTopic(kDevice, 1), QStringLiteral("-m"),
                         QString::fromLatin1(target ? "ON" : "OFF")});
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        QObject::disconnect(came);
        publisher.waitForFinished(5000);
        settle();
        return seconds;
    }

    double bareClient()
    {
        const bool target = !device->on(1);
        const double seconds = watcher.roundTrip(target ? "ON" : "OFF", target ? "ON" : "OFF");
        settle();
        return seconds;
    }

    // The pad has heard the state the baseline brought, before the next click.
    void settle()
    {
        const bool on = device->on(1);
        waitUntil([this, on] { return page->keys().at(kOutput - 1)->isChecked() == on; },
                  QStringLiteral("the pad did not follow the device"));
    }
};

Rig& SharedRig()
{
    return MadeOnce<Rig>([] { return new Rig; });
}

void ClickToConfirmedVsPubSub(benchmark::State& state)
{
    Rig& rig = SharedRig();
    Turns turns;
    turns.least = 20;
    turns.seconds = 5;
    Pairs pairs;
    for (auto _ : state)
        pairs = MeasureInPairs([&] { return rig.click(); }, [&] { return rig.pubSub(); }, turns);
    ReportPairs(state, pairs, 1.5);
}

void ClickToConfirmedVsBareClient(benchmark::State& state)
{
    Rig& rig = SharedRig();
    Turns turns;
    turns.least = 20;
    turns.seconds = 5;
    Pairs pairs;
    for (auto _ : state)
        pairs =
            MeasureInPairs([&] { return rig.click(); }, [&] { return rig.bareClient(); }, turns);
    ReportPairs(state, pairs, 1.5, "client_");
}

} // namespace

BENCHMARK(ClickToConfirmedVsPubSub)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ClickToConfirmedVsBareClient)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
