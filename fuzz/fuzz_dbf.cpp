// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the table readers: the header parser, the index reader, and a whole
// table with its memo file opened and read field by field.
// Input: two bytes (little endian) giving the length of the table part, the table bytes, then
// the memo file bytes.
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/NtxIndex.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    if (size < 2)
        return 0;
    const std::size_t tableLength = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const QByteArray table(reinterpret_cast<const char*>(data) + 2, qsizetype(tableLength));
    const QByteArray memo(reinterpret_cast<const char*>(data) + 2 + tableLength,
                          qsizetype(size - 2 - tableLength));

    dbf::Header header;
    QString error;
    dbf::ParseHeader(table, table.size(), &header, &error);

    dbf::NtxInfo info;
    QList<std::uint32_t> order;
    dbf::ReadNtx(memo, 100, &info, &order, &error);

    const QString tablePath = folder.filePath(QStringLiteral("t.dbf"));
    writeFile(tablePath, table);
    writeFile(folder.filePath(QStringLiteral("t.dbt")), memo);
    dbf::DbfTable dbfTable;
    if (dbfTable.open(tablePath, QString())) {
        int records = 0;
        for (bool ok = dbfTable.first(); ok && records < 64; ok = dbfTable.next(), ++records) {
            for (int i = 0; i < dbfTable.fields().size(); ++i) {
                dbfTable.asString(i);
                dbfTable.asBytes(dbfTable.fields().at(i).name);
                dbfTable.asFloat(dbfTable.fields().at(i).name);
                dbfTable.asDate(dbfTable.fields().at(i).name);
            }
        }
        dbfTable.setFilterExpression(QStringLiteral("A=1 AND B=\"x*\""));
        dbfTable.setFiltered(true);
    }
    return 0;
}
