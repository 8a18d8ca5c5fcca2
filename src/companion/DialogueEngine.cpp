// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/DialogueEngine.h"

#include "platform/dbf/DbfTable.h"

// Answers a typed line by finding the keyword row that shares the most words with it and choosing
// a reply with that row's ID. load() must come first, since without rows every line counts as not
// understood. A line is cut into capital words, which join the word memory unstemmed; their stems
// are then turned into the numbers load() gave the keywords, and matchRows() compares numbers
// only. The memory lives as long as the engine and later influences which reply is picked. The
// free functions apply the same rules to plain string lists.
const QString DialogueEngine::kNotUnderstood =
    QStringLiteral("Не понял? Сформулируй вопрос по другому.");
const QString DialogueEngine::kNoAnswer = QStringLiteral("У меня нет ответа...");

QStringList SplitWords(const QString& text)
{
    QStringList words;
    QString rest = text;
    qsizetype blank = 0;
    while ((blank = rest.indexOf(u' ')) >= 0) {
        words << rest.left(blank);
        // Trimming the remainder swallows a run of blanks: "КАК  ТЫ" gives "КАК", then " ТЫ"
        // becomes "ТЫ". Only the first 255 characters after the blank are kept. A leading blank
        // would yield an empty first word, so the callers here trim the text beforehand.
        rest = rest.mid(blank + 1, 255).trimmed();
    }
    if (!rest.trimmed().isEmpty())
        words << rest;
    return words;
}

namespace {

template <typename Word> int wordPosition(const Word& word, const QList<Word>& row)
{
    const qsizetype at = row.indexOf(word);
    return at < 0 ? 0 : int(at);
}

template <typename Word> int orderScore(const QList<Word>& question, const QList<Word>& row)
{
    int score = 0;
    // For the row КАК ТЕБЯ ЗОВУТ the same question has positions 0, 1, 2 and scores 2; the
    // reversed question scores 0. A pair whose second word is missing never scores, as 0 is not
    // above any position.
    for (qsizetype i = 0; i + 1 < question.size(); ++i)
        if (wordPosition(question.at(i + 1), row) > wordPosition(question.at(i), row))
            ++score;
    return score;
}

// Every equal pair counts, repeated words too; the order score kept is the highest seen so far
// in the scan, and a later row with as many matches wins only on a higher one. A perfect match
// ends the scan.
template <typename Word>
QuestionMatch matchRows(const QList<QList<Word>>& rows, const QList<Word>& words)
{
    int best = 0;
    int bestRow = -1;
    int bestOrder = 0;
    // The highest possible order score is the number of neighbouring pairs: 2 for three words, 0
    // for one. A one-word question can therefore stop at the first row that holds its word once.
    const int perfectOrder = int(words.size()) - 1;
    for (int r = 0; r < rows.size(); ++r) {
        const QList<Word>& row = rows.at(r);
        int matches = 0;
        for (const Word& keyword : row) {
            for (const Word& word : words) {
                if (word != keyword)
                    continue;
                ++matches;
                if (matches > best) {
                    best = matches;
                    bestRow = r;
                    bestOrder = std::max(bestOrder, orderScore(words, row));
                } else if (matches == best) {
                    // The order is taken over the whole row, not just the keywords visited so far.
                    // On equal matches and equal order the earlier row stays, so record order in
                    // the table matters.
                    const int order = orderScore(words, row);
                    if (order > bestOrder) {
                        bestRow = r;
                        bestOrder = order;
                    }
                }
            }
        }
        if (best == words.size() && bestOrder == perfectOrder)
            break;
    }
    return {best, best > 0 ? bestRow : -1};
}

// The question's words in capitals, each added to the sorted memory once; empty when blank.
QStringList questionWords(const QString& question, QStringList& memory)
{
    if (question.trimmed().isEmpty())
        return {};
    const QStringList words = SplitWords(question.trimmed().toUpper());
    for (const QString& word : words) {
        // The binary search relies on the memory being sorted already; inserting at the position
        // found keeps it sorted and free of duplicates.
        const auto at = std::lower_bound(memory.begin(), memory.end(), word);
        if (at == memory.end() || *at != word)
            memory.insert(at, word);
    }
    return words;
}

} // namespace

int WordPosition(const QString& word, const QStringList& row)
{
    return wordPosition(word, row);
}

int OrderScore(const QStringList& question, const QStringList& row)
{
    return orderScore(question, row);
}

// The count of equal pairs itself becomes the index: if two of three candidates are remembered
// words, the result is 1, whichever two they are. A candidate counts only when its whole text
// equals one word.
int PickReply(const QStringList& memory, const QStringList& candidates)
{
    int equal = 0;
    for (const QString& candidate : candidates)
        for (const QString& word : memory)
            if (candidate == word)
                ++equal;
    return equal - 1;
}

