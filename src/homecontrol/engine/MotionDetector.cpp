// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/MotionDetector.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// How fast the background takes up what it sees, a frame: where nothing changed (at five frames
// a second it has followed a slow change of the light within seconds), and where something did
// (an object put down is part of the background after half a minute or so).
constexpr float kLearnStill = 0.05f;
constexpr float kLearnChanged = 0.01f;

// The light's ratio is looked for between a fifth and five times, in steps of about 1 %.
constexpr double kLowestLog = -2.325;
constexpr double kHighestLog = 2.325;
constexpr int kRatioBins = 465;
// Points too dark or too bright to tell a ratio.
constexpr int kDarkest = 12;
constexpr int kBrightest = 250;
constexpr int kFewestSamples = 64;

// A changed point counts when at least this many of its eight neighbours changed too: single
// points that the noise lifted over the difference do not.
constexpr int kChangedNeighbours = 2;

} // namespace

GreyFrame ShrinkToGrey(const uint8_t* bgrx, int width, int height, int stride, int targetWidth)
{
    GreyFrame frame;
    if (!bgrx || width <= 0 || height <= 0 || stride < width * 4 || targetWidth <= 0)
        return frame;
    const int block = std::max(1, width / targetWidth);
    const int w = width / block;
    const int h = height / block;
    if (w <= 0 || h <= 0)
        return frame;
    // The block's sums of luma (BT.601 weights, in 256ths), one row of blocks at a time.
    std::vector<uint32_t> sums(static_cast<size_t>(w));
    std::vector<uint8_t> shrunk(size_t(w) * size_t(h));
    const uint32_t points = uint32_t(block) * uint32_t(block);
    for (int by = 0; by < h; ++by) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < block; ++dy) {
            const uint8_t* row = bgrx + size_t(by * block + dy) * size_t(stride);
            for (int bx = 0; bx < w; ++bx) {
                const uint8_t* p = row + size_t(bx) * size_t(block) * 4;
                uint32_t sum = 0;
                for (int dx = 0; dx < block; ++dx, p += 4)
                    sum += uint32_t(p[0]) * 29u + uint32_t(p[1]) * 150u + uint32_t(p[2]) * 77u;
                sums[size_t(bx)] += sum;
            }
        }
        uint8_t* out = shrunk.data() + size_t(by) * size_t(w);
        for (int bx = 0; bx < w; ++bx)
            out[bx] = uint8_t((sums[size_t(bx)] / points + 128u) >> 8);
    }
    // Each point the mean of its 3 × 3 neighbours (those there are, at the edges).
    frame.width = w;
    frame.height = h;
    frame.pixels.resize(shrunk.size());
    std::vector<uint16_t> across(shrunk.size());
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = shrunk.data() + size_t(y) * size_t(w);
        uint16_t* out = across.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int left = std::max(0, x - 1);
            const int right = std::min(w - 1, x + 1);
            uint16_t sum = 0;
            for (int i = left; i <= right; ++i)
                sum += row[i];
            // Kept in thirds: the edge's two points counted as three.
            out[x] = right - left == 2 ? sum : uint16_t(sum * 3 / (right - left + 1));
        }
    }
    for (int y = 0; y < h; ++y) {
        const int top = std::max(0, y - 1);
        const int bottom = std::min(h - 1, y + 1);
        const int rows = bottom - top + 1;
        uint8_t* out = frame.pixels.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            uint32_t sum = 0;
            for (int i = top; i <= bottom; ++i)
                sum += across[size_t(i) * size_t(w) + size_t(x)];
            out[x] = uint8_t((sum + uint32_t(rows * 3) / 2) / uint32_t(rows * 3));
        }
    }
    return frame;
}

MotionDetector::MotionDetector(const MotionTuning& tuning)
    : m_tuning(tuning)
{}

void MotionDetector::setTuning(const MotionTuning& tuning)
{
    if (tuning == m_tuning)
        return;
    const bool maskChanged = tuning.mask != m_tuning.mask;
    m_tuning = tuning;
    if (maskChanged && m_width > 0)
        buildWatched(m_width, m_height);
    m_moving = 0;
}

void MotionDetector::reset()
{
    m_background.clear();
    m_width = 0;
    m_height = 0;
    m_moving = 0;
}

void MotionDetector::buildWatched(int width, int height)
{
    m_watched.assign(size_t(width) * size_t(height), 1);
    for (const QRect& area : m_tuning.mask) {
        const QRect inside = area.normalized().intersected(QRect(0, 0, 1000, 1000));
        if (inside.isEmpty())
            continue;
        // The points whose centres lie inside the area.
        const auto first = [](int at, int points) {
            return std::clamp(int(std::ceil(at * points / 1000.0 - 0.5)), 0, points);
        };
        const int left = first(inside.left(), width);
        const int right = first(inside.left() + inside.width(), width);
        const int top = first(inside.top(), height);
        const int bottom = first(inside.top() + inside.height(), height);
        for (int y = top; y < bottom; ++y)
            std::fill_n(m_watched.begin() + ptrdiff_t(y) * width + left, right - left, uint8_t(0));
    }
    m_watchedCount = int(std::count(m_watched.begin(), m_watched.end(), uint8_t(1)));
}

namespace {

int MedianOf(const int* bins, int size, int count)
{
    int counted = 0;
    for (int bin = 0; bin < size; ++bin) {
        counted += bins[bin];
        if (counted * 2 >= count)
            return bin;
    }
    return size - 1;
}

} // namespace

