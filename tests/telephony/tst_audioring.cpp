// SPDX-License-Identifier: GPL-3.0-or-later
// The ring between the line's sound thread and the media ticker: what a new call throws away of
// the last one, and what it keeps of its own.
#include "telephony/engine/AudioRing.h"

#include <QTest>

#include <numeric>
#include <vector>

class tst_audioring : public QObject {
    Q_OBJECT

private slots:
    void discardKeepsWhatCameAfterTheMark_data();
    void discardKeepsWhatCameAfterTheMark();
    void discardAcrossTheEndOfTheBuffer();
};

void tst_audioring::discardKeepsWhatCameAfterTheMark_data()
{
    QTest::addColumn<int>("before");     // put before the mark (the last call's)
    QTest::addColumn<int>("readBefore"); // of those, taken before the mark was seen
    QTest::addColumn<int>("after");      // put after the mark (the new call's)
    QTest::newRow("the new call's sound put before the reader's turn") << 300 << 0 << 480;
    QTest::newRow("nothing left of the last call") << 0 << 0 << 480;
    QTest::newRow("the last call's sound partly read") << 300 << 120 << 200;
    QTest::newRow("the last call's sound all read") << 300 << 300 << 200;
    QTest::newRow("nothing of the new call yet") << 300 << 0 << 0;
}

// The line marks the ring when a call comes about; the sound it then puts for the new call
// (the start of a greeting) is all there when the reader gets to it, however late.
void tst_audioring::discardKeepsWhatCameAfterTheMark()
{
    QFETCH(int, before);
    QFETCH(int, readBefore);
    QFETCH(int, after);
    AudioRing ring(1000);
    std::vector<int16_t> old(static_cast<size_t>(before), -1);
    ring.write(old.data(), old.size());
    std::vector<int16_t> scrap(1000);
    QCOMPARE(ring.read(scrap.data(), size_t(readBefore)), size_t(readBefore));
    const std::uint64_t mark = ring.written();
    std::vector<int16_t> fresh(static_cast<size_t>(after));
    std::iota(fresh.begin(), fresh.end(), int16_t(1));
    ring.write(fresh.data(), fresh.size());

    ring.discardUpTo(mark);
    ring.discardUpTo(mark); // a second look at the same mark takes nothing more
    std::vector<int16_t> got(1000);
    got.resize(ring.read(got.data(), got.size()));
    QCOMPARE(got, fresh);
}

void tst_audioring::discardAcrossTheEndOfTheBuffer()
{
    AudioRing ring(100);
    std::vector<int16_t> block(70, 5);
    std::vector<int16_t> scrap(100);
    // The positions go round the buffer several times.
    for (int turn = 0; turn < 7; ++turn) {
        ring.write(block.data(), block.size());
        ring.read(scrap.data(), scrap.size());
    }
    ring.write(block.data(), 60);
    const std::uint64_t mark = ring.written();
    const std::vector<int16_t> fresh = {1, 2, 3};
    ring.write(fresh.data(), fresh.size());
    ring.discardUpTo(mark);
    QCOMPARE(ring.available(), fresh.size());
    std::vector<int16_t> got(3);
    ring.read(got.data(), got.size());
    QCOMPARE(got, fresh);
}

QTEST_APPLESS_MAIN(tst_audioring)
#include "tst_audioring.moc"
