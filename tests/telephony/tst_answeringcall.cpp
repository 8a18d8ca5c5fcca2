// SPDX-License-Identifier: GPL-3.0-or-later
// The answering machine on the SIP line with a real caller (baresip on 127.0.0.1): the caller
// hears the greeting and the beep, leaves a message, hangs up; the message is saved and listed
// and the machine answers again.
#include "core/AppState.h"
#include "platform/audio/SoundCard.h"
#include "platform/clock/Clock.h"
#include "support/SipPeers.h"
#include "support/TestDataFolder.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/SipLineService.h"
#include "telephony/engine/WaveFile.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_answeringcall : public QObject {
    Q_OBJECT

private slots:
    void aCallerLeavesAMessage();
};

void tst_answeringcall::aCallerLeavesAMessage()
{
    TestDataFolder folder;
    const int port = FreeLocalPort();
    folder.write(u"dvorlin.ini"_s, "[SIPLINE]\nDIRECTPORT=" + QByteArray::number(port) +
                                       "\nMEDIAPORTS=" + TestMediaPorts().toLatin1() + "\n");
    AppState app(folder.paths(), folder.filePath(u"key/secret.key"_s));
    SipLineService line(app);
    line.SetSelectedDevice(kDirectIpDevice);
    line.SetEnableVoice(true);
    line.AnswerOnRing = 1;
    // The recording is heard on the computer too: a wave file stands in for its loudspeaker.
    const QString monitored = folder.filePath(u"monitored.wav"_s);
    SoundDevices devices;
    devices.sink = u"audioconvert ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc ! "
                   u"filesink location="_s +
                   monitored;
    SoundDevices::install(devices);
    QDir().mkpath(app.paths.WavFolder);
    QDir().mkpath(app.paths.TelFolder);
    // The greeting: half a second of 600 Hz; the beep: a quarter second of 1000 Hz.
    QVERIFY(WriteTestWave(app.paths.WavFolder + u"RecGreet.wav"_s, ToneSamples(600, 500)));
    QVERIFY(WriteTestWave(app.paths.WavFolder + u"beep.wav"_s, ToneSamples(1000, 250)));

    AnsweringHooks hooks;
    hooks.modemConfigured = [] {
        return true;
    };
    hooks.maxMessageSeconds = [] {
        return 30;
    };
    hooks.monitorRecording = [] {
        return true;
    };
    QStringList errors;
    hooks.showError = [&](const QString& text) {
        errors << text;
    };
    AnsweringMachine machine(line, app.paths.WavFolder, hooks);
    machine.setMessagesFolder(app.paths.TelFolder);
    QStringList statuses;
    connect(&machine, &AnsweringMachine::statusChanged, this,
            [&](const QString& status) { statuses << status; });
    machine.startMessageMode();
    QCOMPARE(statuses, QStringList{u"Record Auto Answer"_s});

    // The caller is silent for the greeting and the beep, then speaks (a 440 Hz tone) and
    // hangs up.
    BaresipPeer::Options options;
    options.user = u"201"_s;
    options.source = folder.filePath(u"caller.wav"_s);
    std::vector<int16_t> said(8000 * 2);
    const std::vector<int16_t> voice = ToneSamples(440, 3000);
    said.insert(said.end(), voice.begin(), voice.end());
    said.resize(8000 * 60);
    QVERIFY(WriteTestWave(options.source, said));
    BaresipPeer caller;
    QVERIFY(caller.start(options));
    QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(u"Recording Incoming Message"_s), 15000);
    QTest::qWait(4000);
    QVERIFY(caller.command(u"hangup"_s));
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(u"Waiting for Call"_s), 10000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QCOMPARE(statuses, (QStringList{u"Record Auto Answer"_s, u"Playing Greeting Record"_s,
                                    u"Recording Incoming Message"_s, u"Waiting for Call"_s}));

    // The message holds the caller's voice.
    const QStringList messages = QDir(app.paths.TelFolder).entryList({u"Call*.wav"_s}, QDir::Files);
    QCOMPARE(messages.size(), 1);
    QVERIFY(QRegularExpression(u"^Call\\d{14}\\.wav$"_s).match(messages.first()).hasMatch());
    const std::vector<int16_t> message = ReadTestWave(app.paths.TelFolder + messages.first());
    QVERIFY(message.size() > 8000 * 2);
    double best = 0;
    for (size_t at = 0; at + 1600 < message.size(); at += 800) {
        const std::vector<int16_t> piece(message.begin() + at, message.begin() + at + 1600);
        best = std::max(best, BestCorrelation(piece, ToneSamples(440, 300), 40));
    }
    QVERIFY2(best > 0.95, qPrintable(QString::number(best)));
    // What was heard on the computer is what was recorded.
    const std::vector<int16_t> heardHere = ReadTestWave(monitored);
    QVERIFY2(std::abs(int(heardHere.size()) - int(message.size())) < 800,
             qPrintable(u"%1 %2"_s.arg(heardHere.size()).arg(message.size())));
    QVERIFY(BestCorrelation(heardHere, message, 100) > 0.95);
    SoundDevices::install(SoundDevices());

    // What the caller heard: the greeting, then the beep.
    caller.stop();
    const std::vector<int16_t> heard = caller.heard();
    int greetingAt = -1, beepAt = -1;
    for (size_t at = 0; at + 800 < heard.size(); at += 400) {
        const std::vector<int16_t> piece(heard.begin() + at, heard.begin() + at + 800);
        if (greetingAt < 0 && BestCorrelation(piece, ToneSamples(600, 200), 20) > 0.9)
            greetingAt = int(at);
        if (beepAt < 0 && BestCorrelation(piece, ToneSamples(1000, 200), 20) > 0.9)
            beepAt = int(at);
    }
    QVERIFY2(greetingAt >= 0 && beepAt > greetingAt,
             qPrintable(u"%1 %2"_s.arg(greetingAt).arg(beepAt)));

    // A second later the line is armed again.
    QVERIFY(machine.rearmPending());
    machine.rearmTick();
    QVERIFY(!machine.rearmPending());
    QVERIFY(line.line().armed());
}

QTEST_GUILESS_MAIN(tst_answeringcall)
#include "tst_answeringcall.moc"
