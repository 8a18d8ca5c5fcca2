// SPDX-License-Identifier: GPL-3.0-or-later
#include "RtfDescription.h"
#include "organizer/engine/Rtf.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTextCursor>

#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Checks that the notebook's RTF writer and reader agree with each other, that files in the style
// of two word processors are understood, and that damaged input still yields its text. Formatted
// documents are compared through DescribeDocument, which gives one line of text per paragraph, and
// damaged ones by their plain text only. BuildEveryFormat supplies the document for the writing
// tests, and the reading tests take theirs from fixture files or from byte strings in the test
// table.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(RTF_FIXTURES "/") + QLatin1StringView(name));
    // A missing fixture ends the whole run at once, so that it is not mistaken for a file the
    // reader found empty.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s is missing", name);
    return file.readAll();
}

QStringList Load(QByteArrayView rtf)
{
    QTextDocument document;
    rtf::Read(rtf, &document);
    return DescribeDocument(document);
}

// States the normal weight and nothing else, so family and size come from the document's default
// font. That is why plain runs are described as 8 DejaVu Sans.
QTextCharFormat Plain()
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Normal);
    return format;
}

// What the notebook's commands can make: every format, the three alignments, bullets, tabs and
// line breaks, characters inside and outside Windows-1251.
void BuildEveryFormat(QTextDocument* document)
{
    document->setDefaultFont(QFont(u"DejaVu Sans"_s, 8));
    QTextCursor cursor(document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // A new document already has one empty paragraph, so the first one is formatted in place.
    // insertBlock here would leave a blank line above the heading.
    cursor.setBlockFormat(centred);
    QTextCharFormat bold = Plain();
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    cursor.insertText(u"Заголовок"_s, bold);

    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    cursor.insertBlock(left, Plain());
    cursor.insertText(u"обычный "_s, Plain());
    // Each word in one format of its own, a plain space after each but the last.
    const std::vector<std::pair<QString, std::function<void(QTextCharFormat&)>>> words = {
        {u"жирный"_s,
         [](QTextCharFormat& f) {
             f.setFontWeight(QFont::Bold);
         }},
        {u"курсив"_s,
         [](QTextCharFormat& f) {
             f.setFontItalic(true);
         }},
        {u"подчёркнутый"_s,
         [](QTextCharFormat& f) {
             f.setFontUnderline(true);
         }},
        {u"зачёркнутый"_s,
         [](QTextCharFormat& f) {
             f.setFontStrikeOut(true);
         }},
        {u"красный"_s,
         [](QTextCharFormat& f) {
             f.setForeground(QColor(200, 0, 30));
         }},
        {u"другой шрифт"_s,
         [](QTextCharFormat& f) {
             f.setFontFamilies({u"DejaVu Serif"_s});
             f.setFontPointSize(12);
             f.setFontItalic(true);
             f.setFontWeight(QFont::Bold);
         }},
    };
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            cursor.insertText(u" "_s, Plain());
        // Each word starts again from a plain format, so no attribute carries over from the word
        // before.
        QTextCharFormat format = Plain();
        words[i].second(format);
        cursor.insertText(words[i].first, format);
    }

    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    cursor.insertBlock(right, Plain());
    // U+2028 breaks the line inside the paragraph, so this stays one block and one line in the
    // expected descriptions.
    cursor.insertText(u"справа\tтаб\u2028строка"_s, Plain());

    cursor.insertBlock(left, Plain());
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    bullets.setIndent(1);
    cursor.createList(bullets);
    cursor.insertText(u"первый"_s, Plain());
    // Without a format of its own the new block takes over the previous one's, list included, so
    // both bullets belong to one list.
    cursor.insertBlock();
    cursor.insertText(u"второй"_s, Plain());

    // A block with the left format is no longer part of the list. The second call leaves the first
    // block empty, which tests that a blank paragraph survives.
    cursor.insertBlock(left, Plain());
    cursor.insertBlock(left, Plain());
    // Mixes characters that need different treatment: letters in and outside Windows-1251, the
    // braces and backslash that RTF itself uses, and an emoji that takes two UTF-16 units.
    cursor.insertText(u"Ünïcödé ✓ € «{скобки} \\ 😀» φ"_s, Plain());
}

} // namespace

class TestRtf : public QObject {
    Q_OBJECT

private slots:
    void everyFormatSurvivesWritingAndReading();
    void writtenFileIsWindows1251WithUnicodeEscapes();
    void readsWordPadStyle();
    void readsWordStyle();
    void damagedInputLoadsWhatItCan_data();
    void damagedInputLoadsWhatItCan();
    void textThatIsNotRtfLoadsAsPlainText();
};

