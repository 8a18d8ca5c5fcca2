// SPDX-License-Identifier: GPL-3.0-or-later
// The guard's motion detector on pictures made here, as the camera gives them (640 × 480, 32-bit
// points): what is motion and what is not (the sensor's noise, a lamp, a slow change of the
// light, a camera's night picture, an area masked), and after how many frames motion counts.
#include "homecontrol/engine/GuardSettings.h"
#include "homecontrol/engine/MotionDetector.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <functional>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A room: walls with soft shading and some texture, nothing brighter than 170.
std::vector<int> Room()
{
    std::vector<int> room(size_t(kWidth) * kHeight);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> texture(-12, 12);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            room[size_t(y) * kWidth + x] =
                int(95 + 35 * std::sin(x / 41.0) + 25 * std::cos(y / 29.0) + texture(random));
    return room;
}

struct Scene {
    double light = 1.0; // the whole picture's light, as a factor
    double noise = 0;   // the sensor's noise, standard deviation of each point
    QRect block;        // a dark object, when set
    bool night = false; // the camera's night picture: grey, flat, another tone
};

QImage Picture(const std::vector<int>& room, const Scene& scene, std::mt19937& random)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::normal_distribution<double> noise(0, scene.noise > 0 ? scene.noise : 1);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            double value = room[size_t(y) * kWidth + x];
            if (scene.block.contains(x, y))
                value = 25 + (x + y) % 7;
            if (scene.night)
                value = 40 + 180 * std::pow(value / 255, 0.6);
            value *= scene.light;
            if (scene.noise > 0)
                value += noise(random);
            const int grey = std::clamp(int(std::lround(value)), 0, 255);
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return image;
}

MotionResult Feed(MotionDetector& detector, const QImage& image)
{
    return detector.feed(
        ShrinkToGrey(image.constBits(), image.width(), image.height(), int(image.bytesPerLine())));
}

using SceneAt = std::function<Scene(int frame)>;

} // namespace

Q_DECLARE_METATYPE(SceneAt)

class TestMotion : public QObject {
    Q_OBJECT

private slots:
    void shrinkingAveragesBlocksAndNeighbours();
    void whatIsMotion_data();
    void whatIsMotion();
    void maskIsReadAsTheSettingsKeepIt_data();
    void maskIsReadAsTheSettingsKeepIt();
};

void TestMotion::shrinkingAveragesBlocksAndNeighbours()
{
    // 640 × 480 goes to 320 × 240 in blocks of two, 1280 × 720 to 320 × 180 in blocks of four.
    QImage wide(1280, 720, QImage::Format_RGB32);
    wide.fill(qRgb(200, 100, 50));
    const GreyFrame grey = ShrinkToGrey(wide.constBits(), 1280, 720, int(wide.bytesPerLine()));
    QCOMPARE(grey.width, 320);
    QCOMPARE(grey.height, 180);
    // Luma of BT.601: 0.299 R + 0.587 G + 0.114 B.
    QVERIFY(std::abs(grey.at(10, 10) - (0.299 * 200 + 0.587 * 100 + 0.114 * 50)) <= 1);

    // A single bright point is spread over its block and its neighbours: a ninth of a quarter.
    QImage dark(640, 480, QImage::Format_RGB32);
    dark.fill(qRgb(0, 0, 0));
    dark.setPixel(101, 101, qRgb(255, 255, 255));
    const GreyFrame spread = ShrinkToGrey(dark.constBits(), 640, 480, int(dark.bytesPerLine()));
    QCOMPARE(spread.width, 320);
    QVERIFY(spread.at(50, 50) <= 8);
    QCOMPARE(spread.at(49, 49), spread.at(50, 50));
    QCOMPARE(spread.at(52, 52), 0);
    // A picture too small for a single block, or no picture, gives none.
    QVERIFY(ShrinkToGrey(nullptr, 640, 480, 2560).isNull());
    QVERIFY(ShrinkToGrey(dark.constBits(), 640, 480, 100).isNull());
}

