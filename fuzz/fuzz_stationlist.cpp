// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the radio's station list dvorlin.fm: any bytes (UTF-8 or Windows-1251) as
// the file, read as the radio page reads it; a list that is read is written back as the page
// saves it, and read again it must hold the same stations, cell by cell (abort() when not). The
// same once more after a station is edited with a name taken from the file, as the grid sets it.
#include "media/StationList.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void compare(const StationList& written, const StationList& read, const char* when)
{
    bool same =
        written.columnCount() == read.columnCount() && written.rowCount() == read.rowCount();
    for (int row = 1; same && row < written.rowCount(); ++row)
        for (int column = 0; same && column < written.columnCount(); ++column)
            same = written.cell(row, column) == read.cell(row, column);
    if (!same) {
        std::fprintf(stderr, "%s: %d x %d written, %d x %d read back\n", when,
                     written.columnCount(), written.rowCount(), read.columnCount(),
                     read.rowCount());
        std::abort();
    }
}

void roundTrip(const StationList& stations, const QString& path, const char* when)
{
    QString error;
    if (!stations.write(path, &error))
        return;
    StationList again;
    if (!again.read(path, &error)) {
        std::fprintf(stderr, "%s: the list written is refused: %s\n", when, qPrintable(error));
        std::abort();
    }
    compare(stations, again, when);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("dvorlin.fm"));
    const QString copy = folder.filePath(QStringLiteral("saved.fm"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    StationList stations;
    QString error;
    if (!stations.read(path, &error))
        return 0;
    for (int row = 1; row < stations.rowCount(); ++row)
        for (int column = 0; column < stations.columnCount(); ++column)
            stations.cell(row, column);
    roundTrip(stations, copy, "read, written, read");

    // A station renamed as the grid does it, with the text of the file's last cell, which may hold
    // anything a line can.
    const int last = stations.rowCount() - 1;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    stations.setCell(1, 0, name.right(64));
    stations.insertRow(1);
    stations.moveRow(1, last);
    stations.removeRow(last > 1 ? last - 1 : 1);
    roundTrip(stations, copy, "edited, written, read");
    return 0;
}
