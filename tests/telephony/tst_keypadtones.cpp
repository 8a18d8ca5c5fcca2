// SPDX-License-Identifier: GPL-3.0-or-later
// Keypad tones of a call: one key per press whether the peer signals it, leaves it in the sound,
// or both; found in noise and with twist; never found in speech and music.
#include "support/SipPeers.h"
#include "telephony/engine/KeypadTones.h"
#include "telephony/engine/WaveFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the line does with a call's sound: fed in 20 ms blocks, as its timer does.
QString Detect(KeypadTones& tones, const std::vector<int16_t>& sound)
{
    QString keys;
    for (size_t at = 0; at < sound.size(); at += 160) {
        tones.feed(sound.data() + at, std::min<size_t>(160, sound.size() - at));
        keys += tones.take();
    }
    return keys;
}

std::vector<int16_t> Silence(int ms)
{
    return std::vector<int16_t>(size_t(ms) * 8);
}

void Append(std::vector<int16_t>& to, const std::vector<int16_t>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Adds white noise `snrDb` below the power of the tones in `sound`.
void AddNoise(std::vector<int16_t>& sound, double tonePower, double snrDb, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, std::sqrt(tonePower / std::pow(10, snrDb / 10)));
    for (int16_t& sample : sound)
        sample = static_cast<int16_t>(std::clamp(sample + noise(random), -32768.0, 32767.0));
}

} // namespace

class tst_keypadtones : public QObject {
    Q_OBJECT

private slots:
    void eachPressIsDeliveredOnce_data();
    void eachPressIsDeliveredOnce();
    void allKeysInNoiseAndTwist_data();
    void allKeysInNoiseAndTwist();
    void speechAndMusicGiveNoKey();
};

void tst_keypadtones::eachPressIsDeliveredOnce_data()
{
    // A script: "t5" a tone of key 5 in the sound (80 ms and 120 ms of silence), "h5" the same
    // tone with one 20 ms packet of it lost on the way (a hole of silence in its middle), "q5" a
    // short quick press (40 ms and 50 ms of silence), "e5" a telephone event
    // of key 5 at that point, "s300" 300 ms of silence.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("event alone") << u"e5 s500"_s << u"5"_s;
    QTest::newRow("tone alone") << u"t5 s500"_s << u"5"_s;
    QTest::newRow("event, then its tone") << u"e5 t5 s500"_s << u"5"_s;
    QTest::newRow("tone, then its event") << u"t5 e5 s500"_s << u"5"_s;
    QTest::newRow("same key twice a second apart, both ways")
        << u"e7 t7 s1000 t7 e7 s500"_s << u"77"_s;
    QTest::newRow("other keys keep their order") << u"t1 e2 t2 s500"_s << u"12"_s;
    QTest::newRow("quick tones of one key") << u"t3 t3 t3 s500"_s << u"333"_s;
    QTest::newRow("a packet lost in a tone") << u"h5 s500"_s << u"5"_s;
    QTest::newRow("a packet lost in each of two presses") << u"h4 h4 t4 s500"_s << u"444"_s;
    QTest::newRow("quick short presses of one key") << u"q8 q8 q8 s500"_s << u"888"_s;
}

void tst_keypadtones::eachPressIsDeliveredOnce()
{
    QFETCH(QString, script);
    QFETCH(QString, delivered);
    KeypadTones tones;
    QString keys;
    for (const QString& step : script.split(u' ')) {
        const char key = step.at(1).toLatin1();
        if (step.startsWith(u'e')) {
            tones.telephoneEvent(key);
            keys += tones.take();
        } else if (step.startsWith(u't')) {
            std::vector<int16_t> press = KeySamples(key, 80);
            Append(press, Silence(120));
            keys += Detect(tones, press);
        } else if (step.startsWith(u'h')) {
            std::vector<int16_t> press = KeySamples(key, 80);
            std::fill(press.begin() + 30 * 8, press.begin() + 50 * 8, int16_t(0));
            Append(press, Silence(120));
            keys += Detect(tones, press);
        } else if (step.startsWith(u'q')) {
            std::vector<int16_t> press = KeySamples(key, 40);
            Append(press, Silence(50));
            keys += Detect(tones, press);
        } else {
            keys += Detect(tones, Silence(step.mid(1).toInt()));
        }
    }
    QCOMPARE(keys, delivered);
}