void TestMotion::whatIsMotion_data()
{
    QTest::addColumn<SceneAt>("scene");
    QTest::addColumn<int>("frames");   // fed, five a second
    QTest::addColumn<int>("motionAt"); // the first frame with motion; -1: none
    QTest::addColumn<bool>("masked");  // the left half of the picture is not watched

    // An object 80 points wide that comes in at frame 10 and walks 12 points a frame.
    const auto walking = [](int frame, int from) {
        return frame >= from ? QRect(60 + (frame - from) * 12, 150, 80, 160) : QRect();
    };
    QTest::newRow("still") << SceneAt([](int) { return Scene{}; }) << 40 << -1 << false;
    QTest::newRow("the sensor's noise") << SceneAt([](int) {
        return Scene{1.0, 8.0, {}, false};
    }) << 60 << -1 << false;
    QTest::newRow("someone walking in") << SceneAt([=](int frame) {
        return Scene{1.0, 0, walking(frame, 10), false};
    }) << 30 << 12 << false;
    QTest::newRow("someone walking in, with the sensor's noise") << SceneAt([=](int frame) {
        return Scene{1.0, 8.0, walking(frame, 10), false};
    }) << 30 << 12 << false;
    QTest::newRow("someone large, a third of the picture") << SceneAt([](int frame) {
        return Scene{1.0, 4.0, frame >= 10 ? QRect(100 + frame * 6, 60, 280, 380) : QRect(), false};
    }) << 30 << 12 << false;
    QTest::newRow("a lamp switched on") << SceneAt([](int frame) {
        return Scene{frame < 10 ? 1.0 : 1.45, 4.0, {}, false};
    }) << 40 << -1 << false;
    // Less than the whole picture changes by more than a point's difference: only the light's
    // ratio tells it from motion.
    QTest::newRow("a small lamp switched on") << SceneAt([](int frame) {
        return Scene{frame < 10 ? 1.0 : 1.2, 4.0, {}, false};
    }) << 40 << -1 << false;
    QTest::newRow("the camera's exposure a step darker") << SceneAt([](int frame) {
        return Scene{frame < 10 ? 1.0 : 0.8, 4.0, {}, false};
    }) << 40 << -1 << false;
    QTest::newRow("someone walking in just after the lamp") << SceneAt([=](int frame) {
        return Scene{frame < 10 ? 1.0 : 1.2, 4.0, walking(frame, 12), false};
    }) << 30 << 14 << false;
    QTest::newRow("a lamp switched off") << SceneAt([](int frame) {
        return Scene{frame < 10 ? 1.0 : 0.55, 4.0, {}, false};
    }) << 40 << -1 << false;
    QTest::newRow("a cloud, the light slowly down by half") << SceneAt([](int frame) {
        return Scene{std::pow(0.99, frame), 4.0, {}, false};
    }) << 70 << -1 << false;
    QTest::newRow("the camera's night picture") << SceneAt([](int frame) {
        return Scene{1.0, 4.0, {}, frame >= 10};
    }) << 40 << -1 << false;
    QTest::newRow("motion in the masked half only") << SceneAt([](int frame) {
        return Scene{1.0, 4.0, frame >= 10 ? QRect(20 + (frame % 8) * 20, 100, 80, 160) : QRect(),
                     false};
    }) << 40 << -1 << true;
    QTest::newRow("motion out of the masked half") << SceneAt([](int frame) {
        return Scene{1.0, 4.0, frame >= 10 ? QRect(360 + (frame % 8) * 20, 100, 80, 160) : QRect(),
                     false};
    }) << 30 << 12 << true;
    QTest::newRow("motion in two frames only, fewer than the three") << SceneAt([=](int frame) {
        return Scene{1.0, 4.0, frame == 10 || frame == 11 ? walking(frame, 10) : QRect(), false};
    }) << 30 << -1 << false;
    QTest::newRow("motion in three frames") << SceneAt([=](int frame) {
        return Scene{1.0, 4.0, frame >= 10 && frame < 13 ? walking(frame, 10) : QRect(), false};
    }) << 30 << 12 << false;
}

void TestMotion::whatIsMotion()
{
    QFETCH(SceneAt, scene);
    QFETCH(int, frames);
    QFETCH(int, motionAt);
    QFETCH(bool, masked);
    GuardValues values; // the defaults
    if (masked)
        values.mask = {QRect(0, 0, 500, 1000)};
    MotionDetector detector(values.tuning());
    const std::vector<int> room = Room();
    std::mt19937 random(11);
    int first = -1;
    QStringList shares;
    for (int frame = 0; frame < frames; ++frame) {
        const MotionResult result = Feed(detector, Picture(room, scene(frame), random));
        shares << u"%1:%2%3"_s.arg(frame)
                      .arg(result.share * 100, 0, 'f', 2)
                      .arg(result.lightChange ? u"L"_s : QString());
        if (result.motion && first < 0)
            first = frame;
    }
    QVERIFY2(first == motionAt, qPrintable(u"motion at %1: "_s.arg(first) + shares.join(u' ')));
}

void TestMotion::maskIsReadAsTheSettingsKeepIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QRect>>("mask");
    QTest::addColumn<int>("skipped");
    QTest::newRow("none") << QString() << QList<QRect>() << 0;
    QTest::newRow("two areas") << u"0,0,500,1000; 600,100,100,50"_s
                               << QList<QRect>{{0, 0, 500, 1000}, {600, 100, 100, 50}} << 0;
    QTest::newRow("cut to the picture")
        << u"-100,900,300,300"_s << QList<QRect>{{0, 900, 200, 100}} << 0;
    QTest::newRow("not four numbers, or empty")
        << u"1,2,3;a,b,c,d;5,5,0,10;1,1,10,10,;2000,0,10,10;7,7,7,7"_s << QList<QRect>{{7, 7, 7, 7}}
        << 5;
    QTest::newRow("numbers too large")
        << u"99999999999,0,1,1;0,0,2147483647,5"_s << QList<QRect>() << 2;
}

void TestMotion::maskIsReadAsTheSettingsKeepIt()
{
    QFETCH(QString, text);
    QFETCH(QList<QRect>, mask);
    QFETCH(int, skipped);
    int left = -1;
    QCOMPARE(ParseMask(text, &left), mask);
    QCOMPARE(left, skipped);
    QCOMPARE(ParseMask(MaskText(mask)), mask);
    // No more areas than the most there may be.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << u"%1,0,10,10"_s.arg(i * 10);
    QCOMPARE(ParseMask(many.join(u';'), &left).size(), guardlimits::kMostMaskAreas);
    QCOMPARE(left, 100 - guardlimits::kMostMaskAreas);
}

QTEST_GUILESS_MAIN(TestMotion)
#include "tst_motion.moc"
