// SPDX-License-Identifier: GPL-3.0-or-later
// The pad's outputs as relays on the home network: a real mosquitto on 127.0.0.1 (one plain, one
// with TLS and a password) and a stand-in for a relay with Tasmota on it. The key follows what the
// device reports, never the click; the program rides out brokers that go away, refuse it, hang
// up or talk nonsense.
#include "homecontrol/PadPage.h"
#include "homecontrol/engine/OutputSettings.h"
#include "homecontrol/engine/PadOutputs.h"
#include "platform/ini/IniFile.h"
#include "platform/secrets/SecretStore.h"
#include "support/MailServers.h"
#include "support/MqttPeers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(MqttSwitch)

namespace {

const QString kDevice = u"kitchen"_s;
constexpr int kOutput = 3; // "Включить телевизор"

// A server that is no broker: it hangs up at once, or answers anything with bytes no MQTT
// packet starts with; it counts the connections it was offered.
class FakeBroker : public QObject {
public:
    enum class Manner { HangUp, Garbage };
    explicit FakeBroker(Manner manner)
        : m_manner(manner)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                if (m_manner == Manner::HangUp) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // A CONNACK of a length no CONNACK has, then noise.
                    socket->write(QByteArray::fromHex("20050000000000") + QByteArray(300, '\xF7'));
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    int connections = 0;

private:
    Manner m_manner;
    QTcpServer m_server;
};

} // namespace

class TestMqtt : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messagesAreReadByTopicAndPayload_data();
    void messagesAreReadByTopicAndPayload();
    void presetsFillTheTopicsOfTheirFirmware();
    void settingsKeepTheSwitchesAndWrapThePassword();

    void aClickLightsTheKeyOnlyOnceTheDeviceReports();
    void aDeviceThatNeverAnswersIsShownAsItLastReported();
    void anOfflineDeviceRefusesTheClick();
    void theDevicesOwnButtonLightsTheKey();
    void startedWhileTheDeviceIsOnTheKeyShowsItOn();
    void theBrokerGoingAwayAndComingBack();
    void hostileBrokersLeaveTheRestWorking_data();
    void hostileBrokersLeaveTheRestWorking();
    void oversizedAndMalformedPayloadsAreIgnored();
    void tlsAndPassword_data();
    void tlsAndPassword();

private:
    // Output 3 is the device's relay 1, on the broker at `port`; output 1 stays on the register.
    void setUpOutputs(int port, const std::function<void(IniFile&)>& more = {});
    void startPage(bool connect = true);
    QToolButton* key(int n) const { return m_page->keys().at(n - 1); }
    QString look(int n) const { return PadPage::LookOf(key(n)); }
    QStringList log() const { return m_events; }
    // What the log says of the broker alone.
    QStringList brokerLog() const { return m_events.filter(QRegularExpression(u"^MQTT: "_s)); }
    QString registerPath() const { return m_folder->filePath(u"outputs.reg"_s); }
    QByteArray registerBytes() const
    {
        QFile file(registerPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::unique_ptr<PadPage> m_page;
    QStringList m_events;
};

void TestMqtt::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_secrets = std::make_unique<SecretStore>(m_folder->filePath(u"key/secret.key"_s));
    m_broker = std::make_unique<MosquittoBroker>();
    m_events.clear();
}

void TestMqtt::cleanup()
{
    m_page.reset();
    m_broker.reset();
    m_secrets.reset();
    m_folder.reset();
}

void TestMqtt::setUpOutputs(int port, const std::function<void(IniFile&)>& more)
{
    IniFile ini(m_folder->paths().IniFile);
    ini.writeString(u"PULT"_s, u"PORTDEVICE"_s, registerPath());
    ini.writeString(u"MQTT"_s, u"HOST"_s, u"127.0.0.1"_s);
    ini.writeInteger(u"MQTT"_s, u"PORT"_s, port);
    const MqttSwitch tasmota = TasmotaSwitch(kDevice, 1);
    const QString section = OutputSettings::section(kOutput);
    ini.writeString(section, u"DRIVE"_s, u"MQTT"_s);
    ini.writeString(section, u"COMMAND"_s, tasmota.commandTopic);
    ini.writeString(section, u"STATE"_s, tasmota.stateTopic);
    ini.writeString(section, u"AVAILABILITY"_s, tasmota.availabilityTopic);
    ini.writeString(section, u"ONLINE"_s, tasmota.payloadOnline);
    ini.writeString(section, u"OFFLINE"_s, tasmota.payloadOffline);
    if (more)
        more(ini);
}