MotionDetector::Light MotionDetector::lightOf(const GreyFrame& frame) const
{
    // The points to tell the light by: watched, neither too dark nor too bright, every second
    // one across and down.
    const auto usable = [&](size_t i) {
        const float background = m_background[i];
        const int seen = frame.pixels[i];
        return background >= kDarkest && background <= kBrightest && seen >= kDarkest / 3 &&
               seen <= kBrightest;
    };
    std::array<int, 256> backgrounds{};
    int samples = 0;
    int watched = 0;
    for (int y = 0; y < m_height; y += 2) {
        for (int x = 0; x < m_width; x += 2) {
            const size_t i = size_t(y) * size_t(m_width) + size_t(x);
            if (!m_watched[i])
                continue;
            ++watched;
            if (usable(i)) {
                ++backgrounds[size_t(m_background[i])];
                ++samples;
            }
        }
    }
    // Too little to tell by (a dark room, a picture mostly masked): the light is taken as it was.
    if (samples < std::max(kFewestSamples, watched / 4))
        return {};
    // The darker and the brighter half of the background, each with the median ratio of its
    // points: a line through the two is the light's change, a lamp (a factor) and a camera's
    // black level (an offset) alike. Medians of ratios: what moves in the picture hardly shifts
    // them, as the points of the rest all say the same.
    const int split = MedianOf(backgrounds.data(), 256, samples);
    std::array<std::array<int, kRatioBins>, 2> ratios{};
    std::array<std::array<int, 256>, 2> levels{};
    std::array<int, 2> counts{};
    const double scale = kRatioBins / (kHighestLog - kLowestLog);
    for (int y = 0; y < m_height; y += 2) {
        for (int x = 0; x < m_width; x += 2) {
            const size_t i = size_t(y) * size_t(m_width) + size_t(x);
            if (!m_watched[i] || !usable(i))
                continue;
            const float background = m_background[i];
            const size_t half = int(background) <= split ? 0 : 1;
            const double at =
                (std::log2(frame.pixels[i] / double(background)) - kLowestLog) * scale;
            ++ratios[half][size_t(std::clamp(int(at), 0, kRatioBins - 1))];
            ++levels[half][size_t(background)];
            ++counts[half];
        }
    }
    const auto ratioOf = [&](size_t half) {
        return std::exp2(kLowestLog +
                         (MedianOf(ratios[half].data(), kRatioBins, counts[half]) + 0.5) / scale);
    };
    Light light;
    if (counts[0] >= kFewestSamples / 2 && counts[1] >= kFewestSamples / 2) {
        const double dark = MedianOf(levels[0].data(), 256, counts[0]) + 0.5;
        const double bright = MedianOf(levels[1].data(), 256, counts[1]) + 0.5;
        if (bright - dark >= 16) {
            const double seenDark = ratioOf(0) * dark;
            const double seenBright = ratioOf(1) * bright;
            light.gain = (seenBright - seenDark) / (bright - dark);
            light.offset = seenDark - light.gain * dark;
        } else {
            light.gain = ratioOf(counts[0] >= counts[1] ? 0 : 1);
        }
    } else {
        light.gain = ratioOf(counts[0] >= counts[1] ? 0 : 1);
    }
    light.gain = std::clamp(light.gain, 0.2, 5.0);
    light.offset = std::clamp(light.offset, -128.0, 128.0);
    return light;
}

MotionResult MotionDetector::feed(const GreyFrame& frame)
{
    MotionResult result;
    if (frame.isNull() || frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
        return result;
    if (frame.width != m_width || frame.height != m_height || m_background.empty()) {
        m_width = frame.width;
        m_height = frame.height;
        m_background.assign(frame.pixels.begin(), frame.pixels.end());
        buildWatched(m_width, m_height);
        m_moving = 0;
        return result;
    }
    const Light light = lightOf(frame);
    result.brightness = (light.gain * 128 + light.offset) / 128;
    const auto gain = float(light.gain);
    const auto offset = float(light.offset);
    const auto limit = float(m_tuning.pointDifference);
    const size_t count = frame.pixels.size();
    m_changed.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        // What the background looks like in this frame's light, as far as a camera shows it.
        const float expected = std::clamp(m_background[i] * gain + offset, 0.0f, 255.0f);
        if (m_watched[i] && std::fabs(frame.pixels[i] - expected) > limit)
            m_changed[i] = 1;
    }
    int changed = 0;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const size_t i = size_t(y) * size_t(m_width) + size_t(x);
            if (!m_changed[i])
                continue;
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int ny = y + dy;
                if (ny < 0 || ny >= m_height)
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    if ((dx || dy) && nx >= 0 && nx < m_width)
                        neighbours += m_changed[size_t(ny) * size_t(m_width) + size_t(nx)];
                }
            }
            if (neighbours >= kChangedNeighbours)
                ++changed;
        }
    }
    result.share = m_watchedCount > 0 ? double(changed) / m_watchedCount : 0.0;
    if (result.share > m_tuning.lightChangeShare) {
        // More changed than the light's ratio explains: the picture itself is another one.
        result.lightChange = true;
        m_background.assign(frame.pixels.begin(), frame.pixels.end());
        m_moving = 0;
        return result;
    }
    result.moving = result.share >= m_tuning.share;
    m_moving = result.moving ? m_moving + 1 : 0;
    result.motion = m_moving >= std::max(1, m_tuning.frames);
    for (size_t i = 0; i < count; ++i) {
        const float rate = m_changed[i] ? kLearnChanged : kLearnStill;
        m_background[i] += rate * (frame.pixels[i] - m_background[i]);
    }
    return result;
}