void tst_keypadtones::allKeysInNoiseAndTwist_data()
{
    QTest::addColumn<double>("lowAmplitude");
    QTest::addColumn<double>("highAmplitude");
    // 6 dB between the tones of a key, either tone the stronger.
    QTest::newRow("high tone 6 dB weaker") << 6000.0 << 3000.0;
    QTest::newRow("low tone 6 dB weaker") << 3000.0 << 6000.0;
}

void tst_keypadtones::allKeysInNoiseAndTwist()
{
    QFETCH(double, lowAmplitude);
    QFETCH(double, highAmplitude);
    const QString keys = QStringLiteral("123A456B789C*0#D");
    for (unsigned seed = 1; seed <= 5; ++seed) {
        std::vector<int16_t> sound = Silence(200);
        for (const QChar key : keys) {
            Append(sound, KeySamples(key.toLatin1(), 40, lowAmplitude, highAmplitude));
            Append(sound, Silence(40));
        }
        Append(sound, Silence(500));
        const double tonePower = (lowAmplitude * lowAmplitude + highAmplitude * highAmplitude) / 2;
        AddNoise(sound, tonePower, 15, seed);
        KeypadTones tones;
        QCOMPARE(Detect(tones, sound), keys);
    }
}

void tst_keypadtones::speechAndMusicGiveNoKey()
{
    QTemporaryDir dir;
    // Sentences in both languages, spoken by several voices at several speeds.
    const QStringList sentences = {
        QStringLiteral("Здравствуйте! Вы позвонили по номеру восемь девятьсот шестнадцать. "
                       "Оставьте, пожалуйста, сообщение после сигнала, и мы вам перезвоним."),
        QStringLiteral("Завтра в девять часов утра совещание в переговорной на третьем этаже, "
                       "не забудьте взять отчёт за прошлый квартал и список вопросов."),
        QStringLiteral("Hello, this is Anna calling about the delivery on Tuesday. Please call "
                       "me back at five five five, one two three four, any time after six."),
        QStringLiteral("The quick brown fox jumps over the lazy dog while the weather stays "
                       "cold and windy over the northern hills for the whole of next week."),
    };
    const QStringList voices = {u"ru"_s, u"ru+f3"_s, u"ru+m3"_s,
                                u"en"_s, u"en+f4"_s, u"en-us+m7"_s};
    std::vector<int16_t> speech;
    int n = 0;
    while (speech.size() < size_t(8000) * 600) {
        const QString wave = dir.filePath(QStringLiteral("s%1.wav").arg(n));
        const QString voice = voices.at(n % voices.size());
        const QString speed = QString::number(110 + 30 * (n % 5));
        const QString text = sentences.at((n / 2) % sentences.size());
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"),
                     {u"-v"_s, voice, u"-s"_s, speed, u"-w"_s, wave, text});
        QVERIFY2(espeak.waitForFinished(30000) && espeak.exitCode() == 0,
                 qPrintable(QString::fromUtf8(espeak.readAllStandardError())));
        std::vector<int16_t> said;
        QString error;
        QVERIFY2(ReadLineWave(wave, &said, &error), qPrintable(error));
        Append(speech, said);
        ++n;
    }
    // Music under it: a melody with a bass line, notes rich in overtones.
    const double melody[] = {440,    523.25, 659.25,  587.33, 523.25, 493.88, 440,     392,
                             349.23, 698.46, 1174.66, 880,    783.99, 1046.5, 1318.51, 1209.0};
    std::vector<int16_t> music(speech.size());
    const size_t noteLength = 8000 / 4;
    for (size_t i = 0; i < music.size(); ++i) {
        const size_t note = i / noteLength;
        const double f = melody[note % std::size(melody)];
        const double bass = melody[(note / 4) % 8] / 4;
        const double t = double(i % noteLength) / 8000;
        const double decay = std::exp(-3 * t);
        double v = 0;
        for (int harmonic = 1; harmonic <= 4; ++harmonic)
            v += std::sin(2 * std::numbers::pi * f * harmonic * t) / harmonic;
        v += 0.8 * std::sin(2 * std::numbers::pi * bass * t);
        music[i] = static_cast<int16_t>(2500 * decay * v);
    }
    std::vector<int16_t> mixed(speech.size());
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<int16_t>(std::clamp(int(speech[i]) + music[i], -32768, 32767));

    for (const std::vector<int16_t>* sound : {&speech, &music, &mixed}) {
        KeypadTones tones;
        QCOMPARE(Detect(tones, *sound), QString());
    }
}

QTEST_GUILESS_MAIN(tst_keypadtones)
#include "tst_keypadtones.moc"
