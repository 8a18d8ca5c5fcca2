// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "companion/engine/Stemmer.h"
#include "platform/dbf/TableLayer.h"

// The layout of BASE/ping.dbf and BASE/pong.dbf, the companion's questions and replies (the
// same fields).
const dbf::TableLayout& DialogueTableLayout();

// Cuts a text at blanks; runs of blanks count as one, punctuation stays with its word.
QStringList SplitWords(const QString& text);
// The index of the first word of the row equal to the word; 0 when there is none, so a missing
// word and a word in first place score alike.
int WordPosition(const QString& word, const QStringList& row);
// How many neighbouring pairs of question words stand in the row in the same order.
int OrderScore(const QStringList& question, const QStringList& row);
// Among the candidates, the number of those equal to a remembered word, less one: -1 when none
// is. With each word remembered once this is always a valid index.
int PickReply(const QStringList& memory, const QStringList& candidates);

// The outcome of matching a question against the keyword rows.
struct QuestionMatch {
    int count = 0; // word matches of the best row; 0 when no row shares a word, -1 when blank
    int row = -1;  // index of the best row
};

// Finds the row whose keywords best match the question (see the rules in the source). The
// question's words, in capitals, join the sorted word memory. When a stemmer is given, the
// question's words are compared by their stems, and the rows hold stems too.
QuestionMatch MatchQuestion(const QList<QStringList>& rows, const QString& question,
                            QStringList& memory, const RussianStemmer* stemmer = nullptr);

// The companion's answers from its two word tables: the keyword rows (ping.dbf) and the replies
// (pong.dbf), both read once. Keywords and the question's words meet by their stems, so that
// "КАК ТЕБЯ ЗОВУТ" in the table answers "как твоё имя" as well as "Как тебя зовут".
class DialogueEngine {
public:
    static const QString kNotUnderstood; // "Не понял? ..."
    static const QString kNoAnswer;      // "У меня нет ответа..."

    // Reads the rows of both tables; false with the reason when they cannot be read.
    bool load(dbf::DbfTable& questions, dbf::DbfTable& replies, QString* error);

    // The reply to a line, and whether it was understood (the line then leaves the input).
    // `random` gives an index below its argument when memory does not decide.
    struct Answer {
        QString reply;
        bool understood = false;
    };
    Answer answer(const QString& line, const std::function<int(int)>& random);

    const QStringList& wordMemory() const { return m_memory; }
    // The ID of the question kind a line matches; 0 when none.
    qint64 kindOf(const QString& line);

private:
    int wordId(const QString& word);

    // The row a line matches (its words join the memory).
    QuestionMatch matchLine(const QString& line);

    RussianStemmer m_stemmer;
    QList<qint64> m_ids;
    QHash<QString, int> m_wordIds;
    QList<QList<int>> m_rows;
    QList<QPair<qint64, QString>> m_replies; // in record order
    QStringList m_memory;
};
