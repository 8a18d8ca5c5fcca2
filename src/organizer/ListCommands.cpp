// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListCommands.h"

#include "platform/dbf/DbfTable.h"

#include <QFile>

QStringList FindWords(const QString& text, bool matchCase)
{
    QString pattern = text.trimmed();
    if (!matchCase)
        pattern = pattern.toLower();
    return pattern.split(u' ', Qt::SkipEmptyParts);
}

bool ValueMatches(QStringView value, const QStringList& words, const FindOptions& options)
{
    // Lower-casing both sides is the same as comparing without regard to case.
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (options.wholeWord) {
        for (const QString& word : words)
            if (!value.contains(word, cs))
                return false;
        return !words.isEmpty();
    }
    for (const QString& word : words)
        if (value.contains(word, cs))
            return true;
    return false;
}

bool FindInList(dbf::DbfTable& table, const QString& field, const QString& text,
                const FindOptions& options)
{
    const QStringList words = FindWords(text, options.matchCase);
    const int index = table.fieldIndex(field);
    if (words.isEmpty() || index < 0 || !table.isOpen())
        return false;
    const auto step = [&] {
        return options.down ? table.next() : table.prior();
    };
    for (bool more = step(); more; more = step()) {
        if (ValueMatches(table.asStringView(index), words, options))
            return true;
    }
    return false;
}

QString FindRunningText(const QString& text)
{
    return QStringLiteral("Поиск: ") + text;
}

QString FindResultText(const QString& text, bool found)
{
    return QStringLiteral("Поиск: \"") + text +
           (found ? QStringLiteral("\" - удачный") : QStringLiteral("\" - неудачный"));
}

bool SortList(dbf::DbfTable& table, ListSort& sort, const QString& field, int column,
              const QString& indexPath, QString* error)
{
    const std::uint32_t current = table.recNo();
    const bool fromFileOrder = !table.isIndexed();
    table.dropIndexes();
    if (sort.SortDescending || fromFileOrder) {
        sort.SortDescending = !sort.SortDescending;
        QFile::remove(indexPath);
        if (!table.createIndex(indexPath, field, sort.SortDescending)) {
            if (error)
                *error = table.errorString();
            sort.SortedColumn = -1;
            return false;
        }
        sort.SortedColumn = column;
    } else {
        table.first();
        sort.SortedColumn = -1;
    }
    if (current != 0)
        table.setRecNo(current);
    return true;
}

bool DeleteCurrentRecord(dbf::DbfTable& table, QString* error)
{
    const std::uint32_t current = table.recNo();
    if (current == 0 || !table.deleteRecord() || !table.pack()) {
        if (error)
            *error = table.errorString();
        return false;
    }
    if (table.recordCount() < current)
        table.first();
    else
        table.setRecNo(current);
    return true;
}
