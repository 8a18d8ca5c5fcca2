// SPDX-License-Identifier: GPL-3.0-or-later
// Other programs agree with our RTF: pandoc writes files we read, unrtf reads files we write.
#include "RtfDescription.h"
#include "organizer/engine/Rtf.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// Runs a program found on the PATH to its end and returns what it wrote to standard output. All
// failures end in qFatal, which aborts the test program, so a caller never has to tell an error
// from empty output.
QByteArray Run(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        qFatal("%s is not installed (scripts/test.sh installs it)", qPrintable(program));
    QProcess process;
    process.start(path, arguments);
    // waitForFinished returns false for a process that never started as well as for one still
    // running after 60 seconds, so this one condition covers both, and the exit code covers errors
    // the program reports itself.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

} // namespace

class TestRtfInterop : public QObject {
    Q_OBJECT

private slots:
    void pandocOutputLoadsWithItsFormats();
    void unrtfReadsOurWords();
};

void TestRtfInterop::pandocOutputLoadsWithItsFormats()
{
    const QByteArray rtf = Run(u"pandoc"_s, {u"-s"_s, u"-f"_s, u"markdown"_s, u"-t"_s, u"rtf"_s,
                                             QStringLiteral(RTF_FIXTURES "/pandoc.md")});
    QTextDocument document;
    rtf::Read(rtf, &document);
    // One string per paragraph: its runs are joined with " + ", and each run gives its text, its
    // format letters, then size and family. A run split in two or a lost bold would change the
    // string.
    const QStringList lines = DescribeDocument(document);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), u"L «Привет, » 12 Helvetica + «жирный» b 12 Helvetica + « мир и » 12 "
                          u"Helvetica + «курсив» i 12 Helvetica + « тоже.» 12 Helvetica"_s);
    QCOMPARE(lines.at(1), u"L «Второй абзац.» 12 Helvetica"_s);
}

void TestRtfInterop::unrtfReadsOurWords()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(u"Список покупок: "_s);
    cursor.insertText(u"хлеб"_s, bold);
    // The empty format is given explicitly, since insertText without one goes on in the format
    // before the cursor and would make this text bold too.
    cursor.insertText(u" и Milch, 5 € ✓"_s, QTextCharFormat());
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    // createList makes the current block its first item, so a new block has to come first or the
    // sentence above would become the list item.
    cursor.insertBlock();
    cursor.createList(bullets);
    cursor.insertText(u"молоко"_s);

    QTemporaryDir folder;
    const QString path = folder.filePath(u"notes.rtf"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rtf::Write(document));
    file.close();

    // unrtf's HTML gives every character (its plain text output knows no Cyrillic).
    QTextDocument html;
    html.setHtml(QString::fromUtf8(Run(u"unrtf"_s, {u"--html"_s, path})));
    const QString text = html.toPlainText();
    // Each piece is looked for by itself, because the bold word and the list item reach the HTML
    // as separate runs and blocks whose spacing is not under test.
    for (const QString& word : {u"Список покупок:"_s, u"хлеб"_s, u"и Milch, 5 € ✓"_s, u"молоко"_s})
        QVERIFY2(text.contains(word), qPrintable(text));
}

QTEST_MAIN(TestRtfInterop)
#include "tst_rtfinterop.moc"
