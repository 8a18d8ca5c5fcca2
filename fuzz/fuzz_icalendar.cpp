// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the iCalendar reader (libical and the mapping around it): any bytes are
// read as the diary's and the task list's imports read a file, at a fixed moment. The events
// and tasks they would add are then written as a calendar of each and read back: as many must
// come back, with the same dates and subjects (abort() when not).
#include "organizer/engine/Exchange.h"
#include "organizer/engine/ICalendar.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QDateTime kNow(QDate(2024, 3, 14), QTime(10, 0));

QStringList keysOf(const QList<RecordValues>& records, ExchangeKind kind)
{
    QStringList keys;
    for (const RecordValues& r : records) {
        const QString date = kind == ExchangeKind::Events
                                 ? r.value(QStringLiteral("DATE")).toString()
                                 : r.value(QStringLiteral("DATEBEG")).toDate().toString();
        keys << date + u'|' + r.value(QStringLiteral("TEMA")).toString().trimmed();
    }
    return keys;
}

void roundTrip(const QByteArray& bytes, ExchangeKind kind)
{
    const ImportPlan plan = ReadImportFile(kind, bytes, kNow);
    QList<RecordValues> records;
    for (const ImportItem& item : plan.items) {
        if (item.status != ImportItem::Status::Skipped)
            records << item.values;
    }
    if (records.isEmpty())
        return;
    int left = 0;
    const QByteArray written = kind == ExchangeKind::Events ? EventsCalendar(records, kNow, &left)
                                                            : TasksCalendar(records, kNow, &left);
    const ImportPlan again = ReadImportFile(kind, written, kNow);
    QList<RecordValues> back;
    for (const ImportItem& item : again.items) {
        if (item.status != ImportItem::Status::Skipped)
            back << item.values;
    }
    if (!again.error.isEmpty() || keysOf(back, kind) != keysOf(records, kind)) {
        std::fprintf(stderr, "%s: %lld went out, %lld came back (%s)\n%s\n",
                     kind == ExchangeKind::Events ? "events" : "tasks",
                     static_cast<long long>(records.size()), static_cast<long long>(back.size()),
                     qPrintable(again.error), written.constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzCoreApplication();
    QuietQtMessages();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    roundTrip(bytes, ExchangeKind::Events);
    roundTrip(bytes, ExchangeKind::Tasks);
    return 0;
}
