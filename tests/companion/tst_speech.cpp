// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/engine/SpeechOutput.h"

#include <QTest>

// Drives a speech engine that captures its samples instead of playing them, so speech can be
// judged by loudness and sample count. initTestCase fills the voice list once, and the tests share
// that list and one engine. The engine carries its voice and speed from one test into the next, so
// a test that needs a voice selects it first, and earlier samples are taken away before a
// measurement. Voices are chosen by their position in the list, looked up from the name.
class TestSpeech : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingSpeaksWithoutAVoice();
    void theChosenVoiceIsDescribed();
    void speedChangesHowLongTheVoiceSpeaks();
    void aPositionPastTheListLeavesNoVoice();

private:
    int positionOf(const QString& name) const;
    SpeechOutput m_speech{SpeechOutput::Sink::Capture};
    QStringList m_voices;
};

void TestSpeech::initTestCase()
{
    QVERIFY2(m_speech.SpeechEngineList(&m_voices),
             "no voice: scripts/test.sh installs espeak-ng-data");
    QVERIFY(m_voices.contains(QStringLiteral("Russian")));
}

// Gives -1 for a name that is not in the list; initTestCase has already made sure of the Russian
// one.
int TestSpeech::positionOf(const QString& name) const
{
    return int(m_voices.indexOf(name));
}

void TestSpeech::nothingSpeaksWithoutAVoice()
{
    // An engine of its own, since a voice may already be chosen in the shared m_speech.
    SpeechOutput fresh(SpeechOutput::Sink::Capture);
    VoiceAttributes attributes;
    QVERIFY(!fresh.Speak(QStringLiteral("тишина")));
    QVERIFY(!fresh.GetVoiceAttributes(&attributes));
    QVERIFY(!fresh.SetVoiceAttributes(attributes));
    QVERIFY(fresh.takeCaptured().isEmpty());
}

void TestSpeech::theChosenVoiceIsDescribed()
{
    QVERIFY(m_speech.SelectSpeechEngine(positionOf(QStringLiteral("Russian"))));
    const VoiceDescription voice = *m_speech.currentVoice();
    QCOMPARE(voice.mode, QStringLiteral("Russian"));
    QCOMPARE(voice.dialect, QStringLiteral("ru"));
    QVERIFY(voice.speaker.endsWith(QStringLiteral("ru")));
    QCOMPARE(voice.maker, QStringLiteral("eSpeak NG"));
    QVERIFY(voice.product.startsWith(QStringLiteral("eSpeak NG ")));
    VoiceAttributes attributes;
    QVERIFY(m_speech.GetVoiceAttributes(&attributes));
    QCOMPARE(attributes.maxSpeed, 150u);
    QCOMPARE(attributes.maxPitch, 200u);
}

void TestSpeech::speedChangesHowLongTheVoiceSpeaks()
{
    QVERIFY(m_speech.SelectSpeechEngine(positionOf(QStringLiteral("Russian"))));
    // What the voice says is sound, not silence.
    m_speech.takeCaptured();
    m_speech.Speak(QStringLiteral("Проверка"));
    const QList<short> said = m_speech.takeCaptured();
    // An empty capture counts as 0, because max_element would then return the end, which must not
    // be dereferenced.
    const short loudest = said.isEmpty() ? 0 : *std::max_element(said.cbegin(), said.cend());
    QVERIFY2(loudest > 1000, qPrintable(QString::number(loudest)));

    // Changes the speed alone by reading the attributes in force first. The sentence is the same
    // at each speed, so the sample count stands for its duration.
    auto samplesAt = [this](quint32 speed) {
        VoiceAttributes attributes;
        m_speech.GetVoiceAttributes(&attributes);
        attributes.speed = speed;
        m_speech.SetVoiceAttributes(attributes);
        m_speech.takeCaptured();
        m_speech.Speak(QStringLiteral("Напоминание: встреча с врачом в десять часов"));
        return m_speech.takeCaptured().size();
    };
    const qsizetype slow = samplesAt(0);
    const qsizetype normal = samplesAt(75);
    // Measured last, so that speed 150 is still in force for the comparison after the voice is
    // selected again.
    const qsizetype fast = samplesAt(150);
    QVERIFY(normal > 0);
    QVERIFY2(slow > normal && normal > fast,
             qPrintable(QStringLiteral("%1 %2 %3").arg(slow).arg(normal).arg(fast)));

    // Another voice keeps the speed in force.
    QVERIFY(m_speech.SelectSpeechEngine(positionOf(QStringLiteral("Russian"))));
    m_speech.takeCaptured();
    m_speech.Speak(QStringLiteral("Напоминание: встреча с врачом в десять часов"));
    const qsizetype again = m_speech.takeCaptured().size();
    // Allows less than two percent either way: of 100000 samples, fewer than 2000.
    QVERIFY2(qAbs(again - fast) < fast / 50, qPrintable(QString::number(again)));
}

void TestSpeech::aPositionPastTheListLeavesNoVoice()
{
    // A valid choice comes first, so the checks below show that a failed one drops the voice in
    // force.
    QVERIFY(m_speech.SelectSpeechEngine(0));
    // The size is one past the last position: of three voices, 0 to 2 can be chosen and 3 cannot.
    QVERIFY(!m_speech.SelectSpeechEngine(int(m_voices.size())));
    QVERIFY(!m_speech.currentVoice());
    QVERIFY(!m_speech.Speak(QStringLiteral("тишина")));
}

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
