// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The radio's stations as the station grid holds them: row 0 is the title row (not stored);
// stations are rows 1 ... rowCount()-1, each with columnCount() cells (name, then address).
class StationList {
public:
    // The most rows a list may have, the title row counted.
    static constexpr int kMaxRows = 100000;

    // The grid before any file: two columns, the title row and one empty station row.
    StationList();

    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()) + 1; }
    // Cell of a station row (row >= 1).
    QString cell(int row, int column) const;
    // A line break in the text becomes a space, as the file holds a cell on one line.
    void setCell(int row, int column, const QString& text);

    // Reads "dvorlin.fm": line 1 the column count, line 2 the row count with the title row, then
    // the cells row by row. UTF-8, or Windows-1251 when the file is not valid UTF-8. A file cut
    // short gives empty cells. A file that does not hold such counts, or counts beyond any list
    // (more than 64 columns, 100000 rows or 200000 cells), is refused with the reason and the
    // list stays as it was.
    bool read(const QString& path, QString* error);
    // Writes the same form in UTF-8 with CR LF line ends, through a temporary file.
    bool write(const QString& path, QString* error) const;

    // A new empty row after the last; its number.
    int appendRow();
    // A new empty row at `row` (>= 1): the rows from it downwards move down by one.
    bool insertRow(int row);
    // Removes `row` (>= 1): the rows below move up by one.
    bool removeRow(int row);
    // Moves station row `from` to `to` (both >= 1), the rows between shifting by one.
    bool moveRow(int from, int to);

private:
    int m_columns = 2;
    QList<QStringList> m_rows;
};
