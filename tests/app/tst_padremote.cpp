// SPDX-License-Identifier: GPL-3.0-or-later
// The pad's relays on the home network from the program itself: a real mosquitto on 127.0.0.1 and
// a stand-in for a relay with Tasmota on it. The outputs dialog is opened from the pad page of the
// main window and makes a key a relay; the owner phoning home (baresip as the caller) hears what
// the device answered to the switch, and the state of every output.
#include "app/TMyDvorlin.h"
#include "homecontrol/HomeControlModule.h"
#include "homecontrol/PadPage.h"
#include "homecontrol/TTune_Outputs.h"
#include "homecontrol/engine/OutputSettings.h"
#include "homecontrol/engine/PadOutputs.h"
#include "platform/audio/SoundCard.h"
#include "platform/ini/IniFile.h"
#include "support/MqttPeers.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "support/TestDataFolder.h"
#include "support/TestPorts.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/TelephonyModule.h"
#include "telephony/engine/WaveFile.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDevice = u"kitchen"_s;
constexpr int kOutput = 3; // "Включить телевизор"

} // namespace

class TestPadRemote : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::unique_ptr<TMyDvorlin> m_window;
    RecordingNotifications m_notifications;
    QStringList m_statuses;
    int m_linePort = 0;

    PadPage& pad() { return *m_window->findChild<PadPage*>(); }
    QToolButton* key(int n) { return pad().keys().at(n - 1); }
    TelephonyModule& telephony() { return *m_window->module<TelephonyModule>(); }
    QString padLog() const
    {
        QFile log(m_folder->paths().AppFolder + u"pult.log"_s);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // Output 3 is the device's relay 1 on the test's broker.
    void writeRelay()
    {
        IniFile ini(m_folder->paths().IniFile);
        ini.writeString(u"MQTT"_s, u"HOST"_s, u"127.0.0.1"_s);
        ini.writeInteger(u"MQTT"_s, u"PORT"_s, m_broker->port());
        const MqttSwitch tasmota = TasmotaSwitch(kDevice, 1);
        const QString section = OutputSettings::section(kOutput);
        ini.writeString(section, u"DRIVE"_s, u"MQTT"_s);
        ini.writeString(section, u"COMMAND"_s, tasmota.commandTopic);
        ini.writeString(section, u"STATE"_s, tasmota.stateTopic);
        ini.writeString(section, u"AVAILABILITY"_s, tasmota.availabilityTopic);
        ini.writeString(section, u"ONLINE"_s, tasmota.payloadOnline);
        ini.writeString(section, u"OFFLINE"_s, tasmota.payloadOffline);
    }

    // The window, up on the screen as the user sees it.
    void startWindow()
    {
        IniFile(m_folder->paths().IniFile)
            .writeString(u"PULT"_s, u"PORTDEVICE"_s, m_folder->filePath(u"outputs.reg"_s));
        m_window = std::make_unique<TMyDvorlin>(m_folder->paths(),
                                                m_folder->filePath(u"key/secret.key"_s));
        m_window->services().offer<NotificationService>(m_notifications);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The event queue has run empty once: the work that waits for the window starts.
        m_window->idle();
    }

    // The owner, with the telephone password 1234, phones home in menu mode and gives it.
    void phoneHome(BaresipPeer& caller)
    {
        connect(telephony().machine(), &AnsweringMachine::statusChanged, this,
                [this](const QString& status) { m_statuses << status; });
        m_window->findChild<QLineEdit*>(u"PhonePWD1"_s)->setText(u"1234"_s);
        pad().phoneMenuAction()->trigger();
        BaresipPeer::Options options;
        options.user = u"201"_s;
        options.source = m_folder->filePath(u"caller.wav"_s);
        QVERIFY(WriteTestWave(options.source, std::vector<int16_t>(8000 * 60)));
        QVERIFY(caller.start(options));
        QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(m_linePort)));
        QTRY_VERIFY_WITH_TIMEOUT(m_statuses.count(u"Menu Auto Answer"_s) == 2, 15000);
        caller.typeKeys(u"#1234#"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(m_statuses.contains(u"Говорю: «У вас нет новых сообщений»"_s),
                                  qPrintable(m_statuses.join(u" | "_s)), 15000);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TestDataFolder>();
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_broker = std::make_unique<MosquittoBroker>();
        m_statuses.clear();
        QString error;
        QVERIFY2(m_broker->start({}, &error), qPrintable(error));
        SoundDevices devices;
        devices.sink = u"fakesink sync=false"_s;
        SoundDevices::install(devices);
    }

    void cleanup()
    {
        if (m_window)
            m_window->services().withdraw<NotificationService>(m_notifications);
        m_window.reset();
        m_broker.reset();
        const QStringList problems = m_prompter->problems();
        m_prompter.reset();
        m_folder.reset();
        SoundDevices::install(SoundDevices());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void theOutputsDialogMakesAKeyARelay()
    {
        QString error;
        TasmotaStandIn device({});
        QVERIFY2(device.start(m_broker->port(), &error), qPrintable(error));
        startWindow();
        QCOMPARE(PadPage::LookOf(key(kOutput)), u"off"_s);
        bool saved = false;
        m_prompter->answerDialog([&](QDialog& dialog) {
            auto& tune = dynamic_cast<TTune_Outputs&>(dialog);
            dialog.show();
            QTest::keyClicks(dialog.findChild<QLineEdit*>(u"BrokerHost"_s), u"127.0.0.1"_s);
            dialog.findChild<QSpinBox*>(u"BrokerPort"_s)->setValue(m_broker->port());
            tune.outputBox()->setCurrentIndex(kOutput - 1);
            tune.presetBox()->setCurrentIndex(0); // Tasmota
            QTest::keyClicks(tune.presetNameBox(), kDevice);
            QTest::mouseClick(tune.fillButton(), Qt::LeftButton);
            saved =
                tune.findChild<QLineEdit*>(u"CommandTopic"_s)->text() == u"cmnd/kitchen/POWER1"_s;
            tune.saveButton()->click();
            return dialog.result();
        });
        QTest::mouseClick(pad().outputsButton(), Qt::LeftButton);
        QVERIFY(saved);
        QCOMPARE(m_prompter->pending(), 0);
        const IniFile ini(m_folder->paths().IniFile);
        QCOMPARE(ini.readString(u"OUTPUT3"_s, u"DRIVE"_s), u"MQTT"_s);
        QCOMPARE(ini.readString(u"OUTPUT3"_s, u"STATE"_s), u"stat/kitchen/POWER1"_s);
        QCOMPARE(ini.readString(u"OUTPUT3"_s, u"AVAILABILITY"_s), u"tele/kitchen/LWT"_s);
        QCOMPARE(ini.readString(u"MQTT"_s, u"HOST"_s), u"127.0.0.1"_s);

        // A moment later the key is the relay's, and follows it.
        QTRY_VERIFY_WITH_TIMEOUT(pad().outputs()->link().connected(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(PadPage::LookOf(key(kOutput)), u"off"_s, 3000);
        QTest::mouseClick(key(kOutput), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(key(kOutput)->isChecked(), 3000);
        QVERIFY(device.on(1));
        QVERIFY(!QFile::exists(m_folder->filePath(u"outputs.reg"_s)));
        QVERIFY2(padLog().contains(u"\tMQTT: подключено к брокеру 127.0.0.1:"_s),
                 qPrintable(padLog()));
    }

    void theOwnerHearsWhatTheDeviceAnswered_data()
    {
        QTest::addColumn<QString>("device"); // answers, silent, offline
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("state"); // of the output, as *3 says it
        QTest::newRow("it switches") << u"answers"_s << u"включено"_s << u"включено"_s;
        QTest::newRow("it never answers") << u"silent"_s << u"нет ответа"_s << u"выключено"_s;
        QTest::newRow("it is offline") << u"offline"_s << u"недоступно"_s << u"недоступно"_s;
    }

    void theOwnerHearsWhatTheDeviceAnswered()
    {
        QFETCH(QString, device);
        QFETCH(QString, said);
        QFETCH(QString, state);
        m_linePort = FreeLocalPort();
        QVERIFY(PrepareTelephoneFolder(m_folder->paths().IniFile, m_folder->paths().WavFolder,
                                       u"Direct IP"_s, m_linePort));
        writeRelay();
        TasmotaStandIn::Options options;
        options.answers = device == u"answers"_s;
        options.answerDelayMs = 1500;
        TasmotaStandIn relay(options);
        QString error;
        QVERIFY2(relay.start(m_broker->port(), &error), qPrintable(error));
        if (device == u"offline"_s)
            relay.unplug();
        startWindow();
        QTRY_VERIFY2_WITH_TIMEOUT(pad().outputs()->link().connected(),
                                  qPrintable(pad().brokerStateLabel()->text()), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(PadPage::LookOf(key(kOutput)),
                                  device == u"offline"_s ? u"unavailable"_s : u"off"_s, 3000);

        BaresipPeer caller;
        phoneHome(caller);
        caller.typeKeys(u"3"_s);
        const QString phrase = u"Говорю: «Включить телевизор: %1»"_s.arg(said);
        if (device != u"offline"_s) {
            // Said once the device has answered, not when the command went out.
            QTRY_COMPARE_WITH_TIMEOUT(relay.commands(), QStringList{u"ON"_s}, 5000);
            QVERIFY(!m_statuses.contains(phrase));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(m_statuses.contains(phrase),
                                  qPrintable(m_statuses.join(u" | "_s)), 15000);
        QCOMPARE(key(kOutput)->isChecked(), device == u"answers"_s);
        // Every output's state, as its device reports it.
        QTest::qWait(3000);
        caller.typeKeys(u"*3"_s);
        const QString outputs = u"Включить свет в гостинной: выключено. Включить свет на кухне: "
                                "выключено. Включить телевизор: %1. Включить музыкальный центр: "
                                "выключено"_s.arg(state);
        QTRY_VERIFY2_WITH_TIMEOUT(std::any_of(m_statuses.cbegin(), m_statuses.cend(),
                                              [&outputs](const QString& status) {
                                                  return status.startsWith(u"Говорю: «"_s +
                                                                           outputs);
                                              }),
                                  qPrintable(m_statuses.join(u" | "_s)), 15000);
        QVERIFY(caller.command(u"hangup"_s));
        if (device != u"answers"_s) {
            QFile log(m_folder->paths().TelFolder + u"remote.log"_s);
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString logged = QString::fromUtf8(log.readAll());
            QVERIFY2(logged.contains(u"выход не переключён (выход 3: "_s), qPrintable(logged));
        }
    }
};

QTEST_MAIN(TestPadRemote)
#include "tst_padremote.moc"
