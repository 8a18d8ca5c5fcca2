// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace dbf {
class DbfTable;
}

// The options of the find dialog.
struct FindOptions {
    bool wholeWord = false; // every word must occur; otherwise any one word will do
    bool matchCase = false;
    bool down = true;
};

// The words of a search text: split at blanks, lower-cased unless case matters.
QStringList FindWords(const QString& text, bool matchCase);
// Whether a value matches the words, as the options ask. Words are found inside longer words.
bool ValueMatches(QStringView value, const QStringList& words, const FindOptions& options);

// Searches the field from the record after the current one (before it, searching up) to the
// end of the list in its order and filter, and stops on the first match. Without a match the
// list is left at its last record (its first, searching up). A text with no words moves
// nothing. True when a record was found.
bool FindInList(dbf::DbfTable& table, const QString& field, const QString& text,
                const FindOptions& options);
// The status texts of a search: while it runs, and once it has ended.
QString FindRunningText(const QString& text);
QString FindResultText(const QString& text, bool found);

// The sort state of a list: the column it is sorted by (-1 in file order) and the direction
// flag, which belongs to the list, not to a column.
struct ListSort {
    int SortedColumn = -1;
    bool SortDescending = false;
};

// One press of a list's sort command on the field of a column: from file order or a descending
// sort, a new index in the other direction; from an ascending sort, back to file order. The
// current record stays current. False with the reason when the index cannot be built.
bool SortList(dbf::DbfTable& table, ListSort& sort, const QString& field, int column,
              const QString& indexPath, QString* error);

// Deletes the current record for good (the table is packed); the record that followed it in the
// file becomes current, or the first record when the last one was deleted.
bool DeleteCurrentRecord(dbf::DbfTable& table, QString* error);