void TestMqtt::startPage(bool connect)
{
    m_page = std::make_unique<PadPage>();
    m_page->setEventSink([this](const QString& text, bool) { m_events << text; });
    m_page->attach(m_folder->paths().IniFile, m_secrets.get());
    if (connect)
        m_page->startOutputs();
}

void TestMqtt::messagesAreReadByTopicAndPayload_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("read"); // kind and value of each reading, or "-"
    using namespace Qt::StringLiterals;
    QTest::newRow("on") << u"stat/kitchen/POWER1"_s << "ON"_ba << u"state 1"_s;
    QTest::newRow("off, blanks around") << u"stat/kitchen/POWER1"_s << " OFF\n"_ba << u"state 0"_s;
    QTest::newRow("letter case") << u"stat/kitchen/POWER1"_s << "on"_ba << u"state 1"_s;
    QTest::newRow("online") << u"tele/kitchen/LWT"_s << "Online"_ba << u"availability 1"_s;
    QTest::newRow("offline") << u"tele/kitchen/LWT"_s << "Offline"_ba << u"availability 0"_s;
    QTest::newRow("neither") << u"stat/kitchen/POWER1"_s << "maybe"_ba << u"unreadable"_s;
    QTest::newRow("JSON") << u"stat/kitchen/POWER1"_s << R"({"POWER":"ON"})"_ba << u"unreadable"_s;
    QTest::newRow("not UTF-8") << u"stat/kitchen/POWER1"_s << "O\xffN"_ba << u"unreadable"_s;
    QTest::newRow("empty") << u"stat/kitchen/POWER1"_s << QByteArray() << u"unreadable"_s;
    QTest::newRow("longer than the cap")
        << u"stat/kitchen/POWER1"_s << QByteArray(MqttLink::kLongestPayload + 1, ' ') + "ON"
        << u"unreadable"_s;
    QTest::newRow("another relay") << u"stat/kitchen/POWER2"_s << "ON"_ba << u"-"_s;
    QTest::newRow("a topic that only begins alike")
        << u"stat/kitchen/POWER1/x"_s << "ON"_ba << u"-"_s;
    QTest::newRow("the command topic") << u"cmnd/kitchen/POWER1"_s << "ON"_ba << u"-"_s;
}

void TestMqtt::messagesAreReadByTopicAndPayload()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(QString, read);
    QStringList readings;
    for (const SwitchReading& reading :
         ReadSwitchMessage(TasmotaSwitch(kDevice, 1), topic, payload)) {
        switch (reading.kind) {
        case SwitchReading::Kind::State:
            readings << u"state %1"_s.arg(int(reading.value));
            break;
        case SwitchReading::Kind::Availability:
            readings << u"availability %1"_s.arg(int(reading.value));
            break;
        case SwitchReading::Kind::Unreadable:
            readings << u"unreadable"_s;
            break;
        }
    }
    QCOMPARE(readings.isEmpty() ? u"-"_s : readings.join(u", "_s), read);
}

void TestMqtt::presetsFillTheTopicsOfTheirFirmware()
{
    const MqttSwitch tasmota = TasmotaSwitch(u"plug"_s, 2);
    QCOMPARE(tasmota.commandTopic, u"cmnd/plug/POWER2"_s);
    QCOMPARE(tasmota.stateTopic, u"stat/plug/POWER2"_s);
    QCOMPARE(tasmota.availabilityTopic, u"tele/plug/LWT"_s);
    QCOMPARE(tasmota.payloadOnline, u"Online"_s);
    QCOMPARE(tasmota.payloadOffline, u"Offline"_s);
    // A device with one relay names it without a number.
    QCOMPARE(TasmotaSwitch(u"plug"_s, 0).stateTopic, u"stat/plug/POWER"_s);
    const MqttSwitch esphome = EspHomeSwitch(u"porch"_s, u"lamp"_s);
    QCOMPARE(esphome.commandTopic, u"porch/switch/lamp/command"_s);
    QCOMPARE(esphome.stateTopic, u"porch/switch/lamp/state"_s);
    QCOMPARE(esphome.availabilityTopic, u"porch/status"_s);
    QCOMPARE(esphome.payloadOnline, u"online"_s);
    QCOMPARE(esphome.payloadOn, u"ON"_s);
    QVERIFY(SwitchProblem(tasmota).isEmpty());
    MqttSwitch wild = tasmota;
    wild.stateTopic = u"stat/+/POWER2"_s;
    QVERIFY(!SwitchProblem(wild).isEmpty());
    MqttSwitch same = tasmota;
    same.payloadOff = u"ON"_s;
    QVERIFY(!SwitchProblem(same).isEmpty());
}

