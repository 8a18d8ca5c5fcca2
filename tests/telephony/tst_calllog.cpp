// SPDX-License-Identifier: GPL-3.0-or-later
// The list of calls on disk: what a caller sends as a name comes back as it went in (but for
// control characters), stays on its own line and reads in another CSV reader; the calls are
// there after a restart; the file is cut to the newest calls without losing one added while it
// is rewritten; a damaged file gives back its good lines.
#include "telephony/engine/CallLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

CallRecord Call(int n, const QString& name = QString(), CallOutcome outcome = CallOutcome::Missed)
{
    CallRecord record;
    record.time = QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(n);
    record.number = u"+7495%1"_s.arg(n, 7, 10, QChar(u'0'));
    record.name = name.isNull() ? u"Абонент %1"_s.arg(n) : name;
    record.outcome = outcome;
    record.seconds = n % 500;
    record.message = n % 3 == 0 ? u"msg%1"_s.arg(n) : QString();
    return record;
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The calls a fresh CallLog reads from the file.
QList<CallRecord> Reload(const QString& path, int* skipped = nullptr)
{
    CallLog log(path);
    QString error;
    if (!log.load(&error, skipped))
        qWarning("%s", qPrintable(error));
    return log.records();
}

} // namespace

class TestCallLog : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { QFile::remove(path()); }

    void namesComeBack_data();
    void namesComeBack();
    void everyOutcomeComeBack();
    void longFieldsAreCut();
    void pythonReadsTheFile();
    void trimmingKeepsTheNewestAndEveryAppend();
    void aLongFileIsTrimmedAtLoad();
    void damagedFileGivesItsGoodLines_data();
    void damagedFileGivesItsGoodLines();
    void appendAfterATruncatedLine();
    void unwritableFileSaysWhy();

private:
    QString path() const { return m_dir.filePath(u"calls.csv"_s); }
    QTemporaryDir m_dir;
};

void TestCallLog::namesComeBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"Иван Петров"_s << u"Иван Петров"_s;
    QTest::newRow("comma") << u"Петров, Иван"_s << u"Петров, Иван"_s;
    QTest::newRow("quotes") << u"ООО \"Рога и копыта\""_s << u"ООО \"Рога и копыта\""_s;
    QTest::newRow("only a quote") << u"\""_s << u"\""_s;
    QTest::newRow("spaces around") << u"  Ёлкин  "_s << u"  Ёлкин  "_s;
    QTest::newRow("newline") << u"two\nlines\r\n2024-01-01 00:00:00,1,x,пропущен,0,"_s
                             << u"two lines  2024-01-01 00:00:00,1,x,пропущен,0,"_s;
    QTest::newRow("control characters")
        << u"a"_s + QChar(0x01) + u"b\tc"_s + QChar(0x7F) + QChar(0x85) + u"d"_s + QChar(0x2028) +
               u"e"_s + QChar(0)
        << u"a b c  d e "_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("header text") << u"время,номер,имя,исход,длительность,сообщение"_s
                                 << u"время,номер,имя,исход,длительность,сообщение"_s;
    QTest::newRow("emoji") << u"Маша 🌸"_s << u"Маша 🌸"_s;
}

// A name, number or message file as hostile as a caller can send comes back from the file of a
// new CallLog, on its own line, its neighbours unharmed.
void TestCallLog::namesComeBack()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    {
        CallLog log(path());
        QString error;
        QVERIFY(log.load(&error));
        QVERIFY(log.append(Call(1), &error));
        CallRecord hostile = Call(2, name.isNull() ? u""_s : name, CallOutcome::ByMachine);
        hostile.number = name;
        QVERIFY2(log.append(hostile, &error), qPrintable(error));
        QVERIFY(log.append(Call(3), &error));
    }
    int skipped = -1;
    const QList<CallRecord> back = Reload(path(), &skipped);
    QCOMPARE(skipped, 0);
    QCOMPARE(back.size(), 3);
    QCOMPARE(back.at(0), Call(1));
    QCOMPARE(back.at(1).name, expected);
    QCOMPARE(back.at(1).number, expected);
    QCOMPARE(back.at(2), Call(3));
    // A header and three lines, whatever the name held.
    QCOMPARE(Read(path()).count('\n'), 4);
    QVERIFY(Read(path()).startsWith(CallLog::HeaderLine()));
}

