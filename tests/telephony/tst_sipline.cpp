// SPDX-License-Identifier: GPL-3.0-or-later
// The SIP line against a real peer (baresip) on 127.0.0.1: calls in and out, caller ID, keypad
// tones both ways they come, waves played and recordings made.
#include "support/SavedRecording.h"
#include "support/SipPeers.h"
#include "telephony/engine/SipLine.h"
#include "telephony/engine/WaveFile.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sndfile.h>

#include <cmath>

#include <memory>
#include <tuple>

namespace {

// A tone rising from 300 Hz, `sweep` Hz faster every half second: alike to itself only when
// aligned.
std::vector<int16_t> Chirp(int seconds, double sweep)
{
    std::vector<int16_t> chirp(size_t(seconds) * 8000);
    for (size_t i = 0; i < chirp.size(); ++i) {
        const double t = double(i) / 8000;
        // The frequency is the slope of the phase, 300 + 2 * sweep * t Hz. Chirp(1, 1200) and
        // Chirp(8, 150) both climb from 300 to 2700 Hz, below the 4000 Hz that 8000 samples a
        // second can carry.
        chirp[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * (300 * t + sweep * t * t)));
    }
    return chirp;
}

} // namespace

// Each test gets a fresh line, opened on free ports by init(), and a peer that isn't started yet.
// Most tests go through callTheLine(), which starts the peer and returns with the call up; then
// they play, record or press keys, and judge the result by the line's signals, by the saved
// recording or by what the peer heard. Real time passes in all this, so results are waited for
// with a time limit.
class tst_sipline : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void incomingCallIsAnsweredWithCallerId();
    void keysArriveOncePerPressEitherWay_data();
    void keysArriveOncePerPressEitherWay();
    void waveIsWhatTheCallerHears();
    void recordingHoldsTheCallersSoundUpToTheLimit();
    void recordingStopsWhenTheCallerFallsSilentOrHangsUp_data();
    void recordingStopsWhenTheCallerFallsSilentOrHangsUp();
    void aKeyStopsTheWaveAndIsDelivered();
    void aBlockedProgramLosesNoSound_data();
    void aBlockedProgramLosesNoSound();
    void hangUpEndsTheCall();
    void dialsOutWithAModemCommand();
    void aPortInUseIsSaid();

private:
    // Starts the peer and has it call the line, armed to answer after `rings` rings.
    void callTheLine(const BaresipPeer::Options& options, int rings = 1);
    // Hangs up and finds `wave` in what the peer heard of the call.
    void hangUpAndFindInWhatThePeerHeard(const std::vector<int16_t>& wave);

    // Declared before the line, which is given its path, so that the folder also outlives the line
    // when the members are destroyed.
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<SipLine> m_line;
    std::unique_ptr<BaresipPeer> m_peer;
    // Keys in the order the line reported them since init(); a key reported twice would stand here
    // twice.
    QString m_keys;
};

void tst_sipline::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_line = std::make_unique<SipLine>(m_work->path());
    m_peer = std::make_unique<BaresipPeer>();
    m_keys.clear();
    // Connected before the line opens, so no key of the test can be missed.
    connect(m_line.get(), &SipLine::OnTapiDTMF, this, [this](QChar key) { m_keys += key; });
    SipAccount direct;
    direct.name = kDirectIpDevice;
    direct.user = QStringLiteral("line");
    direct.localPort = FreeLocalPort();
    // The range comes as a pair, and std::tie puts its halves into the two fields at once.
    std::tie(direct.mediaPortFirst, direct.mediaPortLast) = TestMediaPortRange();
    QVERIFY2(m_line->open(direct), qPrintable(m_line->error()));
}

void tst_sipline::cleanup()
{
    // The peer goes first and the folder last, since the line was given that folder to work in and
    // the tests keep the peer's sound files there.
    m_peer.reset();
    m_line.reset();
    m_work.reset();
}