void TestMqtt::settingsKeepTheSwitchesAndWrapThePassword()
{
    {
        OutputSettings settings(m_folder->paths().IniFile, m_secrets.get());
        settings.change([](OutputValues& values) {
            values.broker.host = u"broker.home"_s;
            values.broker.security = MqttBroker::Security::CaFile;
            values.broker.caFile = u"/etc/home-ca.pem"_s;
            values.broker.user = u"pad"_s;
            values.broker.password = u"тайна"_s;
            values.outputs[4].drive = OutputDriver::Drive::Mqtt;
            values.outputs[4].mqtt = EspHomeSwitch(u"porch"_s, u"lamp"_s);
            values.outputs[4].mqtt.qos = 1;
        });
        QString error;
        QVERIFY2(settings.save(&error), qPrintable(error));
    }
    const IniFile ini(m_folder->paths().IniFile);
    const QString stored = ini.readString(u"MQTT"_s, u"PASSWORD"_s);
    QVERIFY2(SecretStore::isWrapped(stored), qPrintable(stored));
    QVERIFY(!stored.contains(u"тайна"_s));
    QCOMPARE(ini.readString(u"OUTPUT5"_s, u"DRIVE"_s), u"MQTT"_s);
    QCOMPARE(ini.readString(u"OUTPUT1"_s, u"DRIVE"_s), u"REGISTER"_s);
    QCOMPARE(ini.readString(u"MQTT"_s, u"SECURITY"_s), u"CAFILE"_s);
    OutputSettings again(m_folder->paths().IniFile, m_secrets.get());
    QCOMPARE(again.values().broker.password, u"тайна"_s);
    QCOMPARE(again.values().broker.port, MqttBroker::kPlainPort);
    QCOMPARE(again.values().outputs[4].mqtt.stateTopic, u"porch/switch/lamp/state"_s);
    QCOMPARE(again.values().outputs[4].mqtt.qos, 1);
    QVERIFY(!again.values().outputs[0].isMqtt());
    QVERIFY(again.loadWarning().isEmpty());
    // Under another key the password cannot be read: it is asked for again, the rest holds.
    SecretStore other(m_folder->filePath(u"other/secret.key"_s));
    OutputSettings foreign(m_folder->paths().IniFile, &other);
    QVERIFY(foreign.values().broker.password.isEmpty());
    QVERIFY(!foreign.loadWarning().isEmpty());
    QCOMPARE(foreign.values().broker.host, u"broker.home"_s);
}