void TestCallLog::everyOutcomeComeBack()
{
    QList<CallRecord> calls;
    for (CallOutcome outcome : {CallOutcome::ByMachine, CallOutcome::ByYou, CallOutcome::Missed,
                                CallOutcome::Blocked, CallOutcome::Refused, CallOutcome::Dialled})
        calls << Call(int(calls.size()) * 7 + 3, QString(), outcome);
    {
        CallLog log(path());
        QVERIFY(log.load(nullptr));
        for (const CallRecord& call : calls)
            QVERIFY(log.append(call));
    }
    QCOMPARE(Reload(path()), calls);
    QVERIFY(QString::fromUtf8(Read(path())).contains(u",отвечен вами,"_s));
}

void TestCallLog::longFieldsAreCut()
{
    // A character of two halves at the cut is dropped whole.
    const QString name = QString(CallLog::kFieldLength - 1, u'я') + u"🌸tail"_s;
    {
        CallLog log(path());
        QVERIFY(log.load(nullptr));
        QVERIFY(log.append(Call(1, QString(100000, u','))));
        QVERIFY(log.append(Call(2, name)));
    }
    const QList<CallRecord> back = Reload(path());
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(0).name, QString(CallLog::kFieldLength, u','));
    QCOMPARE(back.at(1).name, QString(CallLog::kFieldLength - 1, u'я'));
    QVERIFY(Read(path()).size() < 4000);
}

// Another CSV reader (python's csv module) reads the file as written: every field of every row.
void TestCallLog::pythonReadsTheFile()
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        QSKIP("python3 is not here");
    const QList<QString> names = {u"Петров, Иван"_s, u"\"Кавычки\" и ,запятые,"_s, u" пробел "_s,
                                  u"строка\nвторая"_s, u"обычное имя"_s};
    QList<CallRecord> calls;
    {
        CallLog log(path());
        QVERIFY(log.load(nullptr));
        for (const QString& name : names) {
            calls << Call(int(calls.size()) + 3, name);
            QVERIFY(log.append(calls.constLast()));
        }
    }
    QProcess process;
    process.start(python, {u"-c"_s,
                           u"import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    print(json.dumps(list(csv.reader(f))))\n"_s,
                           path()});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), calls.size() + 1);
    QCOMPARE(rows.at(0).toArray().size(), 6);
    QCOMPARE(rows.at(0).toArray().at(0).toString(), u"время"_s);
    for (int i = 0; i < calls.size(); ++i) {
        const QJsonArray row = rows.at(i + 1).toArray();
        const CallRecord& call = calls.at(i);
        QCOMPARE(row.size(), 6);
        QCOMPARE(row.at(0).toString(), call.time.toString(u"yyyy-MM-dd HH:mm:ss"_s));
        QCOMPARE(row.at(1).toString(), call.number);
        QCOMPARE(row.at(2).toString(), CallLog::CleanField(call.name));
        QCOMPARE(row.at(3).toString(), CallOutcomeText(call.outcome));
        QCOMPARE(row.at(4).toString(), QString::number(call.seconds));
        QCOMPARE(row.at(5).toString(), call.message);
    }
}

// Past kKept by the slack the file is rewritten with the newest kKept; the calls added while the
// worker writes are in the new file after them, none twice.
void TestCallLog::trimmingKeepsTheNewestAndEveryAppend()
{
    const int total = CallLog::kKept + CallLog::kSlack + 1;
    CallLog log(path());
    QVERIFY(log.load(nullptr));
    QSignalSpy trimmed(&log, &CallLog::trimmed);
    for (int n = 0; n < total; ++n)
        QVERIFY(log.append(Call(n)));
    QVERIFY(log.trimming());
    // Added while the rewrite is under way: the worker's result waits for this event loop.
    for (int n = total; n < total + 5; ++n)
        QVERIFY(log.append(Call(n)));
    QVERIFY(trimmed.wait(20000));
    QCOMPARE(trimmed.constFirst().at(0).toBool(), true);
    QVERIFY(!log.trimming());
    QCOMPARE(log.records().size(), CallLog::kKept);
    QCOMPARE(log.records().constLast(), Call(total + 4));
    QVERIFY(log.append(Call(total + 5)));

    const QList<CallRecord> back = Reload(path());
    QCOMPARE(back.size(), CallLog::kKept);
    QCOMPARE(back.constFirst(), Call(total + 6 - CallLog::kKept));
    QCOMPARE(back.constLast(), Call(total + 5));
    for (int i = 1; i < back.size(); ++i)
        QVERIFY2(back.at(i).time > back.at(i - 1).time, qPrintable(QString::number(i)));
    QCOMPARE(Read(path()).count('\n'), qsizetype(CallLog::kKept + 6 + 1));
    QCOMPARE(trimmed.size(), 1);
}

