// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>

#include <cstdint>
#include <vector>

// A small grey picture, as the motion detector compares them: one byte a point, row after row.
struct GreyFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    bool isNull() const { return width <= 0 || height <= 0; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The camera's picture (32-bit points, blue first in memory: BGRx, `stride` bytes a row) made
// small and grey for the comparison: each point is the mean of a square block of the picture's
// points, the blocks as large as make the picture about `targetWidth` points wide, and then the
// mean of its 3 × 3 neighbours. Both average the sensor's noise of single points away.
GreyFrame ShrinkToGrey(const uint8_t* bgrx, int width, int height, int stride,
                       int targetWidth = 320);

// What makes motion.
struct MotionTuning {
    // The share of the watched points that must have changed for a frame to count as moving.
    double share = 0.01;
    // How far a point must differ from the background, of 255, to count as changed.
    int pointDifference = 20;
    // Moving frames one after the other that make motion.
    int frames = 3;
    // A frame in which more than this share changed at once is a change of the light (a lamp, a
    // camera going to its night picture), not motion: the background is learnt anew.
    double lightChangeShare = 0.5;
    // The areas not watched, in thousandths of the picture's width and height (0 to 1000).
    QList<QRect> mask;

    bool operator==(const MotionTuning&) const = default;
};

// What one frame came to.
struct MotionResult {
    double share = 0;         // of the watched points, changed in this frame
    bool moving = false;      // this frame counts as moving
    bool motion = false;      // `frames` moving frames in a row, this one the latest
    bool lightChange = false; // the whole picture changed: taken as a change of the light
    double brightness = 1;    // this frame's light against the background's
};

// Motion in a series of frames, from their difference to a background that adapts slowly, so
// that what stands still becomes part of it. A change of the whole picture's light is allowed
// for: each frame is compared with the background as this frame's light shows it (a factor and
// an offset, from the median ratios of the points of the darker and the brighter half, which a
// person in the picture hardly moves); a change larger than the light can explain is a change of
// the light as well. Works on one thread; cheap enough for five frames a second on any computer.
class MotionDetector {
public:
    explicit MotionDetector(const MotionTuning& tuning = {});

    void setTuning(const MotionTuning& tuning);
    const MotionTuning& tuning() const { return m_tuning; }

    MotionResult feed(const GreyFrame& frame);
    // The background is forgotten: the next frame is learnt as it.
    void reset();
    int movingFrames() const { return m_moving; }

private:
    // This frame's light against the background's: seen = gain × background + offset.
    struct Light {
        double gain = 1;
        double offset = 0;
    };
    void buildWatched(int width, int height);
    Light lightOf(const GreyFrame& frame) const;

    MotionTuning m_tuning;
    int m_width = 0;
    int m_height = 0;
    std::vector<float> m_background;
    std::vector<uint8_t> m_watched; // 1 where the mask leaves the point watched
    std::vector<uint8_t> m_changed;
    int m_watchedCount = 0;
    int m_moving = 0;
};
