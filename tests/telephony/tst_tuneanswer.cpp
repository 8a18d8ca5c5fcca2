// SPDX-License-Identifier: GPL-3.0-or-later
// The greeting recorder: its rows, record and stop, play, reset, and what it says when a file
// cannot be played. A test tone stands in for the microphone, a wave file for the loudspeaker.
#include "platform/audio/SoundCard.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "telephony/Tune_Answer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <sndfile.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct WaveFormat {
    int rate = 0;
    int channels = 0;
    int format = 0;
    sf_count_t frames = -1;
};

WaveFormat FormatOf(const QString& path)
{
    SF_INFO info{};
    SNDFILE* sound = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!sound)
        return {};
    sf_close(sound);
    return {info.samplerate, info.channels, info.format, info.frames};
}

} // namespace

class TuneAnswerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_waves;
    QString heardPath() const { return m_dir.filePath(u"heard.wav"_s); }

    void select(Tune_Answer& dialog, const QString& file)
    {
        const QList<QTreeWidgetItem*> rows = dialog.list()->findItems(file, Qt::MatchExactly, 1);
        QCOMPARE(rows.size(), 1);
        dialog.list()->setCurrentItem(rows.first());
    }
    QToolButton* button(Tune_Answer& dialog, const char* name)
    {
        return dialog.findChild<QToolButton*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        m_waves = m_dir.filePath(u"WAV/"_s);
        QVERIFY(QDir().mkpath(m_waves));
        SoundDevices devices;
        devices.source = u"audiotestsrc is-live=true wave=sine freq=500"_s;
        devices.sink = u"audioconvert ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc ! "
                       u"filesink location="_s +
                       heardPath();
        SoundDevices::install(devices);
    }
    void cleanupTestCase() { SoundDevices::install(SoundDevices()); }

    void listsTheSixSoundsOfTheSystem()
    {
        Tune_Answer dialog(m_waves);
        QCOMPARE(dialog.windowTitle(), u"Answer"_s);
        QStringList files;
        for (int i = 0; i < dialog.list()->topLevelItemCount(); ++i)
            files << dialog.list()->topLevelItem(i)->text(1);
        QCOMPARE(files, (QStringList{u"RecGreet.wav"_s, u"Welcome.wav"_s, u"goodbye.wav"_s,
                                     u"greeting.wav"_s, u"beep.wav"_s, u"test.wav"_s}));
        QCOMPARE(dialog.list()->topLevelItem(4)->text(0), u"Сигнал"_s);
    }

    void recordsAndPlaysBack()
    {
        ScriptedPrompter prompter;
        Tune_Answer dialog(m_waves);
        const QString path = m_waves + u"greeting.wav"_s;
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older greeting");
        old.close();

        select(dialog, u"greeting.wav"_s);
        button(dialog, "RecordButton")->click();
        QVERIFY(button(dialog, "RecordButton")->isChecked());
        QVERIFY(!button(dialog, "RecordButton")->isEnabled());
        QVERIFY(!button(dialog, "PlayButton")->isEnabled());
        QVERIFY(button(dialog, "StopButton")->isEnabled());
        // Until it is saved the file holds no sound, in the line's format.
        QCOMPARE(FormatOf(path).frames, sf_count_t(0));
        QTest::qWait(700);
        button(dialog, "StopButton")->click();
        QVERIFY(!button(dialog, "RecordButton")->isChecked());
        QVERIFY(button(dialog, "PlayButton")->isEnabled());
        QVERIFY(!button(dialog, "StopButton")->isEnabled());

        const WaveFormat format = FormatOf(path);
        QCOMPARE(format.rate, 8000);
        QCOMPARE(format.channels, 1);
        QCOMPARE(format.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QVERIFY2(format.frames > 4000, qPrintable(QString::number(format.frames)));
        const std::vector<int16_t> recorded = ReadTestWave(path);
        const std::vector<int16_t> middle(recorded.begin() + 1000, recorded.begin() + 2000);
        QVERIFY(BestCorrelation(middle, ToneSamples(500, 125), 20) > 0.95);

        QFile::remove(heardPath());
        button(dialog, "PlayButton")->click();
        QVERIFY(button(dialog, "StopButton")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(heardPath()) &&
                                     ReadTestWave(heardPath()).size() == recorded.size(),
                                 5000);
        // The end of the playback leaves the buttons to Stop.
        QVERIFY(!button(dialog, "PlayButton")->isEnabled());
        button(dialog, "StopButton")->click();
        QVERIFY(button(dialog, "PlayButton")->isEnabled());
        QVERIFY(BestCorrelation(ReadTestWave(heardPath()), recorded, 10) > 0.99);
        QVERIFY(prompter.problems().isEmpty());
        QVERIFY(prompter.asked().isEmpty());
    }

    void resetLeavesARecordingOfNoLength()
    {
        const QString path = m_waves + u"beep.wav"_s;
        QVERIFY(WriteTestWave(path, ToneSamples(1000, 400)));
        Tune_Answer dialog(m_waves);
        select(dialog, u"beep.wav"_s);
        button(dialog, "RotButton")->click();
        const WaveFormat format = FormatOf(path);
        QCOMPARE(format.rate, 8000);
        QCOMPARE(format.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QCOMPARE(format.frames, sf_count_t(0));
        for (const char* name : {"RecordButton", "PlayButton", "RotButton"})
            QVERIFY(button(dialog, name)->isEnabled());
    }

    void playingASoundNeverRecordedSaysWhy()
    {
        ScriptedPrompter prompter;
        prompter.pressButton(PromptButton::Ok);
        Tune_Answer dialog(m_waves);
        select(dialog, u"test.wav"_s);
        button(dialog, "PlayButton")->click();
        QCOMPARE(prompter.asked().size(), 1);
        QVERIFY(prompter.lastAsked().text.contains(m_waves + u"test.wav"_s));
        QCOMPARE(prompter.lastAsked().icon, PromptIcon::Error);
        QVERIFY(button(dialog, "PlayButton")->isEnabled());
        QVERIFY(!button(dialog, "StopButton")->isEnabled());
    }

    void buttonsDoNothingWithoutARow()
    {
        ScriptedPrompter prompter;
        Tune_Answer dialog(m_waves);
        const QStringList before = QDir(m_waves).entryList(QDir::Files);
        for (const char* name : {"RecordButton", "PlayButton", "RotButton"})
            button(dialog, name)->click();
        QVERIFY(!button(dialog, "RecordButton")->isChecked());
        QVERIFY(!button(dialog, "StopButton")->isEnabled());
        QCOMPARE(QDir(m_waves).entryList(QDir::Files), before);
        QVERIFY(prompter.asked().isEmpty());
    }
};

QTEST_MAIN(TuneAnswerTest)
#include "tst_tuneanswer.moc"
