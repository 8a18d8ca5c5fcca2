// SPDX-License-Identifier: GPL-3.0-or-later
// The music player on real sound files decoded by GStreamer, played into a sink that keeps real
// time without a sound card: the list's order and lengths, the wrapping hour, play, pause twice,
// stop, the move to the next row and from the last to the first, clearing while playing, errors.
#include "media/PlayerPage.h"
#include "support/ScriptedPrompter.h"

#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {

// A PCM WAV file of silence: `rate` samples a second of `bits` (8 or 16) mono.
void WriteWave(const QString& path, int rate, int bits, double seconds)
{
    const quint32 bytesPerSample = quint32(bits / 8);
    const quint32 data = quint32(rate * seconds) * bytesPerSample;
    QByteArray wave;
    const auto u32 = [&wave](quint32 v) {
        v = qToLittleEndian(v);
        wave.append(reinterpret_cast<const char*>(&v), 4);
    };
    const auto u16 = [&wave](quint16 v) {
        v = qToLittleEndian(v);
        wave.append(reinterpret_cast<const char*>(&v), 2);
    };
    wave += "RIFF";
    u32(36 + data);
    wave += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(rate));
    u32(quint32(rate) * bytesPerSample);
    u16(quint16(bytesPerSample));
    u16(quint16(bits));
    wave += "data";
    u32(data);
    wave += QByteArray(int(data), bits == 8 ? char(0x80) : char(0));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(wave);
}

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lengths_data();
    void lengths();
    void listIsInPathOrderWithLengths();
    void playsToTheEndAndGoesOnToTheNext();
    void pauseTwiceResumesWithTheTimerStopped();
    void stopAndClear();
    void errorsAreShown();
    void aLengthTheHeadDoesNotTellIsLearntWhilePlaying();
    void theBarSeeksWhereItIsClickedOrDropped();
    void aFileThatCannotPlayIsPassedOverWithALine();

private:
    QString wave(const QString& name, double seconds);
    // Waits until the player has played its file out, then lets the timer look.
    void playOut();

    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<PlayerPage> m_page;
};

void TestPlayer::initTestCase()
{
    // Real time without a sound card.
    SoundDevices devices;
    devices.sink = u"fakesink sync=true"_s;
    SoundDevices::install(devices);
}

void TestPlayer::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<PlayerPage>();
}

void TestPlayer::cleanup()
{
    const QStringList problems = m_prompter->problems();
    m_page.reset();
    m_prompter.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

QString TestPlayer::wave(const QString& name, double seconds)
{
    const QString path = m_dir.filePath(name);
    WriteWave(path, 8000, 16, seconds);
    return path;
}

void TestPlayer::playOut()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_page->player().atEnd(), 5000);
    m_page->tick();
}

void TestPlayer::lengths_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << qint64(0) << u"00:00"_s;
    QTest::newRow("seconds") << qint64(9999) << u"00:09"_s;
    QTest::newRow("minutes") << qint64(754000) << u"12:34"_s;
    QTest::newRow("hour wraps") << qint64((65 * 60 + 10) * 1000) << u"05:10"_s;
    QTest::newRow("negative") << qint64(-5) << u"00:00"_s;
}

void TestPlayer::lengths()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, shown);
    QCOMPARE(MinutesSeconds(milliseconds), shown);
}

void TestPlayer::listIsInPathOrderWithLengths()
{
    const QString b = wave(u"b.wav"_s, 1.5);
    const QString a = wave(u"a.wav"_s, 2.0);
    // 65 minutes 10 seconds, kept small: 1000 bytes a second.
    const QString longOne = m_dir.filePath(u"c-long.wav"_s);
    WriteWave(longOne, 1000, 8, 65 * 60 + 10);
    m_prompter->chooseFiles({b, a, longOne});
    m_page->addFiles();
    QTreeWidget* list = m_page->playlist();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(0)->text(0), a);
    QCOMPARE(list->topLevelItem(0)->text(1), u"00:02"_s);
    QCOMPARE(list->topLevelItem(1)->text(0), b);
    QCOMPARE(list->topLevelItem(1)->text(1), u"00:01"_s);
    QCOMPARE(list->topLevelItem(2)->text(1), u"05:10"_s);
    // The dialog's first file is opened, not playing.
    QCOMPARE(m_page->player().fileName(), b);
    QVERIFY(!m_page->player().isPlaying());
    m_page->refreshStatus();
    QCOMPARE(m_page->statusBar()->panel(1), u"3"_s);
}

