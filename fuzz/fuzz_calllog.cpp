// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the list of calls as the program reads it: any bytes as calls.csv. Every
// call read must hold no control character and no field longer than the file allows, must come
// back the same from the line it is written as, and a call added afterwards must be read back
// after the calls read before (abort() when not).
#include "telephony/engine/CallLog.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const CallRecord& record)
{
    std::fprintf(stderr, "%s: %s | %s | %s\n", what, qPrintable(record.number),
                 qPrintable(record.name), qPrintable(record.message));
    std::abort();
}

bool clean(const QString& field)
{
    return field.size() <= CallLog::kFieldLength && CallLog::CleanField(field) == field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    FuzzCoreApplication();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("calls.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QList<CallRecord> before;
    {
        CallLog log(path);
        QString error;
        int skipped = 0;
        if (!log.load(&error, &skipped))
            return 0;
        before = log.records();
        for (const CallRecord& record : before) {
            if (!clean(record.number) || !clean(record.name) || !clean(record.message))
                fail("unclean field", record);
            QByteArray line = CallLog::RecordLine(record);
            if (line.count('\n') != 1 || !line.endsWith('\n'))
                fail("more than a line", record);
            line.chop(1);
            if (CallLog::ParseLine(line) != record)
                fail("written line reads otherwise", record);
        }
        CallRecord added;
        added.time = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5));
        added.number = QStringLiteral("+74951234567");
        added.name = QStringLiteral("Добавленный, \"последний\"");
        added.outcome = CallOutcome::ByYou;
        added.seconds = 61;
        if (!log.append(added, &error))
            return 0;
        before.append(added);
    }
    CallLog again(path);
    QString error;
    if (!again.load(&error))
        fail("unreadable after an append", before.constLast());
    const QList<CallRecord>& after = again.records();
    const qsizetype kept = qMin<qsizetype>(before.size(), CallLog::kKept);
    if (after.size() < kept || after.mid(after.size() - kept) != before.mid(before.size() - kept))
        fail("calls lost by an append", before.constLast());
    return 0;
}
