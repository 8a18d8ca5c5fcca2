// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/SystemErrors.h"
#include "platform/text/TextCodec.h"

#include <cerrno>

#include <QStringDecoder>
#include <QTest>

class TestTextCodec : public QObject {
    Q_OBJECT

private slots:
    void windows1251AgreesWithQtAtEveryLengthAndOffset();
    void roundTripKeepsEveryByte();
    void decodeTextTellsUtf8FromWindows1251();
    void systemErrorsAreSaidInRussian_data();
    void systemErrorsAreSaidInRussian();
};

void TestTextCodec::windows1251AgreesWithQtAtEveryLengthAndOffset()
{
    // Every byte value, in blocks that start and end anywhere: the fast paths work on sixteen
    // bytes at a time and must agree with the code page everywhere.
    QByteArray all;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            all.append(char((i * (round + 1)) & 0xFF));
    all += QByteArray(40, ' ') + QByteArray::fromHex("c0e0dfffa8b8b9") + QByteArray(20, 'x');
    for (int start = 0; start < 24; ++start) {
        for (const int length : {0, 1, 15, 16, 17, 31, 33, 200, int(all.size()) - start}) {
            const QByteArray piece = all.mid(start, length);
            QStringDecoder reference("windows-1251");
            const QString expected = reference(piece);
            const QString got = FromCp1251(piece);
            QCOMPARE(got.size(), piece.size());
            for (qsizetype i = 0; i < piece.size(); ++i) {
                // Qt leaves the one unassigned byte (98) undefined; we keep it as U+0098.
                if (expected.at(i) != QChar::ReplacementCharacter)
                    QCOMPARE(got.at(i), expected.at(i));
            }
        }
    }
    QCOMPARE(FromCp1251(QByteArray::fromHex("c0e0dfffa8b8b9")), QStringLiteral("АаЯяЁё№"));
}

void TestTextCodec::roundTripKeepsEveryByte()
{
    // Unreadable bytes (a table read with a wrong password) must survive a read and a write.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QCOMPARE(ToCp1251(FromCp1251(all)), all);
}

void TestTextCodec::decodeTextTellsUtf8FromWindows1251()
{
    const QString text = QStringLiteral("Привет, мир");
    QCOMPARE(DecodeText(text.toUtf8()), text);
    QCOMPARE(DecodeText(ToCp1251(text)), text);
    QCOMPARE(DecodeText(QByteArray("\xEF\xBB\xBFplain")), QStringLiteral("plain"));
    QCOMPARE(TrimBlanks(QStringLiteral("\t Ж \r\n")), QStringLiteral("Ж"));
}

void TestTextCodec::systemErrorsAreSaidInRussian_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("said");
    QTest::newRow("refused") << ECONNREFUSED << QStringLiteral("в соединении отказано");
    QTest::newRow("full disk") << ENOSPC << QStringLiteral("на диске нет места");
    QTest::newRow("no file") << ENOENT << QStringLiteral("нет такого файла или папки");
    // One without a text of ours keeps its number and the system's words.
    QTest::newRow("other") << EXDEV << QStringLiteral("ошибка системы %1 (").arg(EXDEV);
}

void TestTextCodec::systemErrorsAreSaidInRussian()
{
    QFETCH(int, error);
    QFETCH(QString, said);
    QVERIFY2(SystemErrorText(error).startsWith(said), qPrintable(SystemErrorText(error)));
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
