// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ini/IniFile.h"
#include "platform/text/TextCodec.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTest>

#include <unistd.h>

// Runs IniFile against real files and compares both what it reads back and the exact bytes it
// leaves on disk. Each test makes its own TestDataFolder and its own IniFile, so no state passes
// between tests and their order does not matter. Tests whose name has a twin ending in _data run
// once per row of the table the twin fills, and take the row's values with QFETCH. Most
// expectations fix the file byte for byte, so a change in spacing, line ends or key order shows up
// here even when the values still read back correctly.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void missingFileGivesDefaultsAndFirstWriteCreatesIt();
    void valuesRoundTripAsTheFileShowsThem();
    void presentButEmptyKeyGivesEmptyText();
    void truthValues_data();
    void truthValues();
    void integers_data();
    void integers();
    void windows1251FileIsReadAndRewrittenAsUtf8();
    void firstOfDuplicateKeysWinsAndIsTheOneWritten();
    void garbageLinesAndNoFinalNewline();
    void namesMatchAnyCaseAndKeepTheirSpelling();
    void sectionsAreKeptApart();
    void lineBreakInValueCannotAddKeys();
    void namesTheFileCannotHoldAreRefused_data();
    void namesTheFileCannotHoldAreRefused();
    void writeReplacesTheFileWholeNotInPlace();
    void writeToImpossiblePathFails();
    void deletedFileGivesDefaultsAndTouchesNothingElse();
};

