// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/ListCommands.h"

#include "platform/dbf/DbfTable.h"
#include "platform/text/TextCodec.h"

#include <QFile>

#include <string>
#include <string_view>
#include <vector>

// Carries out the find, sort and delete commands of a list by working on its table and moving the
// current record. A search text is cut into words, which are compared as text in memo fields and
// as stored bytes in the others; FindInList() chooses between the two and between scanning the
// file and stepping through the list. SortList() and DeleteCurrentRecord() both note the record
// number first, because they set the position again from it once the table has been reordered or
// packed.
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
        // With no words the loop refuses nothing, so the empty list has to be turned down here.
        return !words.isEmpty();
    }
    for (const QString& word : words)
        if (value.contains(word, cs))
            return true;
    return false;
}

namespace {

// The words as the table stores text, folded to small letters unless case matters. A word with
// a character the table cannot hold occurs nowhere: it stays out, and a search needing every
// word finds nothing.
struct StoredWords {
    std::vector<std::string> words;
    bool missing = false;
};

StoredWords storedWords(const QStringList& words, bool matchCase)
{
    StoredWords stored;
    const auto& lower = Cp1251LowerCase();
    for (const QString& word : words) {
        if (!FitsCp1251(word)) {
            stored.missing = true;
            continue;
        }
        std::string bytes = ToCp1251(word).toStdString();
        // The words go through the same byte table as the values later do, so both sides are
        // folded alike even where the table and Qt's lower-casing differ.
        if (!matchCase)
            for (char& c : bytes)
                c = char(lower[static_cast<unsigned char>(c)]);
        stored.words.push_back(std::move(bytes));
    }
    return stored;
}

bool storedValueMatches(QByteArrayView value, const StoredWords& words, const FindOptions& options)
{
    // Compared as stored: no text is made of the value.
    char folded[256];
    // The cap keeps the folding loop inside its buffer. It holds for searches that respect case
    // too, so both kinds look at the same first 256 bytes at most.
    qsizetype size = std::min<qsizetype>(value.size(), sizeof folded);
    // The padding at the end holds no word.
    while (size > 0 && value[size - 1] == ' ')
        --size;
    std::string_view text(value.data(), size_t(size));
    if (!options.matchCase) {
        const auto& lower = Cp1251LowerCase();
        for (qsizetype i = 0; i < size; ++i)
            folded[i] = char(lower[static_cast<unsigned char>(value[i])]);
        text = std::string_view(folded, size_t(size));
    }
    if (options.wholeWord) {
        // A word that cannot be stored rules out a match only when all words are needed; when any
        // one will do, the remaining words may still be found.
        if (words.missing || words.words.empty())
            return false;
        for (const std::string& word : words.words)
            if (text.find(word) == std::string_view::npos)
                return false;
        return true;
    }
    for (const std::string& word : words.words)
        if (text.find(word) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

bool FindInList(dbf::DbfTable& table, const QString& field, const QString& text,
                const FindOptions& options)
{
    // These checks come before any move, so a blank text, an unknown field or a closed table
    // leaves the current record where it was.
    const QStringList words = FindWords(text, options.matchCase);
    const int index = table.fieldIndex(field);
    if (words.isEmpty() || index < 0 || !table.isOpen())
        return false;
    const char type = table.fields().at(index).type;
    const bool memo = type == 'M' || type == 'G';
    const StoredWords stored = storedWords(words, options.matchCase);
    // Memo fields are searched as text; the others as the table stores them.
    auto matches = [&](QByteArrayView record) {
        return memo ? ValueMatches(table.fieldText(record, index), words, options)
                    : storedValueMatches(table.fieldBytes(record, index), stored, options);
    };

    // A plain scan follows file order, so it can replace stepping only when no index sets another
    // order and the search goes down.
    if (options.down && !table.isIndexed()) {
        // Onwards in file order the records are read straight from the file; only the one
        // found (or the last one passed) becomes current.
        std::uint32_t found = 0;
        std::uint32_t passed = 0;
        table.scanRecords(
            [&](std::uint32_t recno, QByteArrayView record) {
                // The scan also hands over records that the list does not show, so they are
                // skipped here. Returning true goes on to the next record, false ends the scan.
                if (!table.isVisibleRecord(record))
                    return true;
                passed = recno;
                if (!matches(record))
                    return true;
                found = recno;
                return false;
            },
            table.recNo() + 1);
        // Record numbers start at 1, so 0 means none. From record 4, with 6 and 9 visible and no
        // match, passed ends at 9 and the list stops there; if no visible record follows, the
        // position stays at 4.
        if (found != 0)
            return table.setRecNo(found);
        if (passed != 0)
            table.setRecNo(passed);
        return false;
    }
    const auto step = [&] {
        return options.down ? table.next() : table.prior();
    };
    // Stepping comes before the first comparison, so the current record is not tested and a
    // repeated search moves on from the last match.
    for (bool more = step(); more; more = step()) {
        const bool match = memo ? ValueMatches(table.asStringView(index), words, options)
                                : storedValueMatches(table.fieldBytes(index), stored, options);
        if (match)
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

// From file order with the flag unset, the first press sets the flag and sorts descending, the
// second clears it and sorts ascending, and the third finds an index with the flag clear and
// returns to file order.
bool SortList(dbf::DbfTable& table, ListSort& sort, const QString& field, int column,
              const QString& indexPath, QString* error)
{
    const std::uint32_t current = table.recNo();
    // Has to be read before the indexes are dropped; afterwards the table would look as if it had
    // been in file order all along, and an ascending sort could not be left.
    const bool fromFileOrder = !table.isIndexed();
    table.dropIndexes();
    if (sort.SortDescending || fromFileOrder) {
        sort.SortDescending = !sort.SortDescending;
        QFile::remove(indexPath);
        if (!table.createIndex(indexPath, field, sort.SortDescending)) {
            if (error)
                *error = table.errorString();
            // The old indexes are already dropped at this point, so no column is marked as sorted.
            sort.SortedColumn = -1;
            return false;
        }
        sort.SortedColumn = column;
    } else {
        table.first();
        sort.SortedColumn = -1;
    }
    // Reordering changes a record's place in the list but not its number, so the number leads back
    // to it; 0 means there was no current record.
    if (current != 0)
        table.setRecNo(current);
    return true;
}

bool DeleteCurrentRecord(dbf::DbfTable& table, QString* error)
{
    const std::uint32_t current = table.recNo();
    // The order of the tests matters: without a current record nothing is deleted, and the table
    // is packed only after the deletion has succeeded.
    if (current == 0 || !table.deleteRecord() || !table.pack()) {
        if (error)
            *error = table.errorString();
        return false;
    }
    // Packing closes the gap and renumbers what follows. After deleting 3 of 5 records, number 3
    // is the former record 4; after deleting number 5, only 4 remain, so the list goes to the
    // first.
    if (table.recordCount() < current)
        table.first();
    else
        table.setRecNo(current);
    return true;
}
