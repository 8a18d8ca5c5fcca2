// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/WaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr int kLineRate = 8000;
// The rates a wave for the line may have: any a sound file is made at.
constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 192000;

struct SoundCloser {
    void operator()(SNDFILE* sound) const { sf_close(sound); }
};

// libsndfile reading from and writing to a Qt device, so that a write can go through QSaveFile.
sf_count_t deviceLength(void* device)
{
    return static_cast<QIODevice*>(device)->size();
}

sf_count_t deviceSeek(sf_count_t offset, int whence, void* data)
{
    auto* device = static_cast<QIODevice*>(data);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = device->pos();
    else if (whence == SEEK_END)
        base = device->size();
    if (!device->seek(base + offset))
        return -1;
    return device->pos();
}

sf_count_t deviceRead(void* ptr, sf_count_t count, void* device)
{
    return static_cast<QIODevice*>(device)->read(static_cast<char*>(ptr), count);
}

sf_count_t deviceWrite(const void* ptr, sf_count_t count, void* device)
{
    return static_cast<QIODevice*>(device)->write(static_cast<const char*>(ptr), count);
}

sf_count_t deviceTell(void* device)
{
    return static_cast<QIODevice*>(device)->pos();
}

SF_VIRTUAL_IO g_deviceIo = {deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};

// Sound above the line's band is taken out before samples are dropped, or it would come back as
// a rasp at lower pitches: a windowed-sinc low-pass at 3.6 kHz, worked out only at the samples
// the interpolation takes.
class BandLimit {
public:
    explicit BandLimit(int fromRate)
    {
        const double cutoff = 3600.0 / fromRate;
        for (int k = -kHalfTaps; k <= kHalfTaps; ++k) {
            const double sinc = k == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * k) / (M_PI * k);
            const double window = 0.5 + 0.5 * std::cos(M_PI * k / (kHalfTaps + 1));
            m_taps[k + kHalfTaps] = sinc * window;
            m_sum += sinc * window;
        }
    }

    float at(const std::vector<float>& in, std::ptrdiff_t i) const
    {
        const auto size = static_cast<std::ptrdiff_t>(in.size());
        double acc = 0;
        for (int k = -kHalfTaps; k <= kHalfTaps; ++k) {
            const std::ptrdiff_t at = i + k;
            if (at >= 0 && at < size)
                acc += in[at] * m_taps[k + kHalfTaps];
        }
        return static_cast<float>(acc / m_sum);
    }

private:
    static constexpr int kHalfTaps = 32;
    double m_taps[2 * kHalfTaps + 1] = {};
    double m_sum = 0;
};

// Linear interpolation, after the band limit, is enough for telephone bandwidth.
std::vector<float> resampled(const std::vector<float>& in, int fromRate)
{
    if (fromRate == kLineRate || in.empty())
        return in;
    const std::optional<BandLimit> band =
        fromRate > kLineRate ? std::optional<BandLimit>(fromRate) : std::nullopt;
    const auto sample = [&](size_t i) {
        return band ? band->at(in, std::ptrdiff_t(i)) : in[i];
    };
    const double step = double(fromRate) / kLineRate;
    const size_t count = static_cast<size_t>(std::floor((in.size() - 1) / step)) + 1;
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double at = i * step;
        const size_t left = static_cast<size_t>(at);
        const size_t right = std::min(left + 1, in.size() - 1);
        const double fraction = at - left;
        out[i] = static_cast<float>(sample(left) * (1 - fraction) + sample(right) * fraction);
    }
    return out;
}

std::vector<int16_t> toSamples(const std::vector<float>& sound)
{
    std::vector<int16_t> out(sound.size());
    for (size_t i = 0; i < sound.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(sound[i], -1.0f, 1.0f) * 32767));
    return out;
}

} // namespace

std::vector<int16_t> ToLineRate(const std::vector<int16_t>& samples, int rate)
{
    std::vector<float> in(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        in[i] = samples[i] / 32768.0f;
    return toSamples(resampled(in, rate));
}

bool ReadLineWave(const QString& path, std::vector<int16_t>* samples, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Нет звукового файла «%1».").arg(path);
        return false;
    }
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SoundCloser> sound(
        sf_open_virtual(&g_deviceIo, SFM_READ, &info, &file));
    if (!sound) {
        *error = QStringLiteral("«%1» — не звуковой файл.").arg(path);
        return false;
    }
    if (info.channels < 1 || info.samplerate < kLowestRate || info.samplerate > kHighestRate) {
        *error = QStringLiteral("«%1»: частота %2 Гц не для линии (от %3 до %4 Гц).")
                     .arg(path)
                     .arg(info.samplerate)
                     .arg(kLowestRate)
                     .arg(kHighestRate);
        return false;
    }
    // The length the header gives is not trusted: the sound is read a piece at a time, and no
    // more of it than the line plays of one wave.
    const sf_count_t longest = sf_count_t(kLongestLineWaveSeconds) * info.samplerate;
    constexpr sf_count_t kPiece = 1024;
    const int channels = info.channels;
    std::vector<float> piece(size_t(kPiece) * size_t(channels));
    std::vector<float> mono;
    for (;;) {
        const sf_count_t got = sf_readf_float(sound.get(), piece.data(), kPiece);
        if (got <= 0)
            break;
        if (sf_count_t(mono.size()) + got > longest) {
            *error = QStringLiteral("«%1» длиннее %2 минут — столько линия не проигрывает.")
                         .arg(path)
                         .arg(kLongestLineWaveSeconds / 60);
            return false;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) {
                // A float file may hold anything; what is no sound is silence.
                const float value = piece[size_t(i) * size_t(channels) + size_t(c)];
                sum += std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
            }
            mono.push_back(sum / channels);
        }
    }
    *samples = toSamples(resampled(mono, info.samplerate));
    return true;
}

double WaveSeconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&g_deviceIo, SFM_READ, &info, &file);
    if (!sound)
        return -1;
    sf_close(sound);
    return info.samplerate > 0 ? double(info.frames) / info.samplerate : -1;
}

bool WriteLineWave(const QString& path, const std::vector<int16_t>& samples, bool overwrite,
                   QString* error)
{
    if (!overwrite && QFile::exists(path)) {
        *error = QStringLiteral("Файл «%1» уже есть.").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Не удалось записать «%1»: %2").arg(path, file.errorString());
        return false;
    }
    SF_INFO info{};
    info.samplerate = kLineRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open_virtual(&g_deviceIo, SFM_WRITE, &info, &file);
    if (!sound) {
        *error = QStringLiteral("Не удалось записать «%1».").arg(path);
        return false;
    }
    const sf_count_t written =
        sf_writef_short(sound, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(sound);
    if (written != static_cast<sf_count_t>(samples.size()) || !file.commit()) {
        *error = QStringLiteral("Не удалось записать «%1»: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
