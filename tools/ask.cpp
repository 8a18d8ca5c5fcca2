// SPDX-License-Identifier: GPL-3.0-or-later
// For people who extend the companion's dictionary: run in a data folder (the one holding
// BASE/ping.dbf and BASE/pong.dbf), `ask "QUESTION"` prints the kind of question the companion
// takes it for, with that kind's keywords, and the reply it would give, placeholders filled.
#include "companion/DialogueEngine.h"
#include "companion/DialoguePage.h"
#include "platform/dbf/DbfTable.h"
#include "platform/paths/DataPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

#include <cstdio>

namespace {

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("usage: ask \"QUESTION\"   (in the data folder)\n", stderr);
        return 2;
    }
    const DataPaths paths = DataPaths::forFolder(QDir::currentPath(), QDir::tempPath());
    dbf::DbfTable questions;
    dbf::DbfTable replies;
    if (!questions.open(paths.PingTable, QString()) || !replies.open(paths.PongTable, QString())) {
        std::fprintf(stderr, "Не открыть словарь %s: %s\n", paths.PingTable.toUtf8().constData(),
                     (questions.errorString() + replies.errorString()).toUtf8().constData());
        return 1;
    }
    DialogueEngine engine;
    QString error;
    if (!engine.load(questions, replies, &error)) {
        std::fprintf(stderr, "Словарь не прочитан: %s\n", error.toUtf8().constData());
        return 1;
    }
    const QString question = args.at(1);
    const qint64 kind = engine.kindOf(question);
    if (kind == 0) {
        print(QStringLiteral("Вид вопроса: не найден"));
    } else {
        QStringList keywords;
        const int id = questions.fieldIndex(QStringLiteral("ID"));
        const int words = questions.fieldIndex(QStringLiteral("WORDS"));
        questions.scanRecords([&](std::uint32_t, QByteArrayView record) {
            if (!dbf::DbfTable::isDeletedRecord(record) &&
                questions.fieldText(record, id).toLongLong() == kind)
                keywords << questions.fieldText(record, words).trimmed();
            return true;
        });
        print(QStringLiteral("Вид вопроса: %1 (%2)").arg(kind).arg(keywords.join(u" | ")));
    }
    const DialogueEngine::Answer answer = engine.answer(
        question, [](int count) { return int(QRandomGenerator::global()->bounded(count)); });
    print(QStringLiteral("Ответ: ") +
          FillReplyPlaceholders(answer.reply, QDateTime::currentDateTime()));
    return kind == 0 ? 1 : 0;
}