void TestMqtt::aClickLightsTheKeyOnlyOnceTheDeviceReports()
{
    QString error;
    QVERIFY2(m_broker->start({}, &error), qPrintable(error));
    TasmotaStandIn::Options options;
    options.answerDelayMs = 700;
    TasmotaStandIn device(options);
    QVERIFY2(device.start(m_broker->port(), &error), qPrintable(error));
    setUpOutputs(m_broker->port());
    ScriptedPrompter prompter;
    startPage();
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 5000);
    QVERIFY2(m_page->brokerStateLabel()->text().startsWith(u"MQTT: подключено к 127.0.0.1:"_s),
             qPrintable(m_page->brokerStateLabel()->text()));

    QTest::mouseClick(key(kOutput), Qt::LeftButton);
    // The click asked; the key shows what the device said last, waiting for its answer.
    QVERIFY(!key(kOutput)->isChecked());
    QCOMPARE(look(kOutput), u"pending"_s);
    QTRY_COMPARE_WITH_TIMEOUT(device.commands(), QStringList{u"ON"_s}, 2000);
    QVERIFY(device.on(1));
    QVERIFY(!key(kOutput)->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(key(kOutput)->isChecked(), 2000);
    QCOMPARE(look(kOutput), u"on"_s);
    QCOMPARE(m_page->statusLabel()->text(), u"Включить телевизор: включено"_s);
    QCOMPARE(m_page->outputState(kOutput), PadOutputState::On);

    QTest::mouseClick(key(kOutput), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(device.commands(), (QStringList{u"ON"_s, u"OFF"_s}), 2000);
    QVERIFY(key(kOutput)->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!key(kOutput)->isChecked(), 2000);
    QCOMPARE(look(kOutput), u"off"_s);

    // The commands were never retained: a newcomer to the topic hears none of them.
    QCOMPARE(device.retainedCommands(), 0);
    MqttPeer newcomer;
    QVERIFY2(newcomer.connectTo(m_broker->port(), u"newcomer"_s, &error), qPrintable(error));
    QVERIFY(newcomer.subscribe(u"cmnd/kitchen/#"_s));
    QTest::qWait(300);
    QVERIFY(newcomer.messages().isEmpty());
    // Output 1 is the register's as it always was, and nothing asked the user anything.
    QVERIFY(m_page->TogglePad(1));
    QCOMPARE(registerBytes(), QByteArray(1, '\x01'));
    QVERIFY(prompter.asked().isEmpty());
    QCOMPARE(log(),
             QStringList{u"MQTT: подключено к брокеру 127.0.0.1:%1"_s.arg(m_broker->port())});
}

void TestMqtt::aDeviceThatNeverAnswersIsShownAsItLastReported()
{
    QString error;
    QVERIFY2(m_broker->start({}, &error), qPrintable(error));
    TasmotaStandIn device({});
    QVERIFY2(device.start(m_broker->port(), &error), qPrintable(error));
    setUpOutputs(m_broker->port());
    startPage();
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 5000);
    device.setAnswers(false);

    // From the telephone: the answer comes when the wait is over.
    std::optional<PadSwitchResult> result;
    QElapsedTimer clock;
    clock.start();
    m_page->SwitchPad(kOutput, [&result](const PadSwitchResult& told) { result = told; });
    QTRY_COMPARE_WITH_TIMEOUT(device.commands(), QStringList{u"ON"_s}, 2000);
    QCOMPARE(look(kOutput), u"pending"_s);
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
    QVERIFY2(clock.elapsed() >= PadOutputs::kConfirmMilliseconds - 50,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(int(result->outcome), int(PadSwitchResult::Outcome::NoAnswer));
    // The key is back to what the device last said, and says why.
    QVERIFY(!key(kOutput)->isChecked());
    QCOMPARE(look(kOutput), u"off"_s);
    QVERIFY2(m_page->statusLabel()->text().startsWith(
                 u"Включить телевизор: нет ответа — устройство не ответило за 3 с"_s),
             qPrintable(m_page->statusLabel()->text()));
    QCOMPARE(log().size(), 2);
    QCOMPARE(log().last(), u"Выход 3 (Включить телевизор): устройство не ответило за 3 с"_s);

    // A click that the device does not answer either.
    QTest::mouseClick(key(kOutput), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(device.commands().size(), 2, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 5000);
    QVERIFY(!key(kOutput)->isChecked());
}

void TestMqtt::anOfflineDeviceRefusesTheClick()
{
    QString error;
    QVERIFY2(m_broker->start({}, &error), qPrintable(error));
    auto device = std::make_unique<TasmotaStandIn>(TasmotaStandIn::Options());
    QVERIFY2(device->start(m_broker->port(), &error), qPrintable(error));
    setUpOutputs(m_broker->port());
    ScriptedPrompter prompter;
    startPage();
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 5000);
    MqttPeer watcher;
    QVERIFY2(watcher.connectTo(m_broker->port(), u"watcher"_s, &error), qPrintable(error));
    QVERIFY(watcher.subscribe(u"cmnd/#"_s));

    // The plug loses its power: the broker tells its will.
    device->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"unavailable"_s, 5000);
    QCOMPARE(m_page->outputState(kOutput), PadOutputState::Unavailable);
    QTest::mouseClick(key(kOutput), Qt::LeftButton);
    QCOMPARE(look(kOutput), u"unavailable"_s);
    QVERIFY(!key(kOutput)->isChecked());
    QCOMPARE(m_page->statusLabel()->text(),
             u"Включить телевизор: недоступно — устройство не в сети"_s);
    QString why;
    QVERIFY(!m_page->TogglePad(kOutput, &why));
    QCOMPARE(why, u"Включить телевизор: недоступно — устройство не в сети"_s);
    QTest::qWait(300);
    QVERIFY(watcher.messages().isEmpty());
    QVERIFY(prompter.asked().isEmpty());

    // Back on the network, as it was.
    device = std::make_unique<TasmotaStandIn>(TasmotaStandIn::Options());
    QVERIFY2(device->start(m_broker->port(), &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 5000);
    QTest::mouseClick(key(kOutput), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(key(kOutput)->isChecked(), 3000);
    QCOMPARE(log().mid(1), (QStringList{u"Выход 3 (Включить телевизор): устройство не в сети"_s,
                                        u"Выход 3 (Включить телевизор): устройство в сети"_s}));
}

void TestMqtt::theDevicesOwnButtonLightsTheKey()
{
    QString error;
    QVERIFY2(m_broker->start({}, &error), qPrintable(error));
    TasmotaStandIn device({});
    QVERIFY2(device.start(m_broker->port(), &error), qPrintable(error));
    setUpOutputs(m_broker->port());
    startPage();
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 5000);
    device.pressButton(1);
    QTRY_VERIFY_WITH_TIMEOUT(key(kOutput)->isChecked(), 3000);
    QCOMPARE(look(kOutput), u"on"_s);
    device.pressButton(1);
    QTRY_VERIFY_WITH_TIMEOUT(!key(kOutput)->isChecked(), 3000);
    // Nothing was sent for it.
    QVERIFY(device.commands().isEmpty());
}

void TestMqtt::startedWhileTheDeviceIsOnTheKeyShowsItOn()
{
    QString error;
    QVERIFY2(m_broker->start({}, &error), qPrintable(error));
    TasmotaStandIn::Options options;
    options.startOn = true;
    TasmotaStandIn device(options);
    QVERIFY2(device.start(m_broker->port(), &error), qPrintable(error));
    setUpOutputs(m_broker->port());
    // Before the window is up the broker is not asked: nothing is known.
    startPage(false);
    QCOMPARE(look(kOutput), u"unavailable"_s);
    m_page->startOutputs();
    // The retained state comes with the subscription.
    QTRY_VERIFY_WITH_TIMEOUT(key(kOutput)->isChecked(), 5000);
    QCOMPARE(look(kOutput), u"on"_s);
    QVERIFY(device.commands().isEmpty());
    // The register's keys start up as they always did.
    QVERIFY(!key(1)->isChecked());
    QCOMPARE(look(1), u"off"_s);
}

void TestMqtt::theBrokerGoingAwayAndComingBack()
{
    QString error;
    QVERIFY2(m_broker->start({}, &error), qPrintable(error));
    TasmotaStandIn device({});
    QVERIFY2(device.start(m_broker->port(), &error), qPrintable(error));
    setUpOutputs(m_broker->port());
    startPage();
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 5000);

    m_broker->stop();
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"unavailable"_s, 5000);
    // Retried after 1 s, 2 s, 4 s: the log has the loss once.
    QTest::qWait(4500);
    const QString address = u"127.0.0.1:%1"_s.arg(m_broker->port());
    // (A broker that shuts down tells the wills of its clients: the device's too.)
    QVERIFY2(brokerLog().size() == 2, qPrintable(log().join(u'\n')));
    QVERIFY2(brokerLog().at(1).startsWith(u"MQTT: связь с брокером %1 потеряна: "_s.arg(address)),
             qPrintable(brokerLog().at(1)));
    QVERIFY2(m_page->brokerStateLabel()->text().contains(u"новая попытка через"_s),
             qPrintable(m_page->brokerStateLabel()->text()));
    // The register's outputs work meanwhile.
    QVERIFY(m_page->TogglePad(1));
    QCOMPARE(registerBytes(), QByteArray(1, '\x01'));
    QTest::mouseClick(key(kOutput), Qt::LeftButton);
    QVERIFY2(m_page->statusLabel()->text().startsWith(
                 u"Включить телевизор: недоступно — нет связи с брокером MQTT"_s),
             qPrintable(m_page->statusLabel()->text()));

    QVERIFY2(m_broker->restart(&error), qPrintable(error));
    // The next attempt comes at most 8 s after the last.
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 12000);
    QTRY_COMPARE_WITH_TIMEOUT(brokerLog().size(), 3, 2000);
    QCOMPARE(brokerLog().last(), u"MQTT: подключено к брокеру %1"_s.arg(address));
    QTest::mouseClick(key(kOutput), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(key(kOutput)->isChecked(), 3000);
}