void TestRtf::everyFormatSurvivesWritingAndReading()
{
    QTextDocument original;
    BuildEveryFormat(&original);
    // Each line gives the alignment, a list mark if there is one, and then the runs with text,
    // style letters, size, family and colour. QColor(200, 0, 30) appears as #c8001e, as 200 is c8
    // and 30 is 1e in hexadecimal.
    const QStringList expected = {
        u"C «Заголовок» b 14 DejaVu Sans"_s,
        u"L «обычный » 8 DejaVu Sans + «жирный» b 8 DejaVu Sans + « » 8 DejaVu Sans + "
        u"«курсив» i 8 DejaVu Sans + « » 8 DejaVu Sans + «подчёркнутый» u 8 DejaVu Sans + "
        u"« » 8 DejaVu Sans + «зачёркнутый» s 8 DejaVu Sans + « » 8 DejaVu Sans + "
        u"«красный» 8 DejaVu Sans #c8001e + « » 8 DejaVu Sans + "
        u"«другой шрифт» b i 12 DejaVu Serif"_s,
        u"R «справа\tтаб\u2028строка» 8 DejaVu Sans"_s,
        u"L * «первый» 8 DejaVu Sans"_s,
        u"L * «второй» 8 DejaVu Sans"_s,
        u"L"_s,
        u"L «Ünïcödé ✓ € «{скобки} \\ 😀» φ» 8 DejaVu Sans"_s,
    };
    // The built document is described first, so a mistake in the builder or in the expected lines
    // shows up before the writer and reader are involved.
    QCOMPARE(DescribeDocument(original), expected);

    const QByteArray written = rtf::Write(original);
    QTextDocument reloaded;
    // Given the same default font as the original, so a difference in the descriptions comes from
    // the RTF and not from the new document's defaults.
    reloaded.setDefaultFont(QFont(u"DejaVu Sans"_s, 8));
    rtf::Read(written, &reloaded);
    QCOMPARE(DescribeDocument(reloaded), expected);
    // The two bullets are one list, as they were.
    QCOMPARE(reloaded.findBlockByNumber(3).textList(), reloaded.findBlockByNumber(4).textList());

    // A second round changes nothing more.
    QCOMPARE(rtf::Write(reloaded), written);
}

