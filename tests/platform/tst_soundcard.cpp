// SPDX-License-Identifier: GPL-3.0-or-later
// The sound card through GStreamer: a test tone stands in for the microphone and a wave file
// written by GStreamer for the loudspeaker.
#include "platform/audio/SoundCard.h"
#include "support/SipPeers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::Literals::StringLiterals;

class SoundCardTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString heardPath() const { return m_dir.filePath(u"heard.wav"_s); }

    void installDevices(const QString& source = u"audiotestsrc is-live=true wave=sine freq=600"_s)
    {
        SoundDevices devices;
        devices.source = source;
        devices.sink = u"audioconvert ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc ! "
                       u"filesink location="_s +
                       heardPath();
        SoundDevices::install(devices);
    }

private slots:
    void init()
    {
        QFile::remove(heardPath());
        installDevices();
    }
    void cleanupTestCase() { SoundDevices::install(SoundDevices()); }

    // Whether sound leads somewhere: a sink that throws the sound away (what the desktop's
    // automatic output falls back to with neither sound server nor card) does not count.
    void outputHeardOrNot_data()
    {
        QTest::addColumn<QString>("sink");
        QTest::addColumn<bool>("heard");
        QTest::addColumn<QString>("why");
        QTest::newRow("a file") << u"filesink location=/dev/null"_s << true << QString();
        QTest::newRow("thrown away")
            << u"fakesink"_s << false << u"не найдено ни звукового сервера, ни звуковой карты"_s;
        QTest::newRow("thrown away inside a bin")
            << u"audioconvert ! fakesink"_s << false
            << u"не найдено ни звукового сервера, ни звуковой карты"_s;
        QTest::newRow("no such element")
            << u"nosuchsink"_s << false << u"no element \"nosuchsink\""_s;
    }
    void outputHeardOrNot()
    {
        QFETCH(QString, sink);
        QFETCH(bool, heard);
        QFETCH(QString, why);
        SoundDevices devices;
        devices.sink = sink;
        SoundDevices::install(devices);
        QString said;
        QCOMPARE(SoundOutputHeard(&said), heard);
        QCOMPARE(said, why);
        int code = 0;
        QCOMPARE(SoundOutputAvailable(&code), sink != u"nosuchsink"_s);
    }

    void recordsTheInputAtTheLineFormat()
    {
        WaveRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&error), qPrintable(error));
        QVERIFY(recorder.isRecording());
        QTest::qWait(600);
        const std::vector<int16_t> samples = recorder.stop();
        QVERIFY(!recorder.isRecording());
        // A live source at 8000 samples a second, give or take the start and the drain.
        QVERIFY2(samples.size() > 3000 && samples.size() < 12000,
                 qPrintable(QString::number(samples.size())));
        const std::vector<int16_t> middle(samples.begin() + 1000, samples.begin() + 2000);
        QVERIFY(BestCorrelation(middle, ToneSamples(600, 125), 20) > 0.95);
        QVERIFY(recorder.stop().empty());
    }

    // The microphone of a call: read from another thread as it comes; what is not read in time
    // is dropped but for the latest moment, so that the caller never hears it late.
    void theMicrophoneKeepsOnlyTheLatestMoment()
    {
        SoundCapture microphone;
        QString error;
        QVERIFY2(microphone.start(&error), qPrintable(error));
        QTest::qWait(1000);
        std::vector<int16_t> read(8000);
        size_t got = 0;
        std::thread([&] { got = microphone.read(read.data(), read.size()); }).join();
        QVERIFY2(got > SoundCapture::kLongestWaiting / 2 && got <= SoundCapture::kLongestWaiting,
                 qPrintable(QString::number(got)));
        read.resize(got);
        QVERIFY(BestCorrelation(std::vector<int16_t>(read.begin(), read.begin() + 800),
                                ToneSamples(600, 100), 20) > 0.95);
        // Read again at once: what came since, a little at most.
        QVERIFY(microphone.read(read.data(), read.size()) < got);
        microphone.stop();
        QVERIFY(!microphone.isOpen());
        installDevices(u"nosuchsource"_s);
        QVERIFY(!microphone.start(&error));
        QVERIFY(error.startsWith(u"Не удалось открыть микрофон"_s));
    }

    void recordingWithoutADeviceSaysWhy()
    {
        installDevices(u"nosuchsource"_s);
        WaveRecorder recorder;
        QString error;
        QVERIFY(!recorder.start(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!recorder.isRecording());
    }

    void playsAFileToItsEnd()
    {
        // Quotes, spaces and a "!" in the name change nothing of what is played.
        const QString path = m_dir.filePath(u"it's a \"wave\" ! filesrc.wav"_s);
        const std::vector<int16_t> tone = ToneSamples(440, 500);
        QVERIFY(WriteTestWave(path, tone));
        WavePlayer player;
        QSignalSpy finished(&player, &WavePlayer::finished);
        QSignalSpy failed(&player, &WavePlayer::failed);
        QString error;
        QVERIFY2(player.play(path, &error), qPrintable(error));
        QVERIFY(finished.wait(5000));
        QCOMPARE(failed.count(), 0);
        QVERIFY(!player.isPlaying());
        const std::vector<int16_t> heard = ReadTestWave(heardPath());
        QVERIFY(std::abs(int(heard.size()) - int(tone.size())) < 200);
        QVERIFY(BestCorrelation(heard, tone, 50) > 0.95);
    }

    void stoppedPlaybackDoesNotFinish()
    {
        SoundDevices devices = SoundDevices::current();
        devices.sink = u"fakesink sync=true"_s;
        SoundDevices::install(devices);
        const QString path = m_dir.filePath(u"long.wav"_s);
        QVERIFY(WriteTestWave(path, ToneSamples(440, 5000)));
        WavePlayer player;
        QSignalSpy finished(&player, &WavePlayer::finished);
        QString error;
        QVERIFY2(player.play(path, &error), qPrintable(error));
        QVERIFY(player.isPlaying());
        QTest::qWait(200);
        player.stop();
        QVERIFY(!player.isPlaying());
        QTest::qWait(300);
        QCOMPARE(finished.count(), 0);
    }

    void soundStreamedInIsPlayedOut()
    {
        SoundStream stream;
        QString error;
        QVERIFY2(stream.start(&error), qPrintable(error));
        const std::vector<int16_t> tone = ToneSamples(440, 600);
        for (size_t at = 0; at < tone.size(); at += 160)
            stream.write(tone.data() + at, std::min<size_t>(160, tone.size() - at));
        stream.stop();
        QVERIFY(!stream.isOpen());
        const std::vector<int16_t> heard = ReadTestWave(heardPath());
        QVERIFY2(std::abs(int(heard.size()) - int(tone.size())) < 400,
                 qPrintable(QString::number(heard.size())));
        QVERIFY(BestCorrelation(heard, tone, 50) > 0.95);
        stream.write(tone.data(), 160); // closed: nothing happens
    }

    // A call's speakers close at once when the call ends: what was not played yet is dropped,
    // and nothing waits for the card to play it out.
    void soundStreamClosedAtOnceDropsWhatWaits()
    {
        SoundDevices devices = SoundDevices::current();
        devices.sink = u"fakesink sync=true"_s;
        SoundDevices::install(devices);
        SoundStream stream;
        QString error;
        QVERIFY2(stream.start(&error), qPrintable(error));
        const std::vector<int16_t> tone = ToneSamples(440, 3000);
        stream.write(tone.data(), tone.size());
        QElapsedTimer clock;
        clock.start();
        stream.close();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!stream.isOpen());
        stream.write(tone.data(), 160); // closed: nothing happens
    }

    void filesThatCannotBePlayedAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << u"missing.wav"_s << QByteArray();
        QTest::newRow("text") << u"notes.wav"_s << QByteArray("not a sound at all\n");
        QTest::newRow("empty") << u"empty.wav"_s << QByteArray("");
    }

    void filesThatCannotBePlayedAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(name);
        if (name != u"missing.wav"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        WavePlayer player;
        QString error;
        QVERIFY(!player.play(path, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY(!player.isPlaying());
    }
};

QTEST_GUILESS_MAIN(SoundCardTest)
#include "tst_soundcard.moc"