void TestMqtt::hostileBrokersLeaveTheRestWorking_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refuses the login")
        << u"password"_s << u"вход отклонён (%1): вход не разрешён"_s;
    QTest::newRow("hangs up at once") << u"hang up"_s << u"нет связи (%1): "_s;
    QTest::newRow("sends garbage")
        << u"garbage"_s << u"нет связи (%1): брокер нарушил протокол MQTT"_s;
}

void TestMqtt::hostileBrokersLeaveTheRestWorking()
{
    QFETCH(QString, broker);
    QFETCH(QString, reason);
    std::unique_ptr<FakeBroker> fake;
    int port = 0;
    QString error;
    if (broker == u"password"_s) {
        QVERIFY2(m_broker->start({{}, {}, u"owner"_s, u"secret"_s}, &error), qPrintable(error));
        port = m_broker->port();
    } else {
        fake = std::make_unique<FakeBroker>(broker == u"garbage"_s ? FakeBroker::Manner::Garbage
                                                                   : FakeBroker::Manner::HangUp);
        port = fake->port();
    }
    setUpOutputs(port, [](IniFile& ini) {
        ini.writeString(u"MQTT"_s, u"USER"_s, u"owner"_s);
        ini.writeString(u"MQTT"_s, u"PASSWORD"_s, u"wrong"_s);
        ini.writeBool(u"MQTT"_s, u"PLAINPASSWORD"_s, true);
    });
    ScriptedPrompter prompter;
    startPage();
    // Attempts after 1 s and 2 s.
    QTest::qWait(3800);
    const QString address = u"127.0.0.1:%1"_s.arg(port);
    const QString status = m_page->brokerStateLabel()->text();
    QVERIFY2(status.startsWith(u"MQTT: "_s + reason.arg(address)), qPrintable(status));
    if (fake)
        QVERIFY2(fake->connections >= 3 && fake->connections <= 4,
                 qPrintable(QString::number(fake->connections)));
    else
        QVERIFY2(m_broker->log().count(u"not authorised"_s) >= 3, qPrintable(m_broker->log()));
    // One line for the state, whatever the number of attempts.
    QCOMPARE(log().size(), 1);
    QVERIFY2(log().first().startsWith(u"MQTT: "_s), qPrintable(log().first()));
    QCOMPARE(look(kOutput), u"unavailable"_s);
    // The rest works.
    QTest::mouseClick(key(1), Qt::LeftButton);
    QCOMPARE(registerBytes(), QByteArray(1, '\x01'));
    QVERIFY(key(1)->isChecked());
    QVERIFY(prompter.asked().isEmpty());
}

