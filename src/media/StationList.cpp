// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/StationList.h"

#include "platform/text/TextCodec.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Limits of a sensible station file; larger counts are a damaged file, not a list.
constexpr int kMaxColumns = 64;
constexpr int kMaxRows = StationList::kMaxRows;
// The counts alone make the grid, cells the file does not hold included: a few bytes claiming
// 64 columns of 100000 rows would have the page build millions of cells. As many as the longest
// two-column list are allowed.
constexpr qint64 kMaxCells = 2 * qint64(kMaxRows);

} // namespace

StationList::StationList()
{
    // `m_columns` already has its default of 2 here, so the new row gets two empty cells.
    m_rows.append(QStringList(m_columns));
}

QString StationList::cell(int row, int column) const
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= m_columns)
        return {};
    return m_rows.at(row - 1).value(column);
}

void StationList::setCell(int row, int column, const QString& text)
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= m_columns)
        return;
    // Each cell is one line of the file: a line break inside one (a pasted name) would move
    // every cell after it into the next one's place.
    QString flat = text;
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');
    m_rows[row - 1][column] = flat;
}

bool StationList::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Не удалось прочитать «%1»: %2").arg(path, file.errorString());
        return false;
    }
    QStringList lines = DecodeText(file.readAll()).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    bool columnsOk = false;
    bool rowsOk = false;
    const int columns = lines.value(0).trimmed().toInt(&columnsOk);
    const int rows = lines.value(1).trimmed().toInt(&rowsOk);
    if (!columnsOk || !rowsOk || columns < 1 || columns > kMaxColumns || rows < 1 ||
        rows > kMaxRows || qint64(columns) * (rows - 1) > kMaxCells) {
        *error = QStringLiteral("«%1» не похож на список радиостанций: в начале нет числа "
                                "столбцов и строк.")
                     .arg(path);
        return false;
    }
    m_columns = columns;
    m_rows.clear();
    int next = 2;
    for (int row = 1; row < rows; ++row) {
        QStringList cells;
        for (int column = 0; column < columns; ++column)
            cells << lines.value(next++); // a file cut short gives empty cells
        m_rows.append(cells);
    }
    return true;
}

bool StationList::write(const QString& path, QString* error) const
{
    QStringList lines{QString::number(m_columns), QString::number(rowCount())};
    for (const QStringList& row : m_rows)
        for (int column = 0; column < m_columns; ++column)
            lines << row.value(column);
    QSaveFile file(path);
    const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // The old file is replaced only by a successful `commit`; an earlier failure leaves it
    // untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("Не удалось записать «%1»: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

int StationList::appendRow()
{
    m_rows.append(QStringList(m_columns));
    return rowCount() - 1;
}

bool StationList::insertRow(int row)
{
    if (row < 1 || row > m_rows.size())
        return false;
    m_rows.insert(row - 1, QStringList(m_columns));
    return true;
}

bool StationList::removeRow(int row)
{
    if (row < 1 || row > m_rows.size())
        return false;
    m_rows.removeAt(row - 1);
    return true;
}

bool StationList::moveRow(int from, int to)
{
    // `rowCount()` is one more than the last station row. Moving 1 to 3 in A, B, C gives B, C, A.
    if (from < 1 || to < 1 || from >= rowCount() || to >= rowCount())
        return false;
    m_rows.move(from - 1, to - 1);
    return true;
}