void TestPlayer::playsToTheEndAndGoesOnToTheNext()
{
    const QString first = wave(u"1.wav"_s, 0.4);
    const QString second = wave(u"2.wav"_s, 0.4);
    m_page->addFiles({first, second});
    QTreeWidget* list = m_page->playlist();
    list->setCurrentItem(list->topLevelItem(0));
    m_page->openRow(list->topLevelItem(0));
    m_page->play();
    QVERIFY(m_page->timer().isActive());
    QCOMPARE(m_page->listGroup()->title(), first + u" (00:00)"_s);
    QCOMPARE(m_page->positionBar()->maximum(), 400);
    playOut();
    QCOMPARE(m_page->player().fileName(), second);
    QVERIFY(m_page->player().isPlaying());
    QCOMPARE(list->currentItem(), list->topLevelItem(1));
    // The end of the last row starts the first.
    playOut();
    QCOMPARE(m_page->player().fileName(), first);
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QCOMPARE(m_page->infoGroup()->title().left(1), u"("_s);
}

void TestPlayer::pauseTwiceResumesWithTheTimerStopped()
{
    const QString path = wave(u"song.wav"_s, 3);
    m_page->addFiles({path});
    m_page->play();
    QTest::qWait(300);
    m_page->pause();
    QVERIFY(!m_page->timer().isActive());
    QVERIFY(m_page->player().isPaused());
    const qint64 paused = m_page->player().position();
    QTest::qWait(300);
    QVERIFY(qAbs(m_page->player().position() - paused) < 50);
    // The second Pause resumes, but the timer (and so the position shown) waits for Play.
    m_page->pause();
    QVERIFY(m_page->player().isPlaying());
    QVERIFY(!m_page->timer().isActive());
    QTest::qWait(300);
    QVERIFY(m_page->player().position() > paused + 150);
    m_page->play();
    QVERIFY(m_page->timer().isActive());
}

void TestPlayer::stopAndClear()
{
    const QString path = wave(u"song.wav"_s, 0.6);
    m_page->addFiles({path});
    m_page->play();
    // Clearing the list does not stop what plays; at its end no next file starts.
    m_page->clearList();
    QVERIFY(m_page->player().isPlaying());
    playOut();
    QVERIFY(!m_page->timer().isActive());
    QCOMPARE(m_page->player().fileName(), path);
    m_page->play();
    m_page->stop();
    QVERIFY(!m_page->timer().isActive());
    QVERIFY(!m_page->player().isPlaying());
    QCOMPARE(m_page->listGroup()->title(), QString());
}

void TestPlayer::errorsAreShown()
{
    // Play with nothing open.
    m_prompter->pressButton(PromptButton::Ok);
    m_page->play();
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
    // A file that is not sound: listed, its open refused in a box.
    const QString notSound = m_dir.filePath(u"notes.mp3"_s);
    {
        QFile file(notSound);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not sound at all\n");
    }
    m_prompter->pressButton(PromptButton::Ok);
    m_page->addFiles({notSound});
    QCOMPARE(m_page->playlist()->topLevelItemCount(), 1);
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
    QVERIFY(!m_page->player().isOpen());
}

