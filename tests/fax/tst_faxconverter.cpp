// SPDX-License-Identifier: GPL-3.0-or-later
// Documents made into fax files: which extensions are taken, pictures in BMP, PCX, DCX and
// TIFF placed on the page, plain and enhanced text, files checked with libtiff's own tiffinfo,
// damaged documents refused without a file, and a stopped conversion.
#include "fax/engine/FaxConverter.h"
#include "fax/engine/PcxImage.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A PCX file of an 8-bit grey picture, run-length coded as PCX writers do.
QByteArray PcxOf(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // Rounded up to an even count, as PCX asks of its lines: a width of 299 gives 300 bytes, and
    // 300 stays 300.
    const int bytesPerLine = (grey.width() + 1) / 2 * 2;
    QByteArray out(128, '\0');
    // Numbers of two bytes go low byte first: 299, which is 0x012b, is stored as 2b 01.
    const auto word = [&out](int at, int value) {
        out[at] = char(value & 0xff);
        out[at + 1] = char((value >> 8) & 0xff);
    };
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The header holds the last column and row, not the size, so a picture 300 wide stores 299.
    // The first column and row stay 0 from the fill above.
    word(8, grey.width() - 1);
    word(10, grey.height() - 1);
    out[65] = 1;
    word(66, bytesPerLine);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        // The step is at the end of the body, because x moves on by a whole run. Runs stop at the
        // end of the line, as the format wants.
        for (int x = 0; x < bytesPerLine;) {
            const uchar value = x < grey.width() ? line[x] : 0;
            int run = 1;
            // A count has six bits, so a run is 63 bytes at most. The padding byte past the width
            // is read as 0.
            while (x + run < bytesPerLine && run < 63 &&
                   (x + run < grey.width() ? line[x + run] : 0) == value)
                ++run;
            // A byte with both top bits set is a count, so a value from 0xC0 up needs one even
            // when it stands alone. A line of 60 black and 240 white pixels becomes fc 00, three
            // times ff ff for 189 pixels, and f3 ff for the last 51.
            if (run > 1 || value >= 0xC0)
                out += char(0xC0 | run);
            out += char(value);
            x += run;
        }
    }
    // The palette follows a byte of 12 at the end of the file. Entry i is the grey (i, i, i), so
    // the pixel values are the greys themselves.
    out += char(12);
    for (int i = 0; i < 256; ++i)
        out += QByteArray(3, char(i));
    return out;
}

QByteArray DcxOf(const QList<QByteArray>& pages)
{
    QByteArray out;
    const auto put = [&out](quint32 value) {
        for (int i = 0; i < 4; ++i)
            out += char((value >> (8 * i)) & 0xff);
    };
    // Low byte first this gives b1 68 de 3a, the mark that the damaged DCX documents below spell
    // out.
    put(987654321);
    // The pages begin after the mark, one offset of four bytes for each page and a closing zero.
    // With two pages that is 4 + 4 * 3, so the first page is at 16.
    quint32 at = 4 + 4 * (quint32(pages.size()) + 1);
    for (const QByteArray& page : pages) {
        put(at);
        at += quint32(page.size());
    }
    put(0);
    for (const QByteArray& page : pages)
        out += page;
    return out;
}

// A white picture with a black square of `side` pixels at its top left.
QImage SquarePicture(int width, int height, int side)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The painter is a temporary and ends with this statement, so it no longer holds the picture
    // when that is returned.
    QPainter(&picture).fillRect(0, 0, side, side, Qt::black);
    return picture;
}

bool Black(const QImage& page, int x, int y)
{
    // Goes by the grey of the colour, not by the pixel's index, so it works for bilevel pages
    // whatever their colour table.
    return qGray(page.pixel(x, y)) < 128;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed when it goes out of scope, so all bytes are written before the converter
    // opens it.
    file.write(bytes);
}

} // namespace