void TestIniFile::missingFileGivesDefaultsAndFirstWriteCreatesIt()
{
    TestDataFolder folder;
    IniFile ini(folder.filePath(QStringLiteral("dvorlin.ini")));
    // There is no file yet, so each reader has to hand back the default it was given and must not
    // report an error or an empty value.
    QCOMPARE(
        ini.readString(QStringLiteral("SKINS"), QStringLiteral("NAME"), QStringLiteral("Retro")),
        QStringLiteral("Retro"));
    QCOMPARE(ini.readInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE0"), 3), 3);
    QCOMPARE(ini.readBool(QStringLiteral("SKINS"), QStringLiteral("CHECK"), true), true);
    QVERIFY(!ini.sectionExists(QStringLiteral("PAGES")));
    // Reading and asking for a section must not create the file as a side effect, so this is
    // checked before the first write.
    QVERIFY(!folder.exists(QStringLiteral("dvorlin.ini")));

    QVERIFY(ini.writeInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE0"), 2));
    // The first write makes the file, the section header and the key together. Lines end in a bare
    // LF, and no blank line precedes the first section.
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")), QByteArray("[PAGES]\nPAGE0=2\n"));
    // The section was written as PAGES and is asked for in lower case, so the lookup has to ignore
    // case here too.
    QVERIFY(ini.sectionExists(QStringLiteral("pages")));
}

void TestIniFile::valuesRoundTripAsTheFileShowsThem()
{
    TestDataFolder folder;
    IniFile ini(folder.filePath(QStringLiteral("dvorlin.ini")));
    // Cyrillic letters, a long dash and angle quotes take several bytes each in UTF-8, so a writer
    // that narrowed the text to Latin-1 would lose them.
    const QString name = QStringLiteral("Пётр Ёлкин — «дом»");
    QVERIFY(ini.writeString(QStringLiteral("MAIN"), QStringLiteral("NAME"), name));
    QVERIFY(ini.writeInteger(QStringLiteral("PHONE"), QStringLiteral("MAXRECORD"), -42));
    QVERIFY(ini.writeBool(QStringLiteral("PHONE"), QStringLiteral("MONITOR"), true));
    QVERIFY(ini.writeBool(QStringLiteral("SKINS"), QStringLiteral("CHECK"), false));

    // Each value is on disk at once, in the form a person or another program expects.
    const QByteArray expected = QStringLiteral("[MAIN]\nNAME=%1\n\n[PHONE]\nMAXRECORD=-42\n"
                                               "MONITOR=1\n\n[SKINS]\nCHECK=0\n")
                                    .arg(name)
                                    .toUtf8();
    // Sections appear in the order of their first write with one blank line between them, and the
    // second PHONE key joins the existing section instead of opening another.
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")), expected);

    // A second object on the same path has none of the first one's memory, so what it returns must
    // have come from the disk.
    IniFile other(ini.path());
    QCOMPARE(other.readString(QStringLiteral("MAIN"), QStringLiteral("NAME")), name);
    QCOMPARE(other.readInteger(QStringLiteral("PHONE"), QStringLiteral("MAXRECORD"), 0), -42);
    // The defaults here and in the next check are the opposite of what is stored, so a reader that
    // fell back to its default would fail.
    QCOMPARE(other.readBool(QStringLiteral("PHONE"), QStringLiteral("MONITOR"), false), true);
    QCOMPARE(other.readBool(QStringLiteral("SKINS"), QStringLiteral("CHECK"), true), false);

    // Rewriting a key changes its value only.
    QVERIFY(ini.writeInteger(QStringLiteral("PHONE"), QStringLiteral("MAXRECORD"), 60));
    // This object had already read 42 with a minus sign before the other one wrote 60. It has to
    // notice the new file and must not answer from what it loaded earlier.
    QCOMPARE(other.readInteger(QStringLiteral("PHONE"), QStringLiteral("MAXRECORD"), 0), 60);
    QCOMPARE(other.readString(QStringLiteral("MAIN"), QStringLiteral("NAME")), name);
}

void TestIniFile::presentButEmptyKeyGivesEmptyText()
{
    TestDataFolder folder;
    IniFile ini(folder.write(QStringLiteral("dvorlin.ini"),
                             "[NOTEBOOK]\nFILENAME=\n[PULT]\nPad1Edit=   \n"));
    // A key that is present but empty beats the text default "x". QString() compares equal to any
    // empty string, so null and empty both pass.
    QCOMPARE(
        ini.readString(QStringLiteral("NOTEBOOK"), QStringLiteral("FILENAME"), QStringLiteral("x")),
        QString());
    // Blanks after the equals sign are trimmed, so a value made of three spaces counts as empty
    // and not as "   ".
    QCOMPARE(
        ini.readString(QStringLiteral("PULT"), QStringLiteral("Pad1Edit"), QStringLiteral("x")),
        QString());
    // For numbers and truth values an empty text is no answer, unlike for strings: the default 7
    // comes back, and in the next check the default true.
    QCOMPARE(ini.readInteger(QStringLiteral("NOTEBOOK"), QStringLiteral("FILENAME"), 7), 7);
    QCOMPARE(ini.readBool(QStringLiteral("NOTEBOOK"), QStringLiteral("FILENAME"), true), true);
}

void TestIniFile::truthValues_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("0") << QByteArray("0") << false;
    // Zero is judged as a number: comparing the stored text with "0" alone would make this row
    // true.
    QTest::newRow("00") << QByteArray("00") << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("2") << QByteArray("2") << true;
    QTest::newRow("-1") << QByteArray("-1") << true;
    // Text that is no number at all still counts as true. The default in this row is false, so the
    // true cannot have come from it.
    QTest::newRow("text") << QByteArray("yes") << true;
    QTest::newRow("blanks around") << QByteArray("  0  ") << false;
}

void TestIniFile::truthValues()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, expected);
    TestDataFolder folder;
    IniFile ini(folder.write(QStringLiteral("dvorlin.ini"), "[SOUND]\nSYSTEM=" + stored + "\n"));
    // The default is the negation of the expected result, so no row can pass merely because the
    // key was not found or not understood.
    QCOMPARE(ini.readBool(QStringLiteral("SOUND"), QStringLiteral("SYSTEM"), !expected), expected);
}

void TestIniFile::integers_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QByteArray("120") << 120;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    // The dollar sign marks hexadecimal: 1F is 1 * 16 + 15 = 31.
    QTest::newRow("hex as Delphi wrote it") << QByteArray("$1F") << 31;
    QTest::newRow("hex C style") << QByteArray("0x10") << 16;
    // Leading digits are not salvaged: the result is the default 99, not 12.
    QTest::newRow("not a number") << QByteArray("12abc") << 99;
    // 99999999999 is beyond the largest 32-bit int, 2147483647, so the default is returned and not
    // a wrapped or clamped number.
    QTest::newRow("too large") << QByteArray("99999999999") << 99;
}

void TestIniFile::integers()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    TestDataFolder folder;
    IniFile ini(
        folder.write(QStringLiteral("dvorlin.ini"), "[PHONE]\nANSWERRINGS=" + stored + "\n"));
    // The default 99 is also the expected value of the two rows that cannot be parsed, so it has
    // to change together with them. No valid row expects 99, which keeps the two outcomes apart.
    QCOMPARE(ini.readInteger(QStringLiteral("PHONE"), QStringLiteral("ANSWERRINGS"), 99), expected);
}