void TestPlayer::aLengthTheHeadDoesNotTellIsLearntWhilePlaying()
{
    // A variable-rate MP3 without the header that states its length, as many encoders write.
    const QString mp3 = m_dir.filePath(u"vbr.mp3"_s);
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start(u"gst-launch-1.0"_s,
                  {u"-q"_s, u"audiotestsrc"_s, u"num-buffers=130"_s, u"wave=white-noise"_s, u"!"_s,
                   u"audioconvert"_s, u"!"_s, u"lamemp3enc"_s, u"target=quality"_s, u"quality=0"_s,
                   u"!"_s, u"filesink"_s, u"location="_s + mp3});
    QVERIFY(encoder.waitForFinished(30000));
    QVERIFY2(encoder.exitCode() == 0, encoder.readAll().constData());
    {
        QFile file(mp3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("Xing"));
    }
    m_page->addFiles({mp3});
    m_page->play();
    // 130 buffers of 1024 samples at 44.1 kHz: about three seconds.
    QTRY_VERIFY_WITH_TIMEOUT((m_page->tick(), m_page->player().length() > 2500), 4000);
    QVERIFY2(m_page->player().length() < 3500,
             qPrintable(QString::number(m_page->player().length())));
    QCOMPARE(m_page->positionBar()->maximum(), int(m_page->player().length()));
    QVERIFY(m_page->listGroup()->title().endsWith(u" (00:03)"_s) ||
            m_page->listGroup()->title().endsWith(u" (00:02)"_s));
    QCOMPARE(m_page->playlist()->topLevelItem(0)->text(1),
             MinutesSeconds(m_page->player().length()));
    // Known, it can be sought.
    QString error;
    QVERIFY2(m_page->player().seek(2000, &error), qPrintable(error));
}

void TestPlayer::theBarSeeksWhereItIsClickedOrDropped()
{
    const QString path = wave(u"long.wav"_s, 20);
    m_page->addFiles({path});
    m_page->play();
    QScrollBar* bar = m_page->positionBar();
    m_page->resize(600, 400);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // A click three quarters along the groove, away from the handle, seeks there.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    QTRY_VERIFY2(m_page->player().position() > 12000,
                 qPrintable(QString::number(m_page->player().position())));
    QVERIFY(m_page->player().position() < 18000);
    // A handle held by the user stays where the user has it, through the timer's ticks, and
    // the player goes there when it is let go.
    bar->setSliderDown(true);
    bar->setSliderPosition(5000);
    m_page->tick();
    QCOMPARE(bar->sliderPosition(), 5000);
    bar->setSliderDown(false);
    QTRY_VERIFY2(qAbs(m_page->player().position() - 5000) < 1000,
                 qPrintable(QString::number(m_page->player().position())));
}

void TestPlayer::aFileThatCannotPlayIsPassedOverWithALine()
{
    const QString first = wave(u"a.wav"_s, 0.4);
    const QString broken = m_dir.filePath(u"b-broken.mp3"_s);
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not sound at all, only words\n");
    }
    const QString third = wave(u"c.wav"_s, 0.4);
    m_page->addFiles({first, broken, third});
    QTreeWidget* list = m_page->playlist();
    list->setCurrentItem(list->topLevelItem(0));
    m_page->play();
    // No box: the player goes on to the file after, and says in one line what it passed over.
    playOut();
    QCOMPARE(m_page->player().fileName(), third);
    QVERIFY(m_page->player().isPlaying());
    QCOMPARE(list->currentItem(), list->topLevelItem(2));
    QVERIFY(m_page->listGroup()->title().startsWith(third));
    const QString line = m_page->statusBar()->panel(2);
    QVERIFY2(line.startsWith(u"Не удалось воспроизвести «b-broken.mp3»"_s), qPrintable(line));
    QVERIFY(m_prompter->asked().isEmpty());

    // A list where nothing plays any more stops, without going round for ever.
    QVERIFY(QFile::remove(first));
    QVERIFY(QFile::remove(third));
    playOut();
    QVERIFY(!m_page->timer().isActive());
    QCOMPARE(m_page->listGroup()->title(), QString());
    QVERIFY(m_prompter->asked().isEmpty());
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
