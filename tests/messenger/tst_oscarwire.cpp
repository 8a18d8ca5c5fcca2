// SPDX-License-Identifier: GPL-3.0-or-later
// The messenger protocol's framing: FLAP frames cut from a TCP stream however it arrives, SNAC
// headers, TLV lists, and fields that claim more bytes than there are.
#include "messenger/engine/OscarWire.h"

#include <QTest>

using namespace oscar;

class TestOscarWire : public QObject {
    Q_OBJECT

private slots:
    void framesAreCutHoweverTheBytesArrive();
    void aStreamNotStartingWithAStarIsBroken();
    void fieldsBeyondTheDataFailAndGiveNothing();
    void tlvListStopsAtATruncatedTlv();
    void snacRoundTripAndItsExtraBlock();
    void directoryTextsAreLittleEndianWithAClosingZero();
    void lengthsThatDoNotFitAreRefused_data();
    void lengthsThatDoNotFitAreRefused();
};

void TestOscarWire::framesAreCutHoweverTheBytesArrive()
{
    const QByteArray first = EncodeFlap(SnacData, 7, "hello");
    const QByteArray second = EncodeFlap(SignOff, 8, QByteArray());
    const QByteArray stream = first + second;
    // Byte by byte, the frames come out whole and in order.
    FlapReader reader;
    QList<Flap> frames;
    for (char byte : stream) {
        reader.append(QByteArray(1, byte));
        while (auto flap = reader.next())
            frames << *flap;
    }
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].channel, uint8_t(SnacData));
    QCOMPARE(frames[0].sequence, uint16_t(7));
    QCOMPARE(frames[0].data, QByteArray("hello"));
    QCOMPARE(frames[1].channel, uint8_t(SignOff));
    QVERIFY(frames[1].data.isEmpty());

    // A frame whose length goes past what came waits for the rest.
    FlapReader waiting;
    waiting.append(first.left(first.size() - 1));
    QVERIFY(!waiting.next());
    QVERIFY(!waiting.broken());
}

void TestOscarWire::aStreamNotStartingWithAStarIsBroken()
{
    FlapReader reader;
    reader.append(QByteArray("\x2b\x02\x00\x01\x00\x00", 6));
    QVERIFY(!reader.next());
    QVERIFY(reader.broken());
    reader.append(EncodeFlap(SnacData, 1, "x"));
    QVERIFY(!reader.next());
}

void TestOscarWire::fieldsBeyondTheDataFailAndGiveNothing()
{
    Reader reader(QByteArray("\x00\x05"
                             "abc",
                             5));
    QCOMPARE(reader.string16(), QByteArray());
    QVERIFY(reader.failed());
    QCOMPARE(reader.u32(), 0u);
    QCOMPARE(reader.remaining(), 0);

    Reader shortNumber(QByteArray("\x01\x02\x03", 3));
    QCOMPARE(shortNumber.u16(), uint16_t(0x0102));
    QCOMPARE(shortNumber.u16(), uint16_t(0));
    QVERIFY(shortNumber.failed());
}

void TestOscarWire::tlvListStopsAtATruncatedTlv()
{
    QByteArray data = Writer().tlv(1, "123456").tlv16(6, 0x0013).data();
    data += QByteArray("\x00\x05\x00\x10"
                       "short",
                       9); // claims 16 bytes, has 5
    Reader reader(data);
    const TlvList list = TlvList::Read(reader);
    QCOMPARE(list.all().size(), 2);
    QCOMPARE(list.value(1), QByteArray("123456"));
    QCOMPARE(list.u16(6), uint16_t(0x0013));
    QVERIFY(!list.has(5));
    QCOMPARE(list.u32(9), 0u);
}

void TestOscarWire::snacRoundTripAndItsExtraBlock()
{
    const Snac sent{0x0004, 0x0007, 0, 0x01020304, "payload"};
    const auto back = Snac::Parse(sent.encode());
    QVERIFY(back);
    QCOMPARE(back->family, uint16_t(4));
    QCOMPARE(back->subtype, uint16_t(7));
    QCOMPARE(back->requestId, 0x01020304u);
    QCOMPARE(back->data, QByteArray("payload"));

    // The block a flag announces is skipped before the data.
    const QByteArray withExtra =
        Writer().u16(1).u16(3).u16(0x8000).u32(0).u16(4).bytes("xxxx").bytes("data").data();
    QCOMPARE(Snac::Parse(withExtra)->data, QByteArray("data"));
    // ... and one longer than the SNAC makes no SNAC.
    const QByteArray tooLong = Writer().u16(1).u16(3).u16(0x8000).u32(0).u16(40).data();
    QVERIFY(!Snac::Parse(tooLong));
    QVERIFY(!Snac::Parse(QByteArray(9, '\0')));
}

void TestOscarWire::directoryTextsAreLittleEndianWithAClosingZero()
{
    const QByteArray data = Writer().string16le("Nick").u32le(123456).data();
    QCOMPARE(data.left(2), QByteArray("\x05\x00", 2));
    QCOMPARE(data.mid(2, 5), QByteArray("Nick\0", 5));
    Reader reader(data);
    QCOMPARE(reader.string16le(), QByteArray("Nick"));
    QCOMPARE(reader.u32le(), 123456u);
    QVERIFY(reader.atEnd() && !reader.failed());
}

void TestOscarWire::lengthsThatDoNotFitAreRefused_data()
{
    QTest::addColumn<int>("field"); // 0 string8, 1 string16, 2 string16le, 3 tlv
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");
    QTest::newRow("string8 255") << 0 << 255 << true;
    QTest::newRow("string8 256") << 0 << 256 << false;
    QTest::newRow("string16 65535") << 1 << 65535 << true;
    QTest::newRow("string16 65536") << 1 << 65536 << false;
    // The little-endian length counts the closing zero too.
    QTest::newRow("string16le 65534") << 2 << 65534 << true;
    QTest::newRow("string16le 65535") << 2 << 65535 << false;
    QTest::newRow("tlv 65535") << 3 << 65535 << true;
    QTest::newRow("tlv 65536") << 3 << 65536 << false;
}

void TestOscarWire::lengthsThatDoNotFitAreRefused()
{
    QFETCH(int, field);
    QFETCH(int, size);
    QFETCH(bool, fits);
    const QByteArray value(size, 'x');
    Writer writer;
    writer.u8(7);
    switch (field) {
    case 0:
        writer.string8(value);
        break;
    case 1:
        writer.string16(value);
        break;
    case 2:
        writer.string16le(value);
        break;
    default:
        writer.tlv(1, value);
        break;
    }
    QCOMPARE(!writer.failed(), fits);
    // A field that does not fit is not written at all, and its failure carries into an outer TLV.
    if (!fits) {
        QCOMPARE(writer.data(), QByteArray(1, 7));
        QVERIFY(Writer().tlv(2, writer).failed());
    }
    // No frame carries more than its 16-bit length counts.
    QCOMPARE(EncodeFlap(SnacData, 1, QByteArray(65536, 'y')), QByteArray());
    QCOMPARE(EncodeFlap(SnacData, 1, QByteArray(65535, 'y')).size(), 65535 + 6);
}

QTEST_MAIN(TestOscarWire)
#include "tst_oscarwire.moc"
