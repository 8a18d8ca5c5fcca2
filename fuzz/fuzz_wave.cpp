// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the wave files the line plays: any bytes as a greeting, the beep or a
// message (the user may put any recording in WAV/), read the way the line reads them before it
// plays them (any sound file libsndfile knows, mixed down to one channel and brought to 8000 Hz),
// and the length the answering machine and the forwarding take from them.
// Checked: nothing crashes, the samples read are never more than the line plays of one wave, and
// a wave the line read has a length.
#include "telephony/engine/WaveFile.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Breach(const char* what)
{
    std::fprintf(stderr, "fuzz_wave: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    QuietQtMessages();
    const QString path = folder.filePath(QStringLiteral("greeting.wav"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    std::vector<int16_t> samples;
    QString error;
    const bool read = ReadLineWave(path, &samples, &error);
    if (!read && error.isEmpty())
        Breach("a wave refused without a reason");
    if (read && samples.size() > size_t(kLongestLineWaveSeconds) * 8000)
        Breach("more samples than the line plays of one wave");
    const double seconds = WaveSeconds(path);
    if (read && seconds < 0)
        Breach("a wave read for the line has no length");
    return 0;
}
