// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the companion's word tables from their readable source:
//   wordtables questions.txt replies.txt BASE-folder
// Each source line is a kind number, blanks, then the text; "#" starts a comment line. The
// questions' keywords must be capitals (the matching compares them exactly); every reply must
// belong to a question kind; texts must fit the 100 characters of the field.
#include "companion/DialogueEngine.h"
#include "platform/dbf/TableLayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <cstdio>

namespace {

struct Line {
    qint64 id = 0;
    QString text;
    int number = 0;
};

bool readSource(const QString& path, QList<Line>* lines, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QStringList all = QString::fromUtf8(file.readAll()).split(u'\n');
    static const QRegularExpression form(QStringLiteral("^(\\d+)\\s+(\\S.*)$"));
    for (int i = 0; i < all.size(); ++i) {
        const QString line = all.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QRegularExpressionMatch match = form.match(line);
        if (!match.hasMatch()) {
            *error = QStringLiteral("%1:%2: a kind number, then the text").arg(path).arg(i + 1);
            return false;
        }
        const QString text = match.captured(2).trimmed();
        if (text.size() > 100) {
            *error = QStringLiteral("%1:%2: longer than 100 characters").arg(path).arg(i + 1);
            return false;
        }
        lines->append({match.captured(1).toLongLong(), text, i + 1});
    }
    return true;
}

bool write(const QString& path, const QList<Line>& lines, QString* error)
{
    QFile::remove(path);
    dbf::DbfTable table;
    if (!dbf::OpenTable(table, path, QString(), &DialogueTableLayout(), error))
        return false;
    for (const Line& line : lines) {
        if (!table.append() || !table.setInteger(QStringLiteral("ID"), line.id) ||
            !table.setString(QStringLiteral("WORDS"), line.text) || !table.post()) {
            *error = table.errorString();
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: wordtables questions.txt replies.txt BASE-folder\n");
        return 2;
    }
    QList<Line> questions;
    QList<Line> replies;
    QString error;
    bool ok =
        readSource(args.at(1), &questions, &error) && readSource(args.at(2), &replies, &error);
    QSet<qint64> kinds;
    for (const Line& q : std::as_const(questions)) {
        if (!ok)
            break;
        if (kinds.contains(q.id))
            error = QStringLiteral("%1:%2: kind %3 twice").arg(args.at(1)).arg(q.number).arg(q.id);
        else if (q.text != q.text.toUpper())
            error = QStringLiteral("%1:%2: keywords in capitals").arg(args.at(1)).arg(q.number);
        ok = error.isEmpty();
        kinds.insert(q.id);
    }
    for (const Line& r : std::as_const(replies)) {
        if (ok && !kinds.contains(r.id)) {
            error = QStringLiteral("%1:%2: no question of kind %3")
                        .arg(args.at(2))
                        .arg(r.number)
                        .arg(r.id);
            ok = false;
        }
    }
    // Every kind must be reachable: its own keywords, asked as a question, select it.
    // Words meet by their stems, as in the program.
    const RussianStemmer stemmer;
    QList<QStringList> rows;
    for (const Line& q : std::as_const(questions)) {
        QStringList stems;
        for (const QString& word : SplitWords(q.text))
            stems << stemmer.stem(word);
        rows << stems;
    }
    for (int i = 0; ok && i < questions.size(); ++i) {
        QStringList memory;
        const QuestionMatch match = MatchQuestion(rows, questions.at(i).text, memory, &stemmer);
        if (match.row != i) {
            error = QStringLiteral("%1:%2: kind %3 is never chosen; \"%4\" selects kind %5")
                        .arg(args.at(1))
                        .arg(questions.at(i).number)
                        .arg(questions.at(i).id)
                        .arg(questions.at(i).text)
                        .arg(match.row >= 0 ? questions.at(match.row).id : 0);
            ok = false;
        }
    }
    const QString base = args.at(3);
    ok = ok && write(base + QStringLiteral("/ping.dbf"), questions, &error) &&
         write(base + QStringLiteral("/pong.dbf"), replies, &error);
    if (ok) {
        // The reply table's index on ID, shipped beside it.
        dbf::DbfTable table;
        const QString index = base + QStringLiteral("/pong.ntx");
        QFile::remove(index);
        ok = table.open(base + QStringLiteral("/pong.dbf"), QString()) &&
             table.createIndex(index, QStringLiteral("ID"), false);
        if (!ok)
            error = table.errorString();
    }
    if (!ok) {
        std::fprintf(stderr, "wordtables: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