void TestIniFile::windows1251FileIsReadAndRewrittenAsUtf8()
{
    TestDataFolder folder;
    const QString family = QStringLiteral("Иванов");
    // The old file is in a one-byte Cyrillic encoding with CRLF line ends. Those letters do not
    // form valid UTF-8, so the reader has to tell the encodings apart by the content.
    const QByteArray old =
        "[MAIN]\r\nFAMILY=" + ToCp1251(family) + "\r\nNAME=" + ToCp1251(u"Ёж") + "\r\n";
    IniFile ini(folder.write(QStringLiteral("dvorlin.ini"), old));
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("FAMILY")), family);

    // Adding one key rewrites the whole file, so the lines that were not touched must change
    // encoding as well. Otherwise the file would hold two encodings at once.
    QVERIFY(ini.writeString(QStringLiteral("MAIN"), QStringLiteral("SURNAME"),
                            QStringLiteral("Петрович")));
    const QByteArray now = folder.read(QStringLiteral("dvorlin.ini"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Calling the decoder only prepares the conversion; turning the result into a QString carries
    // it out. hasError() therefore has to be asked after this line.
    const QString text = utf8(now);
    QVERIFY2(!utf8.hasError(), "the rewritten file must be UTF-8");
    // The CRLF ends have become LF throughout, and the new key stands after the two old ones.
    QCOMPARE(text, QStringLiteral("[MAIN]\nFAMILY=Иванов\nNAME=Ёж\nSURNAME=Петрович\n"));
}

void TestIniFile::firstOfDuplicateKeysWinsAndIsTheOneWritten()
{
    TestDataFolder folder;
    IniFile ini(folder.write(QStringLiteral("dvorlin.ini"),
                             "[MODEM]\nCOMPORT=3\nCOMPORT=4\n[MODEM]\nCOMPORT=5\n"));
    // COMPORT occurs three times, twice in one section and once in a second section of the same
    // name. The first occurrence, 3, is the one read.
    QCOMPARE(ini.readInteger(QStringLiteral("MODEM"), QStringLiteral("COMPORT"), 0), 3);
    QVERIFY(ini.writeInteger(QStringLiteral("MODEM"), QStringLiteral("COMPORT"), 7));
    // The write must hit the same occurrence that reading uses. Had it changed the 4 or the 5, the
    // next read would still give 3 and the new value would seem lost.
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")),
             QByteArray("[MODEM]\nCOMPORT=7\nCOMPORT=4\n[MODEM]\nCOMPORT=5\n"));
}

void TestIniFile::garbageLinesAndNoFinalNewline()
{
    TestDataFolder folder;
    // Every line here but the MAIN header and the last two is something the reader must step over.
    // The last line has no newline, which matters for the write below.
    const QByteArray content = "stray text before any section\n"
                               "[MAIN]\n"
                               "; a comment=not a key\n"
                               "no equals sign here\n"
                               "=value without key\n"
                               "[broken section\n"
                               "  NAME  =  Анна  \n"
                               "FAMILY=Смирнова";
    IniFile ini(folder.write(QStringLiteral("dvorlin.ini"), content));
    // Blanks around both the key and the value are dropped. The header without a closing bracket
    // does not end MAIN, or NAME would not be found in it.
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("NAME")),
             QStringLiteral("Анна"));
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("FAMILY")),
             QStringLiteral("Смирнова"));
    // The comment line contains an equals sign, so a plain split would yield a key called "; a
    // comment". Asking for exactly that name shows that none was made.
    QCOMPARE(
        ini.readString(QStringLiteral("MAIN"), QStringLiteral("; a comment"), QStringLiteral("-")),
        QStringLiteral("-"));

    // FAMILY ends the file without a newline, so the writer has to supply one first. Without it
    // the new key would be glued to the value as "СмирноваJOB=".
    QVERIFY(ini.writeString(QStringLiteral("MAIN"), QStringLiteral("JOB"), QStringLiteral("врач")));
    // The odd lines stay where they were; the new key follows the last key of the section.
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")),
             QByteArray(content + "\nJOB=" + QStringLiteral("врач").toUtf8() + "\n"));
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("FAMILY")),
             QStringLiteral("Смирнова"));
}

