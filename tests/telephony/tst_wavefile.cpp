// SPDX-License-Identifier: GPL-3.0-or-later
// Waves as the line reads them before playing them: any file the user put among the greetings,
// however its header lies, is read no further than its sound and no longer than the line plays,
// or refused with a reason.
#include "telephony/engine/WaveFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray U32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

QByteArray U16(quint16 value)
{
    return U32(value).left(2);
}

// A RIFF WAVE file with one format chunk and one data chunk; `dataLength` is what the header
// says of the data (its true length unless given).
QByteArray Wav(quint16 tag, quint16 channels, quint32 rate, quint16 bits, const QByteArray& data,
               qint64 dataLength = -1)
{
    const quint16 align = quint16(channels * bits / 8);
    const QByteArray format =
        U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
    const quint32 length = dataLength < 0 ? quint32(data.size()) : quint32(dataLength);
    const QByteArray body =
        "WAVEfmt "_ba + U32(quint32(format.size())) + format + "data"_ba + U32(length) + data;
    return "RIFF"_ba + U32(quint32(body.size() + (length - data.size()))) + body;
}

QByteArray Pcm16(int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += U16(quint16(int16_t((i * 37) % 2000 - 1000)));
    return data;
}

QByteArray Floats(std::initializer_list<float> values)
{
    QByteArray data;
    for (float value : values)
        data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return data;
}

// 600 samples of FLAC at 16 kHz whose header counts `count` of them (36 bits; 0 is "not known"):
// libsndfile gives the file's length as that count, or as the largest length there is when it is
// not known, and a reader that made room for that many went down.
QByteArray FlacCounting(quint64 count)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tone.flac"_s);
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!sound)
        return {};
    std::vector<short> samples(600);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(8000 * std::sin(i * 0.3));
    sf_writef_short(sound, samples.data(), sf_count_t(samples.size()));
    sf_close(sound);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // STREAMINFO follows "fLaC" and its block header; the sample count is the low 36 bits of
    // its eight bytes at 18.
    bytes[21] = char((uchar(bytes[21]) & 0xf0) | ((count >> 32) & 0x0f));
    for (int i = 22; i < 26; ++i)
        bytes[i] = char(count >> (8 * (25 - i)));
    return bytes;
}

} // namespace

class TestWaveFile : public QObject {
    Q_OBJECT

private slots:
    void aWaveIsReadNoFurtherThanItsSound_data();
    void aWaveIsReadNoFurtherThanItsSound();
};

void TestWaveFile::aWaveIsReadNoFurtherThanItsSound_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("samples");         // at the line's 8000 Hz; -1: refused
    QTest::addColumn<QList<qint16>>("first"); // the first of them, when it matters
    QTest::addColumn<QString>("reason");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("FLAC header not knowing its length")
        << FlacCounting(0) << 300 << QList<qint16>() << QString();
    QTest::newRow("FLAC header counting 2^36 samples")
        << FlacCounting((quint64(1) << 36) - 1) << 300 << QList<qint16>() << QString();
    QTest::newRow("data chunk saying nearly 4 GB") << Wav(1, 1, 8000, 16, Pcm16(64), 0xfffffff0)
                                                   << 64 << QList<qint16>{-1000, -963} << QString();
    QTest::newRow("float samples that are no numbers")
        << Wav(3, 1, 8000, 32, Floats({nan, inf, -inf, 0.5f, 3.0f})) << 5
        << QList<qint16>{0, 0, 0, 16384, 32767} << QString();
    QTest::newRow("longer than the line plays")
        << Wav(1, 1, 1000, 8, QByteArray(kLongestLineWaveSeconds * 1000 + 1, '\x80')) << -1
        << QList<qint16>() << u"длиннее 20 минут"_s;
    QTest::newRow("ten samples a second")
        << Wav(1, 1, 10, 16, Pcm16(100)) << -1 << QList<qint16>() << u"частота 10 Гц"_s;
    QTest::newRow("a header and nothing else")
        << Wav(1, 1, 8000, 16, {}).left(30) << -1 << QList<qint16>() << u"не звуковой файл"_s;
}

void TestWaveFile::aWaveIsReadNoFurtherThanItsSound()
{
    QFETCH(QByteArray, file);
    QFETCH(int, samples);
    QFETCH(QList<qint16>, first);
    QFETCH(QString, reason);
    QVERIFY(!file.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"greeting.wav"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    std::vector<int16_t> read;
    QString error;
    const bool ok = ReadLineWave(path, &read, &error);
    if (samples < 0) {
        QVERIFY(!ok);
        QVERIFY2(error.contains(reason), qPrintable(error));
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(read.size(), size_t(samples));
    QCOMPARE(QList<qint16>(read.begin(), read.begin() + first.size()), first);
}

QTEST_MAIN(TestWaveFile)
#include "tst_wavefile.moc"