void TestMqtt::oversizedAndMalformedPayloadsAreIgnored()
{
    QString error;
    QVERIFY2(m_broker->start({}, &error), qPrintable(error));
    TasmotaStandIn device({});
    QVERIFY2(device.start(m_broker->port(), &error), qPrintable(error));
    setUpOutputs(m_broker->port());
    startPage();
    QTRY_COMPARE_WITH_TIMEOUT(look(kOutput), u"off"_s, 5000);
    MqttPeer intruder;
    QVERIFY2(intruder.connectTo(m_broker->port(), u"intruder"_s, &error), qPrintable(error));
    const QString state = TasmotaStandIn::stateTopic(kDevice, 1);
    QVERIFY(intruder.publish(state, QByteArray(200000, 'O') + "N", false));
    QVERIFY(intruder.publish(state, "maybe", false));
    QVERIFY(intruder.publish(state, "\xff\xfe\x00ON"_ba, false));
    QVERIFY(intruder.publish(TasmotaStandIn::lwtTopic(kDevice), "ONLINE?", false));
    QTRY_COMPARE_WITH_TIMEOUT(log().size(), 3, 3000);
    QVERIFY2(log().at(1).startsWith(u"MQTT: сообщение в теме stat/kitchen/POWER1 пропущено "
                                    "(200001 байт, больше 256)"_s),
             qPrintable(log().at(1)));
    QCOMPARE(log().at(2),
             u"Выход 3 (Включить телевизор): непонятное сообщение в теме stat/kitchen/POWER1 "
             "пропущено"_s);
    QCOMPARE(look(kOutput), u"off"_s);
    // The device is still reached, and answered.
    QTest::mouseClick(key(kOutput), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(key(kOutput)->isChecked(), 3000);
    QCOMPARE(log().size(), 3);
}

void TestMqtt::tlsAndPassword_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<bool>("trustedBySystem"); // the test's authority among the system's
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason"); // empty: connected
    const int own = int(MqttBroker::Security::CaFile);
    const int system = int(MqttBroker::Security::SystemAuthorities);
    QTest::newRow("own authority") << own << false << u"secret"_s << QString();
    QTest::newRow("system's authorities vouch for it")
        << system << true << u"secret"_s << QString();
    QTest::newRow("no authority of the system vouches for it")
        << system << false << u"secret"_s << u"нет связи (%1): ошибка TLS"_s;
    QTest::newRow("wrong password")
        << own << false << u"wrong"_s << u"вход отклонён (%1): вход не разрешён"_s;
    QTest::newRow("no TLS: the password is not sent")
        << int(MqttBroker::Security::None) << false << u"secret"_s
        << u"нет связи (%1): пароль без шифрования не передаётся"_s;
}