// A file grown past the limit by other hands is cut when it is read; a CallLog that goes while
// the worker writes still puts the calls added meanwhile into the new file.
void TestCallLog::aLongFileIsTrimmedAtLoad()
{
    QByteArray bytes = CallLog::HeaderLine();
    const int total = CallLog::kKept * 2;
    for (int n = 0; n < total; ++n)
        bytes += CallLog::RecordLine(Call(n));
    QVERIFY(Write(path(), bytes));
    {
        CallLog log(path());
        QVERIFY(log.load(nullptr));
        QCOMPARE(log.records().size(), CallLog::kKept);
        QVERIFY(log.trimming());
        QVERIFY(log.append(Call(total)));
    }
    const QList<CallRecord> back = Reload(path());
    QCOMPARE(back.size(), CallLog::kKept);
    QCOMPARE(back.constFirst(), Call(total + 1 - CallLog::kKept));
    QCOMPARE(back.constLast(), Call(total));
    QCOMPARE(Read(path()).count('\n'), qsizetype(CallLog::kKept + 2));
}

void TestCallLog::damagedFileGivesItsGoodLines_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<int>("skipped");
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe\x01\x02,\"\x80\x81", 10) << 1;
    QTest::newRow("open quote") << QByteArray("2024-03-01 08:00:00,\"123,x,пропущен,0,") << 1;
    QTest::newRow("stray quote") << QByteArray("2024-03-01 08:00:00,12\"3,x,пропущен,0,") << 1;
    QTest::newRow("too few fields") << QByteArray("2024-03-01 08:00:00,123,x,пропущен,0") << 1;
    QTest::newRow("too many fields") << QByteArray("2024-03-01 08:00:00,1,x,пропущен,0,,") << 1;
    QTest::newRow("bad time") << QByteArray("2024-13-01 08:00:00,123,x,пропущен,0,") << 1;
    QTest::newRow("bad outcome") << QByteArray("2024-03-01 08:00:00,123,x,съеден,0,") << 1;
    QTest::newRow("negative seconds") << QByteArray("2024-03-01 08:00:00,1,x,пропущен,-5,") << 1;
    QTest::newRow("message elsewhere")
        << QByteArray("2024-03-01 08:00:00,1,x,автоответчик,5,../../etc/passwd") << 1;
    QTest::newRow("huge field") << "2024-03-01 08:00:00,1," + QByteArray(100000, 'x') +
                                       ",пропущен,0,"
                                << 1;
    QTest::newRow("many junk lines") << QByteArray("junk\n\x01\x02\n,,,,,,,,,,,\n\"\"\"\n") << 4;
    QTest::newRow("blank lines") << QByteArray("\n\r\n   \n") << 0;
}

void TestCallLog::damagedFileGivesItsGoodLines()
{
    QFETCH(QByteArray, damage);
    QFETCH(int, skipped);
    const QByteArray good1 = CallLog::RecordLine(Call(1, u"Первый, \"с кавычками\""_s));
    const QByteArray good2 = CallLog::RecordLine(Call(2));
    const QByteArray good3 = CallLog::RecordLine(Call(3));
    // CRLF line ends (a file through another editor) read as well; the last line is cut short.
    QByteArray crlf = good2;
    crlf.insert(crlf.size() - 1, '\r');
    QVERIFY(Write(path(), CallLog::HeaderLine() + good1 + damage + '\n' + crlf +
                              good3.left(good3.size() / 2)));
    int counted = -1;
    const QList<CallRecord> back = Reload(path(), &counted);
    QCOMPARE(counted, skipped + 1);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(0), Call(1, u"Первый, \"с кавычками\""_s));
    QCOMPARE(back.at(1), Call(2));
}

// A call added after a line broken off by a crash is a line of its own, read back.
void TestCallLog::appendAfterATruncatedLine()
{
    const QByteArray good = CallLog::RecordLine(Call(1));
    QVERIFY(Write(path(), CallLog::HeaderLine() + good + good.left(25)));
    {
        CallLog log(path());
        int skipped = -1;
        QVERIFY(log.load(nullptr, &skipped));
        QCOMPARE(skipped, 1);
        QVERIFY(log.append(Call(2)));
    }
    int skipped = -1;
    QCOMPARE(Reload(path(), &skipped), (QList<CallRecord>{Call(1), Call(2)}));
    QCOMPARE(skipped, 1);
}

void TestCallLog::unwritableFileSaysWhy()
{
    CallLog log(m_dir.filePath(u"missing/folder/calls.csv"_s));
    QString error;
    QVERIFY(log.load(&error));
    QVERIFY(!log.append(Call(1), &error));
    QVERIFY2(error.contains(u"calls.csv"_s), qPrintable(error));
    // Kept for the run all the same.
    QCOMPARE(log.records().size(), 1);
}

QTEST_GUILESS_MAIN(TestCallLog)
#include "tst_calllog.moc"
