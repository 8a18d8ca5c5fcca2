// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/Card.h"
#include "organizer/TContact.h"
#include "organizer/TEvent.h"
#include "organizer/TPreViewPRN.h"
#include "organizer/TTasks.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

// Whether anything but white is drawn in the area.
bool inked(const QImage& image, const QRect& area)
{
    // Both loops include the last row and column, because QRect's bottom() and right() still
    // belong to it: QRect(10, 10, 100, 14) scans x 10 to 109 and y 10 to 23. The area must lie
    // inside the image, since a pixel outside has an invalid colour and would count as ink.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return true;
    return false;
}

} // namespace

class TestCard : public QObject {
    Q_OBJECT

private slots:
    void contactCardShowsFrameCaptionsValuesAndPhoto();
    void noValueIsDrawnOverItsCaption();
    void printTilesForAPageSmallerThanTheCard();
    void printedPagesAndSavedBitmap();
};

void TestCard::contactCardShowsFrameCaptionsValuesAndPhoto()
{
    TestDataFolder folder;
    TestOrganizer state(folder.paths(), folder.filePath(QStringLiteral("key")));
    TPreViewPRN preview;
    TContact contact(state, nullptr, &preview);
    // The spaces around the surname must not reach the card: the two boxes give "Иванов Иван ",
    // each part followed by one space.
    contact.box(QStringLiteral("SURNAME"))->setText(QStringLiteral("  Иванов "));
    contact.box(QStringLiteral("NAME"))->setText(QStringLiteral("Иван"));
    contact.box(QStringLiteral("PHONEWORK"))->setText(QStringLiteral("123-45-67"));
    const CardContent content = contact.cardContent();
    QCOMPARE(content.values.first().text, QStringLiteral("Иванов Иван "));
    // Built from two corner points, both inside the box, so it is 71 x 91 pixels.
    QCOMPARE(content.photoBox, QRect(QPoint(425, 10), QPoint(495, 100)));

    ScriptedPrompter prompter;
    QImage shown;
    // Queued before the click on PrintButton, because the preview opens and ends within that
    // click. The picture is copied out while the dialog still exists.
    prompter.answerDialog([&shown](QDialog& dialog) {
        shown = dynamic_cast<TPreViewPRN&>(dialog).picture();
        return int(QDialog::Accepted);
    });
    QImage photo(50, 50, QImage::Format_RGB32);
    photo.fill(QColor(200, 20, 20));
    // The photo goes into a copy of the content, so the preview is checked for its size only and
    // the photo through DrawCard.
    CardContent withPhoto = content;
    withPhoto.photo = photo;
    contact.findChild<QToolButton*>(QStringLiteral("PrintButton"))->click();
    QCOMPARE(shown.size(), QSize(500, 300));

    const QImage card = DrawCard(withPhoto);
    QCOMPARE(card.size(), QSize(500, 300));
    // The frame: black along its edges, white inside and outside its corners' reach.
    QCOMPARE(card.pixelColor(250, 5).value() < 80, true);
    QCOMPARE(card.pixelColor(5, 150).value() < 80, true);
    QCOMPARE(card.pixelColor(250, 290).value() < 80, true);
    // Five pixels below the bottom line of the frame, yet still inside the 300 pixel height.
    QCOMPARE(card.pixelColor(250, 295), QColor(Qt::white));
    // A caption, a value in their places, and an empty place stays white.
    QVERIFY(inked(card, QRect(10, 10, 100, 14)));  // "Фамилия, Имя, Отчество"
    QVERIFY(inked(card, QRect(80, 210, 60, 14)));  // the work phone
    QVERIFY(!inked(card, QRect(80, 130, 60, 14))); // no home phone
    // The photo fills its box.
    QCOMPARE(card.pixelColor(460, 55), QColor(200, 20, 20));
    // Five pixels left of the photo box, which starts at x 425; the red pixel checked before it is
    // the middle of the box.
    QCOMPARE(card.pixelColor(420, 55), QColor(Qt::white));
}