void tst_sipline::callTheLine(const BaresipPeer::Options& options, int rings)
{
    QVERIFY(m_peer->start(options));
    // The line must be armed before the peer dials, or the call would ring without being answered.
    QVERIFY(m_line->ArmAutoAnswer(rings));
    // The spy has to exist before the dial command: the connection may come while the command is
    // still being carried out.
    QSignalSpy connected(m_line.get(), &SipLine::OnTapiConnect);
    QVERIFY(m_peer->command(QStringLiteral("dial"),
                            QStringLiteral("sip:line@127.0.0.1:%1").arg(m_line->sipPort())));
    // wait() sees only signals that come after it is called, so a connection already counted is
    // accepted as well. On failure the peer's log is the message.
    QVERIFY2(connected.wait(15000) || connected.count() == 1, qPrintable(m_peer->log()));
    // The line's own signal tells of one end; this makes sure that the peer too holds the call to
    // be established before a test sends sound or keys.
    QVERIFY(m_peer->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
}

void tst_sipline::incomingCallIsAnsweredWithCallerId()
{
    QSignalSpy callerId(m_line.get(), &SipLine::OnTapiCallerID);
    QSignalSpy rang(m_line.get(), &SipLine::ringing);
    BaresipPeer::Options options;
    options.user = QStringLiteral("201");
    options.displayName = QStringLiteral("Анна Петрова");
    QElapsedTimer clock;
    // Started before the peer, so the time includes the peer's own start. That is harmless to a
    // check of the least time, but would not do for an upper limit.
    clock.start();
    callTheLine(options, 2);
    // The second ring comes one ring period after the first.
    QVERIFY(clock.elapsed() >= SipLine::kRingPeriodMs - 500);
    // Two rings yet one caller ID: the number and name are reported once per call, not with each
    // ring.
    QCOMPARE(rang.count(), 2);
    QCOMPARE(callerId.count(), 1);
    QCOMPARE(callerId.at(0).at(0).toString(), QStringLiteral("201"));
    QCOMPARE(callerId.at(0).at(1).toString(), QStringLiteral("Анна Петрова"));
    QVERIFY(!m_line->LineIdle());
}

void tst_sipline::keysArriveOncePerPressEitherWay_data()
{
    QTest::addColumn<bool>("inTheAudio");
    QTest::newRow("telephone events") << false;
    QTest::newRow("tones in the caller's sound") << true;
}

void tst_sipline::keysArriveOncePerPressEitherWay()
{
    QFETCH(bool, inTheAudio);
    const QString keys = QStringLiteral("159*#0");
    BaresipPeer::Options options;
    if (inTheAudio) {
        std::vector<int16_t> sound(8000); // a second of silence first
        for (const QChar key : keys) {
            const auto tone = KeySamples(key.toLatin1(), 80);
            sound.insert(sound.end(), tone.begin(), tone.end());
            // 960 zero samples, 120 ms at 8000 a second, part each tone from the next so that they
            // count as separate presses.
            sound.insert(sound.end(), 8 * 120, 0);
        }
        // The silence outlasts the waits below, so the source doesn't reach its end while keys are
        // being counted.
        sound.insert(sound.end(), 8000 * 30, 0);
        options.source = m_work->filePath(QStringLiteral("keys.wav"));
        QVERIFY(WriteTestWave(options.source, sound));
    }
    callTheLine(options);
    if (!inTheAudio) {
        for (const QChar key : keys) {
            m_peer->typeKeys(key);
            QTest::qWait(300);
        }
    }
    // The whole text is compared, so a doubled key fails as surely as a lost one: "1159*#0" would
    // not become equal by waiting longer.
    QTRY_COMPARE_WITH_TIMEOUT(m_keys, keys, 8000);
    QTest::qWait(1000); // no copy follows
    QCOMPARE(m_keys, keys);
}

void tst_sipline::waveIsWhatTheCallerHears()
{
    callTheLine({});
    // A second of a chirp: alike to itself only when aligned.
    const std::vector<int16_t> chirp = Chirp(1, 1200);
    const QString wave = m_work->filePath(QStringLiteral("greeting.wav"));
    QVERIFY(WriteTestWave(wave, chirp));
    QSignalSpy notes(m_line.get(), &SipLine::OnTapiWaveNotify);
    QVERIFY2(m_line->PlayOnLine(wave), qPrintable(m_line->error()));
    // A wave played to its end gives two notes, and their order is fixed: done first, then closed.
    QTRY_COMPARE_WITH_TIMEOUT(notes.count(), 2, 5000);
    QCOMPARE(notes.at(0).at(0).value<WaveNotify>(), WaveNotify::PlayDone);
    QCOMPARE(notes.at(1).at(0).value<WaveNotify>(), WaveNotify::PlayClosed);
    // Time for the last of the sound to reach the peer before the call is cut.
    QTest::qWait(500);
    hangUpAndFindInWhatThePeerHeard(chirp);
}

void tst_sipline::hangUpAndFindInWhatThePeerHeard(const std::vector<int16_t>& wave)
{
    QVERIFY(m_line->HangUp());
    // What the peer heard is read once the call is closed at its end, so that the sound is no
    // longer growing.
    QVERIFY(m_peer->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
    const std::vector<int16_t> heard = m_peer->heard();
    // Without this the unsigned subtraction below would wrap around when the peer heard less than
    // the wave.
    QVERIFY(heard.size() > wave.size());
    // The wave may start anywhere it still fits whole. With 8000 samples looked for in 20000
    // heard, shifts up to 12000 are tried.
    const double likeness = BestCorrelation(wave, heard, int(heard.size() - wave.size()));
    QVERIFY2(likeness > 0.9, qPrintable(QString::number(likeness)));
}

void tst_sipline::recordingHoldsTheCallersSoundUpToTheLimit()
{
    BaresipPeer::Options options;
    options.source = m_work->filePath(QStringLiteral("voice.wav"));
    // Thirty seconds of tone against a limit of two, so it is the limit that ends the recording
    // and not the end of the sound.
    QVERIFY(WriteTestWave(options.source, ToneSamples(440, 30000)));
    callTheLine(options);
    QSignalSpy notes(m_line.get(), &SipLine::OnTapiWaveNotify);
    QVERIFY(m_line->RecordFromLine(2));
    QTRY_COMPARE_WITH_TIMEOUT(notes.count(), 2, 6000);
    QCOMPARE(notes.at(0).at(0).value<WaveNotify>(), WaveNotify::RecordDataReady);
    QCOMPARE(notes.at(1).at(0).value<WaveNotify>(), WaveNotify::RecordClosed);
    const QString message = m_work->filePath(QStringLiteral("message.wav"));
    QCOMPARE(SaveLineRecording(*m_line, message), QString());

    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(message).constData(), SFM_READ, &info);
    QVERIFY(file);
    sf_close(file);
    QCOMPARE(info.samplerate, 8000);
    QCOMPARE(info.channels, 1);
    QCOMPARE(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Exactly the limit, 16000 samples: the recording is cut to the sample and not to the end of a
    // packet.
    QCOMPARE(info.frames, 2 * 8000);
    const std::vector<int16_t> recorded = ReadTestWave(message);
    // The middle of the message is the caller's tone (at some phase of it).
    const std::vector<int16_t> middle(recorded.begin() + 8000, recorded.begin() + 8000 + 1600);
    // A period of 440 Hz is about 18 samples, so 40 shifts cover more than two periods and some
    // shift matches whatever the phase. The 300 ms of reference, 2400 samples, leave room for the
    // 1600 compared plus the shift.
    const double likeness = BestCorrelation(middle, ToneSamples(440, 300), 40);
    QVERIFY2(likeness > 0.95, qPrintable(QString::number(likeness)));
}

void tst_sipline::recordingStopsWhenTheCallerFallsSilentOrHangsUp_data()
{
    QTest::addColumn<bool>("hangsUp");
    QTest::newRow("falls silent") << false;
    QTest::newRow("hangs up") << true;
}

void tst_sipline::recordingStopsWhenTheCallerFallsSilentOrHangsUp()
{
    QFETCH(bool, hangsUp);
    // Two seconds of speech-loud tone, then silence.
    BaresipPeer::Options options;
    options.source = m_work->filePath(QStringLiteral("short.wav"));
    std::vector<int16_t> sound = ToneSamples(440, 2000);
    // Growing the vector fills it with zeros, which gives 58 seconds of silence after the tone,
    // far more than the recording needs to stop by itself.
    sound.resize(8000 * 60);
    QVERIFY(WriteTestWave(options.source, sound));
    callTheLine(options);
    QSignalSpy notes(m_line.get(), &SipLine::OnTapiWaveNotify);
    QElapsedTimer clock;
    clock.start();
    // The limit of 30 seconds is twice the wait below, so a recording that stops in time was
    // stopped by the silence or the hang-up.
    QVERIFY(m_line->RecordFromLine(30));
    if (hangsUp) {
        QTest::qWait(1000);
        QVERIFY(m_peer->command(QStringLiteral("hangup")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(notes.count(), 2, 15000);
    // Both endings give the same two notes as the time limit does, so a program can save the
    // message in one way for all three.
    QCOMPARE(notes.at(0).at(0).value<WaveNotify>(), WaveNotify::RecordDataReady);
    QCOMPARE(notes.at(1).at(0).value<WaveNotify>(), WaveNotify::RecordClosed);
    const QString message = m_work->filePath(QStringLiteral("message.wav"));
    QCOMPARE(SaveLineRecording(*m_line, message), QString());
    const double seconds = double(ReadTestWave(message).size()) / 8000;
    if (hangsUp) {
        // The peer hangs up after about one second; the rest allows for the time the hang-up takes
        // to arrive.
        QVERIFY2(seconds < 3, qPrintable(QString::number(seconds)));
        QTRY_VERIFY_WITH_TIMEOUT(m_line->LineIdle(), 3000);
    } else {
        // The tone, then seven seconds of silence.
        QVERIFY2(seconds > 8 && seconds < 10.5, qPrintable(QString::number(seconds)));
        // Silence ends the recording but not the call.
        QVERIFY(!m_line->LineIdle());
    }
}

void tst_sipline::aKeyStopsTheWaveAndIsDelivered()
{
    callTheLine({});
    const QString wave = m_work->filePath(QStringLiteral("long.wav"));
    // Twenty seconds, so the wave is still far from its end when the key comes.
    QVERIFY(WriteTestWave(wave, ToneSamples(300, 20000)));
    QSignalSpy notes(m_line.get(), &SipLine::OnTapiWaveNotify);
    QVERIFY(m_line->PlayOnLine(wave));
    QTest::qWait(500);
    m_peer->typeKeys(QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(m_keys, QStringLiteral("2"), 5000);
    // Stopped early: closed, but not played to its end.
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.at(0).at(0).value<WaveNotify>(), WaveNotify::PlayClosed);
    // The line is free to record now.
    QVERIFY2(m_line->RecordFromLine(5), qPrintable(m_line->error()));
}

void tst_sipline::aBlockedProgramLosesNoSound_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("a message recorded") << true;
    QTest::newRow("a wave played") << false;
}

// The program's thread stands still for five seconds (a box, a slow file, a scan) in the middle
// of the call: the caller's sound is still recorded whole, a wave is still played whole, and a
// key pressed meanwhile still comes.
void tst_sipline::aBlockedProgramLosesNoSound()
{
    QFETCH(bool, recording);
    constexpr int kBlockMs = 5000;
    BaresipPeer::Options options;
    if (recording) {
        // A steady tone, with the key 5 in it while the program stands still.
        std::vector<int16_t> sound = ToneSamples(440, 3000);
        const auto key = KeySamples('5', 100);
        sound.insert(sound.end(), key.begin(), key.end());
        const auto rest = ToneSamples(440, 30000);
        sound.insert(sound.end(), rest.begin(), rest.end());
        options.source = m_work->filePath(QStringLiteral("steady.wav"));
        QVERIFY(WriteTestWave(options.source, sound));
    }
    callTheLine(options);
    // The count may already have grown while the call was set up, so the test compares it with its
    // value here and not with zero.
    const quint64 droppedBefore = m_line->droppedSamples();
    QSignalSpy notes(m_line.get(), &SipLine::OnTapiWaveNotify);
    // Eight seconds, so the wave is still playing when the block ends after about six.
    const std::vector<int16_t> chirp = Chirp(8, 150);
    const QString wave = m_work->filePath(QStringLiteral("long-greeting.wav"));
    QVERIFY(WriteTestWave(wave, chirp));
    if (recording)
        QVERIFY(m_line->RecordFromLine(10));
    else
        QVERIFY(m_line->PlayOnLine(wave));
    // qWait keeps the event loop running, so the recording or wave gets under way normally before
    // the block; the msleep after it runs no events.
    QTest::qWait(1000);
    QThread::msleep(kBlockMs); // the program's thread does nothing at all
    QTRY_COMPARE_WITH_TIMEOUT(notes.count(), 2, 15000);
    QCOMPARE(m_line->droppedSamples(), droppedBefore);
    if (recording) {
        QCOMPARE(notes.at(0).at(0).value<WaveNotify>(), WaveNotify::RecordDataReady);
        QTRY_COMPARE_WITH_TIMEOUT(m_keys, QStringLiteral("5"), 5000);
        const QString message = m_work->filePath(QStringLiteral("message.wav"));
        QCOMPARE(SaveLineRecording(*m_line, message), QString());
        const std::vector<int16_t> recorded = ReadTestWave(message);
        QCOMPARE(recorded.size(), size_t(10 * 8000));
        // No gap anywhere: every 50 ms of the message after the first half second is loud.
        for (size_t at = 4000; at + 400 <= recorded.size(); at += 400) {
            int peak = 0;
            for (size_t i = at; i < at + 400; ++i)
                peak = std::max(peak, std::abs(int(recorded[i])));
            QVERIFY2(peak > 2000, qPrintable(QStringLiteral("silent at %1 s").arg(at / 8000.0)));
        }
    } else {
        QCOMPARE(notes.at(0).at(0).value<WaveNotify>(), WaveNotify::PlayDone);
        QTest::qWait(300);
        hangUpAndFindInWhatThePeerHeard(chirp);
    }
}

void tst_sipline::hangUpEndsTheCall()
{
    callTheLine({});
    QVERIFY(m_line->HangUp());
    QTRY_VERIFY_WITH_TIMEOUT(m_line->LineIdle(), 5000);
    QVERIFY(m_peer->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
    // Hanging up also disarms the line, so a next call needs ArmAutoAnswer() again.
    QVERIFY(!m_line->armed());
}

void tst_sipline::dialsOutWithAModemCommand()
{
    BaresipPeer::Options options;
    options.user = QStringLiteral("5551234");
    options.autoAnswer = true;
    // Started before the account is filled in, because the account's address needs the peer's
    // port.
    QVERIFY(m_peer->start(options));
    // The number goes to the account's domain: here a direct account whose host is the peer.
    SipAccount account;
    account.name = QStringLiteral("Peer");
    account.localPort = FreeLocalPort();
    std::tie(account.mediaPortFirst, account.mediaPortLast) = TestMediaPortRange();
    account.registrar = QStringLiteral("127.0.0.1:%1").arg(m_peer->sipPort());
    // The line is still open on the account from init(); opening another one takes its place
    // without a close() before.
    QVERIFY2(m_line->open(account), qPrintable(m_line->error()));
    QSignalSpy connected(m_line.get(), &SipLine::OnTapiConnect);
    // The dashes and the ATDT prefix are not part of the number: the peer is known as 5551234.
    QVERIFY2(m_line->DialLine(QStringLiteral("ATDT555-12-34")), qPrintable(m_line->error()));
    QVERIFY(connected.wait(10000));
    QVERIFY(m_peer->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
    QVERIFY(m_line->HangUp());
    QTRY_VERIFY_WITH_TIMEOUT(m_line->LineIdle(), 5000);
}

void tst_sipline::aPortInUseIsSaid()
{
    QTemporaryDir work;
    SipLine second(work.path());
    SipAccount same;
    same.name = kDirectIpDevice;
    // The port the line of init() is holding right now, so the second line cannot have it.
    same.localPort = m_line->sipPort();
    QVERIFY(!second.open(same));
    QCOMPARE(second.error(),
             QStringLiteral("Порт SIP %1 занят или недоступен.").arg(same.localPort));
    QVERIFY(!second.isOpen());
    // The line that has the port goes on working, and takes it again after closing.
    callTheLine({});
    // Closed with the call still up, and the port must be free again at once for the open that
    // follows.
    m_line->close();
    QVERIFY(!m_line->isOpen());
    QVERIFY2(m_line->open(same), qPrintable(m_line->error()));
    // The first peer has been started and has made its call; the second call gets a new one, as in
    // init().
    m_peer = std::make_unique<BaresipPeer>();
    callTheLine({});
}

QTEST_GUILESS_MAIN(tst_sipline)
#include "tst_sipline.moc"