QuestionMatch MatchQuestion(const QList<QStringList>& rows, const QString& question,
                            QStringList& memory, const RussianStemmer* stemmer)
{
    // The memory receives the full words here, before the loop below replaces them with stems.
    QStringList words = questionWords(question, memory);
    if (words.isEmpty())
        return {-1, -1};
    if (stemmer) {
        for (QString& word : words)
            word = stemmer->stem(word);
    }
    return matchRows(rows, words);
}

int DialogueEngine::wordId(const QString& word)
{
    const auto known = m_wordIds.constFind(word);
    if (known != m_wordIds.constEnd())
        return known.value();
    // The size before insertion is the next free number, so numbers run from 0 without gaps and
    // never collide with the -1 that matchLine() uses for unknown words.
    const int id = int(m_wordIds.size());
    m_wordIds.insert(word, id);
    return id;
}

bool DialogueEngine::load(dbf::DbfTable& questions, dbf::DbfTable& replies, QString* error)
{
    // Old rows go before the fields are checked, so missing fields leave the engine with no rows.
    // The word memory is kept across a reload.
    m_ids.clear();
    m_rows.clear();
    m_wordIds.clear();
    m_replies.clear();
    const int questionId = questions.fieldIndex(QStringLiteral("ID"));
    const int questionWords = questions.fieldIndex(QStringLiteral("WORDS"));
    const int replyId = replies.fieldIndex(QStringLiteral("ID"));
    const int replyWords = replies.fieldIndex(QStringLiteral("WORDS"));
    if (questionId < 0 || questionWords < 0 || replyId < 0 || replyWords < 0) {
        if (error)
            *error = QStringLiteral("В таблицах слов нет полей ID и WORDS.");
        return false;
    }
    // Record order, whatever index the reply table has.
    bool ok = questions.scanRecords([&](std::uint32_t, QByteArrayView record) {
        if (!dbf::DbfTable::isDeletedRecord(record)) {
            // m_ids and m_rows grow together, so a row index from matchRows() also finds the row's
            // ID. Deleted records are skipped in both.
            m_ids << questions.fieldText(record, questionId).toLongLong();
            // Keywords are kept as numbers: comparing them is then as cheap as it gets.
            QList<int> row;
            for (const QString& word :
                 SplitWords(questions.fieldText(record, questionWords).trimmed()))
                row << wordId(m_stemmer.stem(word));
            m_rows << row;
        }
        return true;
    });
    // The replies are read only if the questions were read without failure.
    ok = ok && replies.scanRecords([&](std::uint32_t, QByteArrayView record) {
        if (!dbf::DbfTable::isDeletedRecord(record))
            m_replies.append({replies.fieldText(record, replyId).toLongLong(),
                              replies.fieldText(record, replyWords).trimmed()});
        return true;
    });
    if (!ok && error)
        *error =
            questions.errorString().isEmpty() ? replies.errorString() : questions.errorString();
    return ok;
}

QuestionMatch DialogueEngine::matchLine(const QString& line)
{
    const QStringList words = questionWords(line, m_memory);
    if (words.isEmpty())
        return {-1, -1};
    // A word no keyword has is -1, which no row holds.
    QList<int> question;
    // Unknown words are kept as -1 rather than dropped, so they still count towards the question's
    // length in the test for a perfect match.
    for (const QString& word : words)
        question << m_wordIds.value(m_stemmer.stem(word), -1);
    return matchRows(m_rows, question);
}

qint64 DialogueEngine::kindOf(const QString& line)
{
    const QuestionMatch match = matchLine(line);
    // A count of 0 or -1 comes with row -1, which must not be used as an index. Even this query
    // adds the line's words to the memory.
    return match.count > 0 ? m_ids.at(match.row) : 0;
}

DialogueEngine::Answer DialogueEngine::answer(const QString& line,
                                              const std::function<int(int)>& random)
{
    const QuestionMatch match = matchLine(line);
    if (match.count <= 0)
        return {kNotUnderstood, false};
    // Exactly the replies of the kind matched.
    const qint64 id = m_ids.at(match.row);
    QStringList candidates;
    for (const auto& [replyId, text] : std::as_const(m_replies))
        if (replyId == id)
            candidates << text;
    // The question was recognised although no reply exists for its ID, hence true, and the page
    // clears the input.
    if (candidates.isEmpty())
        return {kNoAnswer, true};
    // PickReply() gives -1 when no candidate is a remembered word, and then random decides. Its
    // argument is at least 1, because an empty list has already returned.
    int pick = m_memory.isEmpty() ? -1 : PickReply(m_memory, candidates);
    if (pick < 0 || pick >= candidates.size())
        pick = random(int(candidates.size()));
    return {candidates.at(pick), true};
}