class tst_faxconverter : public QObject {
    Q_OBJECT

private:
    // One folder for all tests, so each document needs a name of its own.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Gives an empty list for an extension that is not taken, a failed conversion or a file that
    // tiffinfo does not call Group 3. The reason is printed as a warning, and a caller sees it as
    // a wrong page count.
    QList<FaxPageImage> convert(const QString& document, const FaxConvertOptions& options = {})
    {
        const std::optional<FaxDocument> kind = FaxDocumentOf(document, false);
        if (!kind)
            return {};
        const QString output = document + u".fax.tif"_s;
        QString error;
        bool aborted = false;
        if (!ConvertToFaxFile(document, *kind, output, options, {}, &error, &aborted)) {
            qWarning("%s", qPrintable(error));
            return {};
        }
        // libtiff's own tool reads it as a Group 3 fax.
        QProcess tiffinfo;
        tiffinfo.start(u"tiffinfo"_s, {output});
        tiffinfo.waitForFinished(10000);
        const QString said = QString::fromUtf8(tiffinfo.readAllStandardOutput());
        // When tiffinfo cannot be run its output is empty, so this fails instead of passing
        // unnoticed.
        if (tiffinfo.exitCode() != 0 || !said.contains(u"CCITT Group 3"_s)) {
            qWarning("tiffinfo: %s", qPrintable(said));
            return {};
        }
        QList<FaxPageImage> pages;
        ReadFaxFile(output, &pages, &error);
        return pages;
    }

private slots:
    void documentsAreKnownByTheirExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind"); // -1: skipped
        QTest::newRow("bmp") << u"a.bmp"_s << int(FaxDocument::Bitmap);
        QTest::newRow("BMP in capitals") << u"a.BMP"_s << -1;
        QTest::newRow("pcx") << u"/x.y/a.pcx"_s << int(FaxDocument::Pcx);
        QTest::newRow("dcx") << u"a.dcx"_s << int(FaxDocument::Dcx);
        QTest::newRow("tif") << u"a.tif"_s << int(FaxDocument::Tiff);
        QTest::newRow("tiff") << u"a.tiff"_s << -1;
        QTest::newRow("txt") << u"a.txt"_s << int(FaxDocument::Text);
        // The dot in the folder's name must not be taken for the start of an extension.
        QTest::newRow("no extension") << u"/dir.txt/readme"_s << -1;
    }

    void documentsAreKnownByTheirExtension()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        const std::optional<FaxDocument> found = FaxDocumentOf(name, false);
        // An extension that is not taken becomes -1, to be compared with the kinds as plain
        // numbers.
        QCOMPARE(found ? int(*found) : -1, kind);
        if (kind == int(FaxDocument::Text))
            QCOMPARE(FaxDocumentOf(name, true), FaxDocument::EnhancedText);
    }

    void picturesArePlacedOnThePage()
    {
        // A small bitmap is drawn twice as wide, at the left, proportions kept.
        const QString bitmap = path(u"small.bmp"_s);
        QVERIFY(SquarePicture(400, 300, 100).save(bitmap, "BMP"));
        QList<FaxPageImage> pages = convert(bitmap);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].image.width(), 1728);
        QVERIFY(!pages[0].highResolution);
        QVERIFY(Black(pages[0].image, 10, 10));
        // The square's 100 columns become 200, so column 190 is still black and 210 is past its
        // edge.
        QVERIFY(Black(pages[0].image, 190, 10));
        QVERIFY(!Black(pages[0].image, 210, 10));
        // Twice as wide and, at 98 lines per inch, the square's 100 rows become 96 lines.
        QVERIFY(Black(pages[0].image, 10, 94));
        QVERIFY(!Black(pages[0].image, 10, 98));
        // Centred, unscaled, fine, wide.
        FaxConvertOptions options;
        options.centered = true;
        options.scaling = 0;
        options.highResolution = true;
        options.wide = true;
        pages = convert(bitmap, options);
        QCOMPARE(pages[0].image.width(), 2048);
        QVERIFY(pages[0].highResolution && pages[0].wide);
        // Gives 824, so the unscaled square covers columns 824 to 923: column 874 is black and 814
        // is white.
        const int left = (2048 - 400) / 2;
        QVERIFY(Black(pages[0].image, left + 50, 20));
        QVERIFY(!Black(pages[0].image, left - 10, 20));
        // A picture longer than a page goes on to more pages.
        const QString tall = path(u"tall.bmp"_s);
        QVERIFY(SquarePicture(1728, 5000, 10).save(tall, "BMP"));
        // The picture already fills the width and is not enlarged. By the ratio above, 96 lines
        // for 200 rows, its 5000 rows make about 2400 lines: more than two pages of 1143 lines and
        // less than three.
        QCOMPARE(convert(tall).size(), 3);
    }

    void pcxDcxAndTiffPicturesConvert()
    {
        const QString pcx = path(u"one.pcx"_s);
        WriteFile(pcx, PcxOf(SquarePicture(300, 200, 60)));
        QList<FaxPageImage> pages = convert(pcx);
        QCOMPARE(pages.size(), 1);
        // The 60 columns of the square are drawn as 120, so the edge lies between these two
        // checks.
        QVERIFY(Black(pages[0].image, 100, 10));
        QVERIFY(!Black(pages[0].image, 130, 10));

        const QString dcx = path(u"two.dcx"_s);
        WriteFile(dcx,
                  DcxOf({PcxOf(SquarePicture(300, 200, 60)), PcxOf(SquarePicture(300, 200, 120))}));
        pages = convert(dcx);
        QCOMPARE(pages.size(), 2);
        // The squares end at columns 120 and 240, so column 200 tells the pages apart and shows
        // that their order is kept.
        QVERIFY(!Black(pages[0].image, 200, 10));
        QVERIFY(Black(pages[1].image, 200, 10));

        // A colour TIFF of two pages.
        const QString tiff = path(u"colour.tif"_s);
        {
            QList<FaxPageImage> asFax;
            for (int side : {40, 80}) {
                FaxPageImage page;
                // The threshold keeps black and white areas solid, where another dither could
                // scatter dots.
                page.image =
                    SquarePicture(800, 100, side)
                        .convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
                asFax << page;
            }
            // The writer keeps index 1 black; any bilevel TIFF will do as a document.
            QString error;
            QVERIFY(WriteFaxFile(tiff, asFax, &error));
        }
        pages = convert(tiff);
        QCOMPARE(pages.size(), 2);
    }

    void textIsSetInItsFont()
    {
        const QString text = path(u"letter.txt"_s);
        QString body;
        for (int line = 0; line < 130; ++line)
            body += u"Строка %1: Съешь же ещё этих мягких французских булок, да выпей чаю.\n"_s.arg(
                line);
        WriteFile(text, body.toUtf8());
        // Plain text in the standard font: more lines than a page holds go on to a second page.
        const QList<FaxPageImage> plain = convert(text);
        QVERIFY(plain.size() >= 2);
        // The height of a page in normal resolution, filled up or not.
        QCOMPARE(plain[0].image.height(), 1143);
        // Enhanced text in its font draws other pixels.
        FaxConvertOptions options;
        options.enhancedFont = QFont(u"DejaVu Serif"_s, 16);
        QString error;
        bool aborted = false;
        const QString enhanced = path(u"enhanced.tif"_s);
        // Called directly, because convert() asks for the kind without enhanced text and would get
        // plain text again.
        QVERIFY(ConvertToFaxFile(text, FaxDocument::EnhancedText, enhanced, options, {}, &error,
                                 &aborted));
        QList<FaxPageImage> pages;
        QVERIFY(ReadFaxFile(enhanced, &pages, &error));
        QVERIFY(pages[0].image != plain[0].image);
        QVERIFY(pages.size() > plain.size()); // a larger font needs more pages
        // Something is drawn at all.
        int black = 0;
        // Counts in 60 rows of 720 columns near the top left. An empty page gives 0 there, so 500
        // of the 43200 pixels are enough to show text.
        for (int y = 80; y < 140; ++y)
            for (int x = 80; x < 800; ++x)
                black += Black(pages[0].image, x, y) ? 1 : 0;
        QVERIFY(black > 500);
    }

    void damagedDocumentsGiveNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const QByteArray pcx = PcxOf(SquarePicture(300, 200, 60));
        // The 128 bytes of the header and 172 of picture. A line with the square takes 10 bytes,
        // so only 17 of the 200 lines are whole, and there is no palette.
        QTest::newRow("PCX cut short") << u"cut.pcx"_s << pcx.left(300);
        // Ends inside the header, before the bytes per line at 66.
        QTest::newRow("PCX of no size") << u"empty.pcx"_s << pcx.left(60);
        QByteArray huge = pcx;
        // The last column becomes 0x7fff, so the header claims a width of 32768.
        huge[8] = char(0xff);
        huge[9] = char(0x7f);
        QTest::newRow("PCX too large") << u"huge.pcx"_s << huge;
        // A header for 20000 lines of 3 x 65534 bytes over a few bytes of picture.
        QByteArray promising = pcx.left(140);
        promising[3] = char(8);
        promising[65] = char(3);
        promising[66] = char(0xfe);
        promising[67] = char(0xff);
        // 0x4e1f is 19999, the last column and row. The header thus promises 20000 * 3 * 65534
        // bytes, nearly four billion, with 12 bytes behind it.
        promising[8] = char(0x1f);
        promising[9] = char(0x4e);
        promising[10] = char(0x1f);
        promising[11] = char(0x4e);
        QTest::newRow("PCX promising gigabytes") << u"promising.pcx"_s << promising;
        // 8000 x 8000 of grey, every byte of it there: more than a page has.
        QByteArray poster = pcx.left(128);
        // 0x1f3f is 7999, the last column and row, and 0x1f40 below is the 8000 bytes of a line.
        poster[8] = char(0x3f);
        poster[9] = char(0x1f);
        poster[10] = char(0x3f);
        poster[11] = char(0x1f);
        poster[66] = char(0x40);
        poster[67] = char(0x1f);
        // Each zero is replaced by ff 00, a run of 63 black pixels. The division gives 1015873
        // runs, one pixel short of 64000000, so one more run is added. The length of 2 is given
        // because a zero byte would end the string.
        poster += QByteArray(8000LL * 8000 / 63 + 1, '\0').replace('\0', QByteArray("\xff\x00", 2));
        QTest::newRow("PCX larger than a page") << u"poster.pcx"_s << poster;
        // A directory that names its one page twice.
        QByteArray twice("\xb1\x68\xde\x3a\x10\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00", 16);
        twice += pcx;
        QTest::newRow("DCX naming a page twice") << u"twice.dcx"_s << twice;
        // The offset is 65535 in a file of 12 bytes.
        QTest::newRow("DCX pointing past its end")
            << u"past.dcx"_s << QByteArray("\xb1\x68\xde\x3a\xff\xff\x00\x00\x00\x00\x00\x00", 12);
        // Only the mark, without even the zero that closes the directory.
        QTest::newRow("DCX without pages") << u"none.dcx"_s << QByteArray("\xb1\x68\xde\x3a", 4);
        QTest::newRow("BMP of text") << u"text.bmp"_s << QByteArray("not a picture");
        QTest::newRow("TIFF of text") << u"text.tif"_s << QByteArray("not a picture");
    }

    void damagedDocumentsGiveNoFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString document = path(name);
        WriteFile(document, content);
        const QString output = document + u".fax.tif"_s;
        QString error;
        bool aborted = false;
        // The kind is used without a check, so every name in the table must have an extension that
        // is taken.
        QVERIFY(!ConvertToFaxFile(document, *FaxDocumentOf(document, false), output, {}, {}, &error,
                                  &aborted));
        QVERIFY(!error.isEmpty());
        // A refusal has an error text and is not reported as a stop, so a caller can tell the two
        // apart.
        QVERIFY(!aborted);
        QVERIFY(!QFile::exists(output));
    }

    void aStoppedConversionLeavesNoFile()
    {
        const QString bitmap = path(u"stop.bmp"_s);
        QVERIFY(SquarePicture(400, 300, 100).save(bitmap, "BMP"));
        const QString output = path(u"stop.fax.tif"_s);
        QString error;
        bool aborted = false;
        int asked = 0;
        // Returning true lets the conversion go on. The first question gives 1 < 2 and the second
        // 2 < 2, so it is stopped at the second, when work has already begun.
        QVERIFY(!ConvertToFaxFile(
            bitmap, FaxDocument::Bitmap, output, {}, [&](qint64, qint64) { return ++asked < 2; },
            &error, &aborted));
        QVERIFY(aborted);
        QVERIFY(!QFile::exists(output));
    }
};

QTEST_MAIN(tst_faxconverter)
#include "tst_faxconverter.moc"
