// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/engine/Photo.h"
#include "support/TestImages.h"

#include <QTest>

// Checks the way of a contact's photo from JPEG bytes to an image, from there to the bytes stored
// in the table field, and back. The storing step must be lossless, and bytes that cannot be
// decoded must give an error without touching the image already held.
class TestPhoto : public QObject {
    Q_OBJECT

private slots:
    void jpegBecomesAStoredBitmapAndComesBackTheSame();
    void notAJpegOrABrokenOneIsRefused_data();
    void notAJpegOrABrokenOneIsRefused();
    void damagedStoredPhotoIsReported();
};

void TestPhoto::jpegBecomesAStoredBitmapAndComesBackTheSame()
{
    QImage image;
    QString error;
    QVERIFY2(DecodeJpeg(MakeTestJpeg(120, 90), &image, &error), qPrintable(error));
    QCOMPARE(image.size(), QSize(120, 90));
    // What was drawn: red grows to the right, green downwards.
    const QColor topLeft = image.pixelColor(2, 2);
    // Three pixels from the far edges, matching (2, 2) at the other corner. The colours are
    // compared with some slack because JPEG is lossy.
    const QColor bottomRight = image.pixelColor(117, 87);
    QVERIFY(topLeft.red() < 20 && topLeft.green() < 20 && qAbs(topLeft.blue() - 128) < 8);
    QVERIFY(bottomRight.red() > 230 && bottomRight.green() > 230);

    const QByteArray stored = EncodePhotoField(image);
    // The header: count 1, type 0x0100, then the size of the bitmap behind it.
    QCOMPARE(stored.left(4), QByteArray("\x01\x00\x00\x01", 4));
    // The size is little-endian in bytes 4 to 7. The casts to uchar keep bytes from 0x80 up from
    // turning negative before the shift.
    const quint32 size = quint32(uchar(stored[4])) | quint32(uchar(stored[5])) << 8 |
                         quint32(uchar(stored[6])) << 16 | quint32(uchar(stored[7])) << 24;
    QCOMPARE(qsizetype(size), stored.size() - 8);
    QCOMPARE(stored.mid(8, 2), QByteArray("BM"));

    QImage back;
    QVERIFY2(DecodePhotoField(stored, &back, &error), qPrintable(error));
    QCOMPARE(back.size(), image.size());
    // Both sides are brought to one pixel format, since the decoded bitmap may use another one
    // than the JPEG did.
    QCOMPARE(back.convertToFormat(QImage::Format_RGB888),
             image.convertToFormat(QImage::Format_RGB888));

    QVERIFY(EncodePhotoField(QImage()).isEmpty());
    // An empty field means no photo and counts as success. The image still holds the earlier
    // bitmap, so the null check shows that it was cleared.
    QVERIFY(DecodePhotoField(QByteArray(), &back, &error));
    QVERIFY(back.isNull());
}

void TestPhoto::notAJpegOrABrokenOneIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = MakeTestJpeg(64, 64);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1a\n0000", 12);
    QTest::newRow("the start of a JPEG only") << good.left(20);
    // Keeps only the first two bytes of a real JPEG, so a check of the opening mark alone would
    // let it through.
    QByteArray garbage = good.left(2);
    garbage += QByteArray(500, '\x07');
    QTest::newRow("JPEG mark, then garbage") << garbage;
}

void TestPhoto::notAJpegOrABrokenOneIsRefused()
{
    QFETCH(QByteArray, bytes);
    // A small red image plays the part of the photo on display.
    QImage image(3, 3, QImage::Format_RGB888);
    image.fill(Qt::red);
    QString error;
    QVERIFY(!DecodeJpeg(bytes, &image, &error));
    QVERIFY(!error.isEmpty());
    // The photo shown before stays.
    QCOMPARE(image.size(), QSize(3, 3));
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
}

void TestPhoto::damagedStoredPhotoIsReported()
{
    QImage image(10, 10, QImage::Format_RGB888);
    image.fill(Qt::blue);
    QByteArray stored = EncodePhotoField(image);
    QImage back;
    QString error;
    // The size in the header now promises 10 bytes more than there are. The next call has 5 bytes,
    // not even the whole header of 8.
    QVERIFY(!DecodePhotoField(stored.left(stored.size() - 10), &back, &error));
    QVERIFY(!DecodePhotoField(stored.left(5), &back, &error));
    stored[3] = 0x02; // another type
    QVERIFY(!DecodePhotoField(stored, &back, &error));
    QVERIFY(error.contains(QStringLiteral("повреждено")));
}

QTEST_GUILESS_MAIN(TestPhoto)
#include "tst_photo.moc"