void TestMqtt::tlsAndPassword()
{
    QFETCH(int, security);
    QFETCH(bool, trustedBySystem);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    TestCertificates certificates;
    QString error;
    QVERIFY2(certificates.make(m_folder->path(), &error), qPrintable(error));
    QVERIFY2(
        m_broker->start({certificates.serverCert, certificates.serverKey, u"owner"_s, u"secret"_s},
                        &error),
        qPrintable(error));
    // OpenSSL's own default: where it looks for the system's authorities.
    const QByteArray systemFile = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", trustedBySystem ? certificates.caFile.toUtf8()
                                             : m_folder->filePath(u"none.pem"_s).toUtf8());
    const auto restore = qScopeGuard([&systemFile] {
        if (systemFile.isNull())
            qunsetenv("SSL_CERT_FILE");
        else
            qputenv("SSL_CERT_FILE", systemFile);
    });
    setUpOutputs(m_broker->port());
    {
        OutputSettings settings(m_folder->paths().IniFile, m_secrets.get());
        settings.change([&](OutputValues& values) {
            values.broker.security = MqttBroker::Security(security);
            values.broker.caFile = certificates.caFile;
            values.broker.user = u"owner"_s;
            values.broker.password = password;
        });
        QVERIFY2(settings.save(&error), qPrintable(error));
    }
    startPage();
    const QString address = u"127.0.0.1:%1"_s.arg(m_broker->port());
    if (reason.isEmpty()) {
        QTRY_VERIFY2_WITH_TIMEOUT(m_page->outputs()->link().connected(),
                                  qPrintable(m_page->brokerStateLabel()->text()), 5000);
        QCOMPARE(log(), QStringList{u"MQTT: подключено к брокеру %1"_s.arg(address)});
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        m_page->brokerStateLabel()->text().startsWith(u"MQTT: "_s + reason.arg(address)), 5000);
    QVERIFY(!m_page->outputs()->link().connected());
    QCOMPARE(look(kOutput), u"unavailable"_s);
    if (MqttBroker::Security(security) == MqttBroker::Security::None)
        QVERIFY2(!m_broker->log().contains(u"New client connected"_s), qPrintable(m_broker->log()));
}

QTEST_MAIN(TestMqtt)
#include "tst_mqtt.moc"