void TestIniFile::namesMatchAnyCaseAndKeepTheirSpelling()
{
    TestDataFolder folder;
    IniFile ini(folder.filePath(QStringLiteral("dvorlin.ini")));
    QVERIFY(ini.writeString(QStringLiteral("MODEM"), QStringLiteral("sfDialPrefix"),
                            QStringLiteral("9,")));
    // Section and key are both asked for in another case than they were written in.
    QCOMPARE(ini.readString(QStringLiteral("modem"), QStringLiteral("SFDIALPREFIX")),
             QStringLiteral("9,"));
    // This has to find the existing entry despite the different case; an exact comparison would
    // add a second section or key.
    QVERIFY(ini.writeString(QStringLiteral("Modem"), QStringLiteral("SFDIALPREFIX"),
                            QStringLiteral("8")));
    // The value has changed, while header and key keep the spelling of the first write.
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")), QByteArray("[MODEM]\nsfDialPrefix=8\n"));
}

void TestIniFile::sectionsAreKeptApart()
{
    TestDataFolder folder;
    IniFile ini(folder.filePath(QStringLiteral("dvorlin.ini")));
    QVERIFY(
        ini.writeString(QStringLiteral("SKINS"), QStringLiteral("NAME"), QStringLiteral("Retro")));
    QVERIFY(
        ini.writeString(QStringLiteral("MAIN"), QStringLiteral("NAME"), QStringLiteral("Олег")));
    // SKINS is no longer the last section, so the key has to be inserted in the middle of the
    // file. Appended at the end, it would belong to MAIN.
    QVERIFY(ini.writeString(QStringLiteral("SKINS"), QStringLiteral("CHECK"), QStringLiteral("1")));
    QCOMPARE(ini.readString(QStringLiteral("SKINS"), QStringLiteral("NAME")),
             QStringLiteral("Retro"));
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("NAME")),
             QStringLiteral("Олег"));
    // CHECK exists in SKINS only, so a lookup that ran on past the section it was asked for would
    // be caught here.
    QCOMPARE(
        ini.readString(QStringLiteral("MAIN"), QStringLiteral("CHECK"), QStringLiteral("none")),
        QStringLiteral("none"));
    // The inserted key goes before the blank line that separates the sections, so that the gap
    // stays where it was.
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")),
             QStringLiteral("[SKINS]\nNAME=Retro\nCHECK=1\n\n[MAIN]\nNAME=Олег\n").toUtf8());
}

void TestIniFile::lineBreakInValueCannotAddKeys()
{
    TestDataFolder folder;
    IniFile ini(folder.filePath(QStringLiteral("dvorlin.ini")));
    // Written as it stands, this value would spread over three lines and bring its own PHONE
    // section with a NUMBER key.
    QVERIFY(ini.writeString(QStringLiteral("MAIN"), QStringLiteral("HOMEADRES"),
                            QStringLiteral("ул. Мира\r\n[PHONE]\nNUMBER=666")));
    QCOMPARE(
        ini.readString(QStringLiteral("PHONE"), QStringLiteral("NUMBER"), QStringLiteral("none")),
        QStringLiteral("none"));
    // CR and LF are each replaced by one space: the CRLF leaves two spaces before [PHONE], the
    // single LF leaves one before NUMBER.
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("HOMEADRES")),
             QStringLiteral("ул. Мира  [PHONE] NUMBER=666"));
}

void TestIniFile::namesTheFileCannotHoldAreRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // Each would be read back as another key or section, or as none at all.
    QTest::newRow("no key") << QStringLiteral("NEWSECTION") << QString();
    // The line would be "[PHONE]=value", which starts like a section header.
    QTest::newRow("key opening a section") << QStringLiteral("MAIN") << QStringLiteral("[PHONE]");
    QTest::newRow("key of a comment") << QStringLiteral("MAIN") << QStringLiteral(";NAME");
    // The line would be "NAME=x=value", which reads back as the key NAME with the value "x=value".
    QTest::newRow("key with '='") << QStringLiteral("MAIN") << QStringLiteral("NAME=x");
    // The reader trims blanks around keys, so this one would come back as NAME and could never be
    // found under its own spelling.
    QTest::newRow("key with blanks round it") << QStringLiteral("MAIN") << QStringLiteral(" NAME");
    QTest::newRow("key with a line break") << QStringLiteral("MAIN") << QStringLiteral("A\nNAME");
    QTest::newRow("section with ']'") << QStringLiteral("MAIN]X") << QStringLiteral("NAME");
    QTest::newRow("section with blanks") << QStringLiteral("MAIN\t") << QStringLiteral("NAME");
    // The break would leave "[MAIN]" on a line of its own, so the key would land in a section of
    // that name.
    QTest::newRow("section with a line break")
        << QStringLiteral("X\r\n[MAIN") << QStringLiteral("NAME");
}