void TestRtf::writtenFileIsWindows1251WithUnicodeEscapes()
{
    QTextDocument document;
    BuildEveryFormat(&document);
    const QByteArray written = rtf::Write(document);
    QVERIFY(written.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    QVERIFY(written.contains("\\fcharset204 DejaVu Sans;"));
    // Only 7-bit bytes: Cyrillic as \'hh, the rest as \uN with a one-character stand-in.
    QVERIFY(std::all_of(written.begin(), written.end(), [](char c) { return uchar(c) < 0x80; }));
    QVERIFY(written.contains("\\'c7\\'e0\\'e3\\'ee\\'eb\\'ee\\'e2\\'ee\\'ea")); // Заголовок
    QVERIFY(written.contains("\\u10003?"));                                     // ✓
    QVERIFY(written.contains("\\'88"));               // € is in Windows-1251
    QVERIFY(written.contains("\\u-10179?\\u-8704?")); // 😀 as two halves
    // The braces and the backslash belong to the text here, so each is written with a backslash
    // before it. Unescaped, they would open or close groups.
    QVERIFY(written.contains("\\{\\'f1\\'ea\\'ee\\'e1\\'ea\\'e8\\} \\\\"));
    QVERIFY(written.contains("\\pnlvlblt"));
    QVERIFY(written.trimmed().endsWith('}'));
}

void TestRtf::readsWordPadStyle()
{
    const QStringList expected = {
        u"C «Покупки» b 14 Calibri"_s,
        u"L «Хлеб, » 11 Calibri + «молоко» i 11 Calibri #ff0000 + «, » 11 Calibri + "
        u"«яйца» u 11 Calibri + « » 11 Calibri + «старое» s 11 Calibri"_s,
        u"L * «Один» 11 Calibri"_s,
        u"L * «Два» 11 Calibri"_s,
        u"R «Справа\tтаб\u2028новая строка» 11 Calibri"_s,
    };
    // Load sets no default font, so the family and sizes in the expected lines have to come from
    // the file.
    QCOMPARE(Load(Fixture("wordpad.rtf")), expected);
}

void TestRtf::readsWordStyle()
{
    // Word: "\uN" with a Windows-1251 stand-in to skip, list tables, and destinations to pass
    // over (styles, document information, theme data, field instructions).
    const QStringList expected = {
        u"C «Заметка» b 16 Arial"_s,
        u"L * «Чай » 12 Times New Roman + «€ за кг» i 12 Times New Roman"_s,
        u"L * «Кофе» 12 Times New Roman"_s,
        u"L 1. «Первый» 12 Times New Roman"_s,
        u"L «φ и 😀» u 12 Times New Roman #0000ff + « link» 12 Times New Roman"_s,
    };
    QCOMPARE(Load(Fixture("word.rtf")), expected);
}

// Each row pairs broken or unusual RTF with the plain text that must still come out of it.
void TestRtf::damagedInputLoadsWhatItCan_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");

    // Cells are joined by tabs and a row ends its line. The empty cell between c and d leaves two
    // tabs in a row.
    QTest::newRow("table rows, cells apart by tabs")
        << QByteArray("{\\rtf1 \\trowd\\cellx1000\\cellx2000 \\intbl a\\cell b\\cell\\row "
                      "\\trowd \\intbl c\\cell\\cell d\\cell\\row after\\par}")
        << u"a\tb\nc\t\td\nafter"_s;
    // Text after the surplus braces is kept too: reading does not stop when the outermost group
    // closes.
    QTest::newRow("closing braces too many")
        << QByteArray("{\\rtf1 {\\b one}} two}}} three") << u"one two three"_s;
    QTest::newRow("groups left open") << QByteArray("{\\rtf1 {\\i one {\\b two") << u"one two"_s;
    QTest::newRow("cut hex escape at the end") << QByteArray("{\\rtf1 ab\\'e") << u"ab"_s;
    // Only the mark of the bad escape is dropped and its two letters stay as text. The valid \'e0
    // after it still becomes the Cyrillic а.
    QTest::newRow("hex escape with a bad digit")
        << QByteArray("{\\rtf1\\ansicpg1251 a\\'zzb\\'e0}") << u"azzbа"_s;
    // A reader that called itself for each brace could run out of stack on this. The word after
    // the groups shows that the nesting was also unwound correctly.
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(10000, '{') + "deep" + QByteArray(10000, '}') + " after}";
    QTest::newRow("10 000 nested groups") << deep << u"deep after"_s;
    QByteArray deeper = "{\\rtf1 ";
    deeper += QByteArray(300000, '{') + "deeper" + QByteArray(300000, '}') + " after}";
    QTest::newRow("300 000 nested groups") << deeper << u"deeper after"_s;
    // The first size does not fit an integer and the second is negative. Neither may cost any
    // text.
    QTest::newRow("huge font size")
        << QByteArray("{\\rtf1 \\fs99999999999999999999 big \\fs-40 small}") << u"big small"_s;
    QTest::newRow("unicode values out of range")
        << QByteArray("{\\rtf1 a\\u99999999999?b\\u-99999?c\\u0?d}") << u"abcd"_s;
    // The length runs past the end of the input, so all that is left counts as binary data and
    // only the text before it remains.
    QTest::newRow("binary data longer than the file")
        << QByteArray("{\\rtf1 text\\bin999999999 abc}") << u"text"_s;
    // An unknown word is skipped however long it is. The blank after it ends the word and is not
    // text, hence "xy".
    QTest::newRow("a control word of 200 letters")
        << QByteArray("{\\rtf1 x\\") + QByteArray(200, 'a') + QByteArray(" y}") << u"xy"_s;
    // The opening is cut off before the version number. It must still count as RTF and give an
    // empty document, not show its own characters.
    QTest::newRow("only the start") << QByteArray("{\\rtf") << QString();
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 end\\") << u"end"_s;
    QTest::newRow("colour and font numbers that do not exist")
        << QByteArray("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf99\\f77\\highlight-4 ok}")
        << u"ok"_s;
    // The font must be registered with its character set even without the semicolon, since that
    // set decides how the three bytes are read.
    QTest::newRow("font table without its closing semicolon")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset204 Arial}}\\f0 \\'cf\\'f0\\'e8}")
        << u"При"_s;
    QTest::newRow("unicode skip larger than what follows")
        << QByteArray("{\\rtf1\\uc9 \\u1046 ab}c}") << u"Жc"_s;
}

void TestRtf::damagedInputLoadsWhatItCan()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QTextDocument document;
    rtf::Read(rtf, &document);
    QCOMPARE(document.toPlainText(), text);
    // Whatever was read can be written and read again.
    QTextDocument again;
    // A document made from broken input must itself be written as sound RTF, with the text
    // unchanged on the second reading.
    rtf::Read(rtf::Write(document), &again);
    QCOMPARE(again.toPlainText(), text);
}

void TestRtf::textThatIsNotRtfLoadsAsPlainText()
{
    QTextDocument document;
    rtf::Read(QByteArray("Просто текст\nвторая строка"), &document);
    QCOMPARE(document.toPlainText(), u"Просто текст\nвторая строка"_s);
    // These bytes are not valid UTF-8, so they are read as Windows-1251, unlike the UTF-8 text
    // above.
    rtf::Read(QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2"), &document); // Windows-1251
    QCOMPARE(document.toPlainText(), u"Привет"_s);
    // The same document is used for all three calls, so each must replace what was there. Empty
    // input leaves it empty and does not keep the previous text.
    rtf::Read(QByteArray(), &document);
    QCOMPARE(document.toPlainText(), QString());
}

// Text documents with fonts need a GUI application object, which the guiless test main would not
// create.
QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