void TestCard::noValueIsDrawnOverItsCaption()
{
    TestDataFolder folder;
    TestOrganizer state(folder.paths(), folder.filePath(QStringLiteral("key")));
    TContact contact(state, nullptr, nullptr);
    TTasks task(state, nullptr, nullptr);
    TEvent event(state, nullptr, nullptr);
    // A size in pixels keeps the measured texts independent of the screen's resolution.
    QFont captionFont(QStringLiteral("DejaVu Sans"));
    captionFont.setPixelSize(12);
    captionFont.setBold(true);
    captionFont.setItalic(true);
    QFont valueFont = captionFont;
    valueFont.setItalic(false);
    // The list type is spelled out because the three pointers have different types and only their
    // common base lets one loop take them.
    for (RecordDialog* dialog : std::initializer_list<RecordDialog*>{&contact, &task, &event}) {
        for (QLineEdit* box : dialog->findChildren<QLineEdit*>())
            box->setText(QStringLiteral("+7 495 123-45-67"));
        CardContent content = dialog->cardContent();
        content.photo = QImage(10, 10, QImage::Format_RGB32);
        const PlacedCardTexts placed = PlaceCardTexts(content, captionFont, valueFont);
        // Placing may move values but not drop any, not even the empty ones skipped below.
        QCOMPARE(placed.values.size(), content.values.size());
        for (const CardText& value : placed.values) {
            if (value.text.isEmpty())
                continue;
            // The position is the top left corner of the text, and the metrics give the rectangle
            // it covers from there.
            const QRect drawn(value.at, QFontMetrics(valueFont).size(0, value.text));
            QVERIFY(drawn.right() < 495);
            QVERIFY(!content.photoBox.intersects(drawn));
            for (const CardText& caption : placed.captions) {
                const QRect under(caption.at, QFontMetrics(captionFont).size(0, caption.text));
                QVERIFY2(!drawn.intersects(under),
                         qPrintable(dialog->objectName() + u": " + value.text + u" over " +
                                    caption.text));
            }
        }
    }
}

void TestCard::printTilesForAPageSmallerThanTheCard()
{
    // 1000 x 750 dots hold 200 x 150 picture pixels: three columns of two tiles each.
    const QList<PrintTile> tiles = PrintTiles(QSize(500, 300), QSize(1000, 750));
    // The page shows each picture pixel as 5 x 5 dots: 500 / 200 rounds up to three columns, 300 /
    // 150 gives two rows.
    QCOMPARE(tiles.size(), 6);
    QCOMPARE(tiles.at(0).source, QRect(0, 0, 200, 150));
    // Tiles run down a column before the next column starts, so the second lies below the first.
    QCOMPARE(tiles.at(1).source, QRect(0, 150, 200, 150));
    QCOMPARE(tiles.at(2).source, QRect(200, 0, 200, 150));
    QCOMPARE(tiles.at(5).source, QRect(400, 150, 100, 150));
    // The last column has only 500 - 400 = 100 pixels left. It keeps the scale and covers 500 dots
    // of the page instead of being stretched to 1000.
    QCOMPARE(tiles.at(5).target, QRect(0, 0, 500, 750));
    // A page that holds the whole card: one tile.
    QCOMPARE(PrintTiles(QSize(500, 300), QSize(4000, 3000)).size(), 1);
    // A page too small for a single picture pixel gives no tiles at all.
    QVERIFY(PrintTiles(QSize(500, 300), QSize(3, 3)).isEmpty());
}

void TestCard::printedPagesAndSavedBitmap()
{
    TestDataFolder folder;
    TPreViewPRN preview;
    preview.setPicture(DrawCard({}));
    ScriptedPrompter prompter;

    // The name is chosen without an extension; the file read back below is card.bmp, so saving has
    // to add it.
    prompter.chooseFile(folder.filePath(QStringLiteral("card")));
    preview.saveAsBitmap();
    QCOMPARE(prompter.lastAsked().text, QStringLiteral("print.bmp"));
    QImageReader reader(folder.filePath(QStringLiteral("card.bmp")));
    QCOMPARE(reader.format(), QByteArray("bmp"));
    QCOMPARE(reader.size(), QSize(500, 300));

    // Printed to a PDF file at 300 dots per inch on A6: the card takes several pages.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("card.pdf")));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A6));
    QString error;
    QVERIFY2(PrintPicture(printer, preview.picture(), &error), qPrintable(error));
    const QByteArray pdf = folder.read(QStringLiteral("card.pdf"));
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The expected count comes from the printer's own paint area, so it follows whatever margins
    // the page layout has. The next check makes sure that several pages are really tested.
    const int expected = int(PrintTiles(QSize(500, 300), page.size()).size());
    QVERIFY(expected > 1);
    // The [^s] keeps the /Pages node, the root of the page tree, out of the count, and \s* accepts
    // the key and its value with or without a space between them.
    QCOMPARE(int(QString::fromLatin1(pdf).count(
                 QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")))),
             expected);
}

QTEST_MAIN(TestCard)
#include "tst_card.moc"