void TestIniFile::namesTheFileCannotHoldAreRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    TestDataFolder folder;
    // MAIN has no NAME key, so a refused write that slipped through as NAME would be seen by the
    // read further down.
    const QByteArray before("[MAIN]\nCITY=Тула\n[PHONE]\nNUMBER=1\n");
    IniFile ini(folder.write(QStringLiteral("dvorlin.ini"), before));
    QString error;
    QVERIFY(!ini.writeString(section, key, QStringLiteral("value"), &error));
    QVERIFY(!error.isEmpty());
    // A refusal must come before anything is written: the file is compared byte for byte, not just
    // by its values.
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")), before);
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("NAME"), QStringLiteral("none")),
             QStringLiteral("none"));
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("CITY")),
             QStringLiteral("Тула"));
    // Names with what a file holds well inside them are written.
    QVERIFY(ini.writeString(QStringLiteral("MAIL"), QStringLiteral("IN:a%40b [x]; y"),
                            QStringLiteral("TLS")));
    // Brackets, a semicolon, a colon and blanks are fine inside a key; what counts is where they
    // stand. The lookup ignores case for such names too.
    QCOMPARE(ini.readString(QStringLiteral("mail"), QStringLiteral("in:A%40B [X]; Y")),
             QStringLiteral("TLS"));
}

void TestIniFile::writeReplacesTheFileWholeNotInPlace()
{
    // A hard link keeps the old file: had the write gone into the file in place, the link
    // would show the new text (and a crash mid-write would have left a torn file).
    TestDataFolder folder;
    const QString path = folder.write(QStringLiteral("dvorlin.ini"), "[PAGES]\nPAGE0=1\n");
    const QString keep = folder.filePath(QStringLiteral("before.ini"));
    // Both names now refer to the same file data. link() works only within one file system, which
    // holds here as both names are in the same folder.
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(keep).constData()) == 0);

    IniFile ini(path);
    QVERIFY(ini.writeInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE0"), 2));
    // The link still shows 1 while the original name shows 2, so the new text went into a new file
    // that took over the name.
    QCOMPARE(folder.read(QStringLiteral("before.ini")), QByteArray("[PAGES]\nPAGE0=1\n"));
    QCOMPARE(folder.read(QStringLiteral("dvorlin.ini")), QByteArray("[PAGES]\nPAGE0=2\n"));
    // Nothing else may remain beside the two files, such as a temporary file from the replacement.
    // QDir sorts by name unless told otherwise, hence the order in the expected list.
    const QStringList leftovers = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(leftovers, QStringList({QStringLiteral("before.ini"), QStringLiteral("dvorlin.ini")}));
}

void TestIniFile::writeToImpossiblePathFails()
{
    TestDataFolder folder;
    // The parent folders do not exist and the write is not expected to create them: it returns
    // false and fills in the error text.
    IniFile ini(folder.filePath(QStringLiteral("no/such/folder/dvorlin.ini")));
    QString error;
    QVERIFY(!ini.writeString(QStringLiteral("MAIN"), QStringLiteral("NAME"), QStringLiteral("x"),
                             &error));
    QVERIFY(!error.isEmpty());
}

void TestIniFile::deletedFileGivesDefaultsAndTouchesNothingElse()
{
    TestDataFolder folder;
    const QByteArray table("not really a table, but data all the same");
    folder.write(QStringLiteral("dvorlin.dbf"), table);
    folder.write(QStringLiteral("BASE/notebook.rtf"), "{\\rtf1 text}");
    IniFile ini(folder.filePath(QStringLiteral("dvorlin.ini")));
    QVERIFY(ini.writeInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE1"), 4));
    QVERIFY(
        ini.writeString(QStringLiteral("SKINS"), QStringLiteral("NAME"), QStringLiteral("Ocean")));

    // The file vanishes behind the back of an object that has just written to it. The reads below
    // must give the defaults, not the 4 and "Ocean" it wrote.
    QVERIFY(QFile::remove(ini.path()));
    QCOMPARE(ini.readInteger(QStringLiteral("PAGES"), QStringLiteral("PAGE1"), 0), 0);
    QCOMPARE(
        ini.readString(QStringLiteral("SKINS"), QStringLiteral("NAME"), QStringLiteral("Retro")),
        QStringLiteral("Retro"));
    // Neighbouring files, also those in a subfolder, must come through the writes and the loss of
    // the ini file unchanged.
    QCOMPARE(folder.read(QStringLiteral("dvorlin.dbf")), table);
    QCOMPARE(folder.read(QStringLiteral("BASE/notebook.rtf")), QByteArray("{\\rtf1 text}"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
