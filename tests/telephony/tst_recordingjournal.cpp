// SPDX-License-Identifier: GPL-3.0-or-later
// A recording on disk as it is made: a whole WAV when finished, lengths up to date block by
// block when the program is gone before, and a remnant made whole again, a torn sample dropped.
#include "telephony/engine/RecordingJournal.h"
#include "telephony/engine/WaveFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::vector<int16_t> Ramp(size_t count)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t((i * 37) % 20000 - 10000);
    return samples;
}

uint32_t U32At(const QByteArray& bytes, int at)
{
    return uint32_t(uchar(bytes[at])) | uint32_t(uchar(bytes[at + 1])) << 8 |
           uint32_t(uchar(bytes[at + 2])) << 16 | uint32_t(uchar(bytes[at + 3])) << 24;
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRecordingJournal : public QObject {
    Q_OBJECT

private slots:
    void finishedItIsTheWholeRecording();
    void beforeTheEndTheHeaderCountsTheBlocksOnDisk();
    void aRemnantIsMadeWhole_data();
    void aRemnantIsMadeWhole();
    void whatIsNoJournalIsLeftAsItWas();
    void theDiskIsWaitedForOnTheJournalsOwnThread_data();
    void theDiskIsWaitedForOnTheJournalsOwnThread();
};

void TestRecordingJournal::finishedItIsTheWholeRecording()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Call.wav.part"_s);
    const std::vector<int16_t> said = Ramp(8000 * 3 + 123);
    RecordingJournal journal;
    QString error;
    QVERIFY2(journal.open(path, &error), qPrintable(error));
    // In the sound thread's portions of 10 ms.
    for (size_t at = 0; at < said.size(); at += 80)
        journal.append(said.data() + at, std::min<size_t>(80, said.size() - at));
    journal.finish();
    // Read by libsndfile, as any program reads it.
    std::vector<int16_t> read;
    QVERIFY(ReadLineWave(path, &read, &error));
    QCOMPARE(read, said);
    QCOMPARE(WaveSeconds(path), double(said.size()) / 8000);
}

void TestRecordingJournal::beforeTheEndTheHeaderCountsTheBlocksOnDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Call.wav.part"_s);
    const std::vector<int16_t> said = Ramp(8000 * 2 + 4000);
    auto journal = std::make_unique<RecordingJournal>();
    QString error;
    QVERIFY(journal->open(path, &error));
    journal->append(said.data(), said.size());
    // Two whole seconds have gone to the disk; the half second still waits in memory.
    QTRY_COMPARE(QFileInfo(path).size(), RecordingJournal::kHeaderBytes + 2 * 8000 * 2);
    const QByteArray bytes = Read(path);
    QCOMPARE(U32At(bytes, 40), uint32_t(2 * 8000 * 2));
    QCOMPARE(U32At(bytes, 4), uint32_t(36 + 2 * 8000 * 2));
    std::vector<int16_t> read;
    QVERIFY(ReadLineWave(path, &read, &error));
    QCOMPARE(read.size(), size_t(2 * 8000));
    journal->discard();
    QVERIFY(!QFile::exists(path));
}

void TestRecordingJournal::aRemnantIsMadeWhole_data()
{
    QTest::addColumn<int>("lengthInHeader"); // the data length the header says
    QTest::addColumn<int>("extraBytes");     // a torn write's bytes after whole samples
    QTest::newRow("header behind the data") << 8000 << 0;
    QTest::newRow("torn in the middle of a sample") << 16000 << 1;
    QTest::newRow("header never written past zero") << 0 << 3;
}

void TestRecordingJournal::aRemnantIsMadeWhole()
{
    QFETCH(int, lengthInHeader);
    QFETCH(int, extraBytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Call.wav.part"_s);
    const std::vector<int16_t> said = Ramp(8000 * 2);
    {
        RecordingJournal journal;
        QString error;
        QVERIFY(journal.open(path, &error));
        journal.append(said.data(), said.size());
        journal.finish();
    }
    // What a kill leaves: a header behind the blocks, and part of a write.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(40));
    const uchar length[4] = {uchar(lengthInHeader), uchar(lengthInHeader >> 8),
                             uchar(lengthInHeader >> 16), uchar(lengthInHeader >> 24)};
    file.write(reinterpret_cast<const char*>(length), 4);
    QVERIFY(file.seek(file.size()));
    file.write(QByteArray(extraBytes, '\x7f'));
    file.close();

    QString error;
    const qint64 samples = RecordingJournal::Recover(path, &error);
    QCOMPARE(samples, qint64(said.size() + extraBytes / 2));
    std::vector<int16_t> read;
    QVERIFY2(ReadLineWave(path, &read, &error), qPrintable(error));
    QCOMPARE(read.size(), size_t(samples));
    QVERIFY(std::equal(said.begin(), said.end(), read.begin()));
    QCOMPARE(QFileInfo(path).size(), RecordingJournal::kHeaderBytes + samples * 2);
}

void TestRecordingJournal::whatIsNoJournalIsLeftAsItWas()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Call.wav.part"_s);
    const QByteArray junk("not a recording at all, just some bytes of something else");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(junk);
    file.close();
    QString error;
    QCOMPARE(RecordingJournal::Recover(path, &error), qint64(-1));
    QVERIFY(!error.isEmpty());
    QCOMPARE(Read(path), junk);
}

namespace {

// A disk that takes its time to sync: it waits until the test lets it go.
struct SlowDisk {
    static inline QSemaphore letGo{0};
    static inline std::atomic_int syncs{0};
    static inline std::atomic<std::thread::id> thread;
    static void sync(int fd)
    {
        thread = std::this_thread::get_id();
        letGo.tryAcquire(1, 10000);
        ::fdatasync(fd);
        ++syncs;
    }
};

} // namespace

void TestRecordingJournal::theDiskIsWaitedForOnTheJournalsOwnThread_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("finished") << true;
    QTest::newRow("discarded") << false;
}

void TestRecordingJournal::theDiskIsWaitedForOnTheJournalsOwnThread()
{
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Call.wav.part"_s);
    const std::vector<int16_t> said = Ramp(8000 * 2 + 500);
    SlowDisk::syncs = 0;
    SlowDisk::thread = std::thread::id();
    RecordingJournal::setDiskSync(&SlowDisk::sync);
    {
        RecordingJournal journal;
        QString error;
        QVERIFY(journal.open(path, &error));
        journal.append(said.data(), said.size());
        QElapsedTimer took;
        took.start();
        if (kept)
            journal.finish();
        else
            journal.discard();
        // The caller (the window's thread, saving a message) is back long before the disk.
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(SlowDisk::syncs.load(), 0);
        if (kept) {
            // And the whole recording is in the file already.
            std::vector<int16_t> read;
            QVERIFY(ReadLineWave(path, &read, &error));
            QCOMPARE(read, said);
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }
    if (kept) {
        SlowDisk::letGo.release();
        QTRY_COMPARE(SlowDisk::syncs.load(), 1);
        QVERIFY(SlowDisk::thread.load() != std::this_thread::get_id());
    } else {
        QTest::qWait(100);
        QCOMPARE(SlowDisk::syncs.load(), 0); // a file that goes is not synced
    }
    RecordingJournal::setDiskSync(nullptr);
}

QTEST_MAIN(TestRecordingJournal)
#include "tst_recordingjournal.moc"
