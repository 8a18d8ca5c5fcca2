// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/WaveFile.h"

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
    static constexpr size_t kHalfTaps = 32;

    explicit BandLimit(int fromRate)
    {
        const double cutoff = 3600.0 / fromRate;
        for (int k = -int(kHalfTaps); k <= int(kHalfTaps); ++k) {
            const double sinc = k == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * k) / (M_PI * k);
            const double window = 0.5 + 0.5 * std::cos(M_PI * k / (kHalfTaps + 1));
            m_taps[k + kHalfTaps] = sinc * window;
            m_sum += sinc * window;
        }
    }

    // At sample `i` of a sound of `total` samples, of which `in` holds those from `first` on.
    float at(const std::vector<float>& in, size_t first, size_t total, size_t i) const
    {
        double acc = 0;
        for (int k = -int(kHalfTaps); k <= int(kHalfTaps); ++k) {
            const std::ptrdiff_t at = std::ptrdiff_t(i) + k;
            if (at >= 0 && at < std::ptrdiff_t(total))
                acc += in[size_t(at) - first] * m_taps[k + kHalfTaps];
        }
        return static_cast<float>(acc / m_sum);
    }

private:
    double m_taps[2 * kHalfTaps + 1] = {};
    double m_sum = 0;
};

// Sound brought to the line's rate as it comes, by linear interpolation after the band limit
// (enough for telephone bandwidth). Only what the next samples still need of the sound at its
// own rate is kept, never the whole of a long file at 48 or 96 kHz.
class LineRateConverter {
public:
    explicit LineRateConverter(int fromRate)
        : m_step(double(fromRate) / kLineRate)
        , m_same(fromRate == kLineRate)
    {
        if (fromRate > kLineRate)
            m_band.emplace(fromRate);
    }

    void add(float sample)
    {
        if (m_same) {
            m_out.push_back(sample);
            return;
        }
        m_in.push_back(sample);
        ++m_total;
        if (m_in.size() >= kKept)
            convert(false);
    }

    std::vector<float> finish()
    {
        if (!m_same)
            convert(true);
        return std::move(m_out);
    }

private:
    static constexpr size_t kKept = 8192;

    float at(size_t i) const
    {
        return m_band ? m_band->at(m_in, m_first, m_total, i) : m_in[i - m_first];
    }

    // The line's samples whose sound has come (at the end: all of them), and what they needed
    // let go.
    void convert(bool atEnd)
    {
        const size_t reach = m_band ? BandLimit::kHalfTaps + 1 : 1;
        const size_t count =
            atEnd && m_total > 0 ? static_cast<size_t>(std::floor((m_total - 1) / m_step)) + 1 : 0;
        for (;; ++m_next) {
            const double where = m_next * m_step;
            const size_t left = static_cast<size_t>(where);
            if (atEnd ? m_next >= count : left + reach >= m_total)
                break;
            const size_t right = std::min(left + 1, m_total - 1);
            const double fraction = where - left;
            m_out.push_back(static_cast<float>(at(left) * (1 - fraction) + at(right) * fraction));
        }
        const size_t left = static_cast<size_t>(m_next * m_step);
        const size_t needed =
            m_band ? (left > BandLimit::kHalfTaps ? left - BandLimit::kHalfTaps : 0) : left;
        if (needed > m_first) {
            const size_t dropped = std::min(needed - m_first, m_in.size());
            m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(dropped));
            m_first += dropped;
        }
    }

    const double m_step;
    const bool m_same;
    std::optional<BandLimit> m_band;
    std::vector<float> m_in; // the sound at its own rate from m_first on
    size_t m_first = 0;
    size_t m_total = 0; // samples come so far
    size_t m_next = 0;  // the next of the line's samples
    std::vector<float> m_out;
};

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
    LineRateConverter converter(rate);
    for (const int16_t sample : samples)
        converter.add(sample / 32768.0f);
    return toSamples(converter.finish());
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
    LineRateConverter converter(info.samplerate);
    sf_count_t frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(sound.get(), piece.data(), kPiece);
        if (got <= 0)
            break;
        frames += got;
        if (frames > longest) {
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
            converter.add(sum / channels);
        }
    }
    *samples = toSamples(converter.finish());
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
