// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/DialogueEngine.h"
#include "platform/dbf/TableLayer.h"
#include "support/TestDataFolder.h"

#include <QTest>

using namespace dbf;

namespace {

// Checks the path from a typed question to a reply: the text is cut into words, the words are
// matched against keyword rows, and a reply is picked from the kind that matched. The free
// functions are tested first on small word lists, then DialogueEngine on hand-made tables and on
// the shipped dictionary. An engine has to be loaded from a question table and a reply table
// before it can answer or name a kind. The two tables are tied together by the number in their ID
// field.
QStringList words(std::initializer_list<const char*> list)
{
    QStringList texts;
    for (const char* text : list)
        texts << QString::fromUtf8(text);
    return texts;
}

// Each text becomes one row, so the row numbers expected in the matching tests are positions in
// the list passed in. The words go through SplitWords unchanged in case, which the lower-case
// keyword test relies on.
QList<QStringList> rowsOf(const QStringList& texts)
{
    QList<QStringList> rows;
    for (const QString& text : texts)
        rows << SplitWords(text);
    return rows;
}

} // namespace

class TestDialogue : public QObject {
    Q_OBJECT

private slots:
    // A slot whose name ends in _data is no test itself: Qt Test runs it first and then calls the
    // slot of the same name without _data once for each row it added.
    void splitWords_data();
    void splitWords();
    void matching_data();
    void matching();
    void wordsJoinTheMemoryOnceAndSorted();
    void pickReply();
    void answersComeFromTheMatchedKindOnly();
    void shippedDictionaryAnswersCommonQuestions_data();
    void shippedDictionaryAnswersCommonQuestions();
    void everydayQuestionsInTheirWordFormsFindTheirKind_data();
    void everydayQuestionsInTheirWordFormsFindTheirKind();
};

namespace {

// The engine on the shipped dictionary, as the build makes it (the replies with their index).
void loadShipped(DialogueEngine& engine)
{
    const QString base = QString::fromUtf8(SHIPPED_BASE);
    DbfTable ping;
    DbfTable pong;
    // A failed QVERIFY leaves only this helper, not the test that called it. Callers therefore ask
    // QTest::currentTestFailed() before they use the engine.
    QVERIFY(ping.open(base + QStringLiteral("/ping.dbf"), QString()));
    QVERIFY(pong.open(base + QStringLiteral("/pong.dbf"), QString()));
    QVERIFY(pong.openIndex(base + QStringLiteral("/pong.ntx")));
    // Catches a dictionary that opens but is cut short, which would otherwise show up as many
    // puzzling mismatches.
    QVERIFY(ping.recordCount() >= 150);
    // Both tables are destroyed when this function returns, so the engine has to answer later from
    // what it took over here.
    QVERIFY(engine.load(ping, pong, nullptr));
}

} // namespace

void TestDialogue::splitWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    // Three blanks in a row separate two words and leave no empty ones between them.
    QTest::newRow("blanks run together") << "КАК   ДЕЛА" << words({"КАК", "ДЕЛА"});
    QTest::newRow("punctuation stays") << "ПРИВЕТ, ДРУГ!" << words({"ПРИВЕТ,", "ДРУГ!"});
    QTest::newRow("one word") << "ДА" << words({"ДА"});
    QTest::newRow("nothing") << "" << QStringList();
}

void TestDialogue::splitWords()
{
    QFETCH(QString, text);
    // The local variable takes its name from the column and hides the helper function words() in
    // this slot, so the helper cannot be called here.
    QFETCH(QStringList, words);
    QCOMPARE(SplitWords(text), words);
}

// The count is the number of equal pairs of question word and row word, and the row is the
// position of the winner. The question is typed in small letters and the keywords are capitals, so
// a match needs the question to be raised to capitals first.
void TestDialogue::matching_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("row");
    const QStringList howAreYou = words({"КАК ДЕЛА", "ДЕЛА КАК У ТЕБЯ"});
    QTest::newRow("perfect match on the first row") << howAreYou << "как дела" << 2 << 0;
    // Row 0 shares КАК and ДЕЛА, a count of 2; row 1 shares all four words, and its different word
    // order does not outweigh that.
    QTest::newRow("more words win") << howAreYou << "как дела у тебя" << 4 << 1;
    // The question becomes ПРИВЕТ! with its mark, which differs from ПРИВЕТ. No pair gives count 0
    // and row -1.
    QTest::newRow("punctuation is part of the word") << words({"ПРИВЕТ"}) << "Привет!" << 0 << -1;
    // Only the question is raised to capitals. The keywords are compared as they stand, so they
    // must be stored in capitals.
    QTest::newRow("lower-case keywords never match") << words({"привет"}) << "привет" << 0 << -1;
    // A question without words gives count -1, which keeps it apart from one whose words matched
    // nothing and gave 0.
    QTest::newRow("blank question") << howAreYou << "   " << -1 << -1;
    // Pairs are counted, not distinct words: each of the two ДА in the question meets the one ДА
    // in the row, which makes 2.
    QTest::newRow("each equal pair counts") << words({"ДА НЕТ"}) << "да да" << 2 << 0;
    // Both rows share X and Y, so the count is 2 for each. Row 1 has them in the order of the
    // question and replaces row 0.
    QTest::newRow("same count, better order: the later row")
        << words({"Y X", "X Y"}) << "x y z" << 2 << 1;
    // X Y and Y Z both give 2 and both follow the order of the question. A tie in count and order
    // keeps the row found first.
    QTest::newRow("same count, order not better than the best seen: the earlier row")
        << words({"X Y", "Y Z W"}) << "x y z" << 2 << 0;
    QTest::newRow("Cyrillic capitals") << words({"ЁЛКА"}) << "ёлка" << 1 << 0;
}

void TestDialogue::matching()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, question);
    QFETCH(int, count);
    QFETCH(int, row);
    // MatchQuestion also writes to this list. A fresh one for each data row keeps the words of one
    // question out of the next.
    QStringList memory;
    const QuestionMatch match = MatchQuestion(rowsOf(rows), question, memory);
    QCOMPARE(match.count, count);
    QCOMPARE(match.row, row);
}

// The first question leaves НЕТ and ДА, the second adds АГА but not ДА again. НЕТ and АГА are
// stored although no row has them, so the memory takes in the words of the question and not just
// the matched ones.
void TestDialogue::wordsJoinTheMemoryOnceAndSorted()
{
    QStringList memory;
    MatchQuestion(rowsOf(words({"ДА"})), QStringLiteral("нет да"), memory);
    MatchQuestion(rowsOf(words({"ДА"})), QStringLiteral("да ага"), memory);
    QCOMPARE(memory, words({"АГА", "ДА", "НЕТ"}));
}

// The result is a position in the second list. With ДА alone it is 0, with both ДА and НЕТ found
// it is the later one, 1, and with nothing in common it is -1.
void TestDialogue::pickReply()
{
    QCOMPARE(PickReply(words({"ДА"}), words({"ДА", "НЕТ", "МОЖЕТ"})), 0);
    QCOMPARE(PickReply(words({"ДА", "НЕТ"}), words({"ДА", "НЕТ", "МОЖЕТ"})), 1);
    QCOMPARE(PickReply(words({"ПОКА"}), words({"ДА", "НЕТ", "МОЖЕТ"})), -1);
}

void TestDialogue::answersComeFromTheMatchedKindOnly()
{
    TestDataFolder folder;
    DbfTable ping;
    DbfTable pong;
    QVERIFY(OpenTable(ping, folder.filePath(QStringLiteral("ping.dbf")), QString(),
                      &DialogueTableLayout(), nullptr));
    QVERIFY(OpenTable(pong, folder.filePath(QStringLiteral("pong.dbf")), QString(),
                      &DialogueTableLayout(), nullptr));
    // The replies of IDs 1 and 10 are interleaved and stand in another order than the questions,
    // so a lookup by position would give wrong answers. ID 3 has a question and no reply on
    // purpose.
    const struct {
        int id;
        const char16_t* words;
    } questions[] = {{1, u"КАК ДЕЛА"}, {10, u"КОТОРЫЙ ЧАС"}, {3, u"ПОКА"}},
      replies[] = {{10, u"Не знаю"}, {1, u"Хорошо"}, {1, u"Отлично"}, {10, u"Поздно"}};
    for (const auto& q : questions)
        QVERIFY(ping.append() && ping.setInteger(QStringLiteral("ID"), q.id) &&
                ping.setString(QStringLiteral("WORDS"), QString::fromUtf16(q.words)) &&
                ping.post());
    for (const auto& r : replies)
        QVERIFY(pong.append() && pong.setInteger(QStringLiteral("ID"), r.id) &&
                pong.setString(QStringLiteral("WORDS"), QString::fromUtf16(r.words)) &&
                pong.post());
    DialogueEngine engine;
    QVERIFY(engine.load(ping, pong, nullptr));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        // The choice among n replies is passed in, so the test steers it instead of leaving it to
        // chance: for n = 2 it runs 0, 1, 0, 1. The engine must not ask with n = 0, as the
        // remainder would be undefined.
        const auto answer = engine.answer(QStringLiteral("как дела"), [i](int n) { return i % n; });
        QVERIFY(answer.understood);
        seen << answer.reply;
    }
    // Comparing whole sets checks two things: both replies of ID 1 turn up, and neither reply of
    // ID 10 does.
    QCOMPARE(seen, QSet<QString>({QStringLiteral("Хорошо"), QStringLiteral("Отлично")}));
    // ПОКА is a known question, but no reply carries its ID 3, so the engine falls back to its
    // fixed text.
    QCOMPARE(engine.answer(QStringLiteral("пока"), [](int) { return 0; }).reply,
             DialogueEngine::kNoAnswer);
    // No keyword row matches here, which is a different outcome from a known question without
    // replies and has its own text and flag.
    const auto lost = engine.answer(QStringLiteral("что?"), [](int) { return 0; });
    QCOMPARE(lost.reply, DialogueEngine::kNotUnderstood);
    QVERIFY(!lost.understood);
}

void TestDialogue::shippedDictionaryAnswersCommonQuestions_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("inEveryReply");
    QTest::newRow("greeting") << "привет"
                              << "";
    // The engine hands out the placeholder as it stands in the dictionary; putting the time in is
    // a separate step.
    QTest::newRow("time") << "который час"
                          << "{ВРЕМЯ}";
    QTest::newRow("date") << "какое сегодня число"
                          << "{ДАТА}";
    QTest::newRow("contact") << "как добавить контакт"
                             << "«Добавить»";
    QTest::newRow("reminder") << "как установить напоминание"
                              << "Оповестить за";
    QTest::newRow("answering machine") << "как работает автоответчик"
                                       << "";
    // A word stem, so that replies using the word with different endings all pass.
    QTest::newRow("main password") << "главный пароль"
                                   << "главн";
    QTest::newRow("keypad menu") << "тоновое меню"
                                 << "1";
}

void TestDialogue::shippedDictionaryAnswersCommonQuestions()
{
    QFETCH(QString, question);
    QFETCH(QString, inEveryReply);
    DialogueEngine engine;
    loadShipped(engine);
    if (QTest::currentTestFailed())
        return;
    // The pick wraps round: with three replies the five rounds take 0, 1, 2, 0, 1. Of a kind with
    // more than five replies, only the first five are looked at.
    for (int pick = 0; pick < 5; ++pick) {
        const auto answer = engine.answer(question, [pick](int n) { return pick % n; });
        QVERIFY2(answer.understood && answer.reply != DialogueEngine::kNoAnswer,
                 qPrintable(answer.reply));
        QVERIFY2(answer.reply.contains(inEveryReply, Qt::CaseInsensitive),
                 qPrintable(answer.reply));
    }
}

void TestDialogue::everydayQuestionsInTheirWordFormsFindTheirKind_data()
{
    // A question as people type it, and the kind of question in data/dialogue/questions.txt
    // it must be taken for.
    QTest::addColumn<QString>("question");
    // These are the ID numbers of the dictionary, so renumbering its questions means changing them
    // here too.
    QTest::addColumn<int>("kind");
    QTest::newRow("который час") << QStringLiteral("который час") << 36;
    QTest::newRow("Который час?") << QStringLiteral("Который час?") << 36;
    QTest::newRow("сколько времени") << QStringLiteral("сколько времени") << 36;
    QTest::newRow("сколько сейчас времени") << QStringLiteral("сколько сейчас времени") << 36;
    QTest::newRow("как тебя зовут") << QStringLiteral("как тебя зовут") << 10;
    QTest::newRow("Как тебя зовут?") << QStringLiteral("Как тебя зовут?") << 10;
    // The same question spelled with ё and with е must lead to the same kind.
    QTest::newRow("как твоё имя") << QStringLiteral("как твоё имя") << 10;
    QTest::newRow("как твое имя") << QStringLiteral("как твое имя") << 10;
    QTest::newRow("ты кто") << QStringLiteral("ты кто") << 11;
    QTest::newRow("кто ты такой") << QStringLiteral("кто ты такой") << 11;
    QTest::newRow("что ты умеешь") << QStringLiteral("что ты умеешь") << 35;
    QTest::newRow("что ты можешь") << QStringLiteral("что ты можешь") << 35;
    // The questions about date, weekday and year share words such as СЕГОДНЯ and КАКОЙ, yet must
    // part into kinds 37, 38 and 39.
    QTest::newRow("какое сегодня число") << QStringLiteral("какое сегодня число") << 37;
    QTest::newRow("какое число сегодня") << QStringLiteral("какое число сегодня") << 37;
    QTest::newRow("какая сегодня дата") << QStringLiteral("какая сегодня дата") << 37;
    QTest::newRow("какой сегодня день недели") << QStringLiteral("какой сегодня день недели") << 38;
    QTest::newRow("какой сейчас год") << QStringLiteral("какой сейчас год") << 39;
    QTest::newRow("привет") << QStringLiteral("привет") << 1;
    QTest::newRow("Привет!") << QStringLiteral("Привет!") << 1;
    QTest::newRow("здравствуйте") << QStringLiteral("здравствуйте") << 1;
    QTest::newRow("доброе утро") << QStringLiteral("доброе утро") << 2;
    QTest::newRow("добрый вечер") << QStringLiteral("добрый вечер") << 4;
    QTest::newRow("спокойной ночи") << QStringLiteral("спокойной ночи") << 5;
    QTest::newRow("спасибо") << QStringLiteral("спасибо") << 15;
    QTest::newRow("большое спасибо") << QStringLiteral("большое спасибо") << 15;
    QTest::newRow("благодарю тебя") << QStringLiteral("благодарю тебя") << 15;
    QTest::newRow("пока") << QStringLiteral("пока") << 6;
    QTest::newRow("до свидания") << QStringLiteral("до свидания") << 6;
    QTest::newRow("прощай") << QStringLiteral("прощай") << 6;
    QTest::newRow("до встречи, увидимся") << QStringLiteral("до встречи, увидимся") << 6;
    QTest::newRow("как дела") << QStringLiteral("как дела") << 7;
    QTest::newRow("как поживаешь") << QStringLiteral("как поживаешь") << 8;
    QTest::newRow("сколько тебе лет") << QStringLiteral("сколько тебе лет") << 12;
    QTest::newRow("а сколько лет тебе?") << QStringLiteral("а сколько лет тебе?") << 12;
    QTest::newRow("где ты живёшь") << QStringLiteral("где ты живёшь") << 13;
    QTest::newRow("кто тебя создал") << QStringLiteral("кто тебя создал") << 14;
    QTest::newRow("извини") << QStringLiteral("извини") << 16;
    QTest::newRow("простите") << QStringLiteral("простите") << 16;
    QTest::newRow("расскажи анекдот") << QStringLiteral("расскажи анекдот") << 28;
    QTest::newRow("расскажи шутку") << QStringLiteral("расскажи шутку") << 28;
    QTest::newRow("какая погода") << QStringLiteral("какая погода") << 29;
    QTest::newRow("включи музыку") << QStringLiteral("включи музыку") << 97;
    QTest::newRow("как добавить задачу") << QStringLiteral("как добавить задачу") << 54;
    QTest::newRow("как найти контакт") << QStringLiteral("как найти контакт") << 62;
    QTest::newRow("где хранятся данные") << QStringLiteral("где хранятся данные") << 107;
    // Both questions contain ПАРОЛЬ; the other words have to decide between changing it, 101, and
    // having forgotten it, 102.
    QTest::newRow("как сменить пароль") << QStringLiteral("как сменить пароль") << 101;
    QTest::newRow("я забыл пароль") << QStringLiteral("я забыл пароль") << 102;
    QTest::newRow("ты умный") << QStringLiteral("ты умный") << 25;
    QTest::newRow("ты робот") << QStringLiteral("ты робот") << 27;
    QTest::newRow("как включить свет") << QStringLiteral("как включить свет") << 94;
}

void TestDialogue::everydayQuestionsInTheirWordFormsFindTheirKind()
{
    QFETCH(QString, question);
    QFETCH(int, kind);
    DialogueEngine engine;
    loadShipped(engine);
    if (QTest::currentTestFailed())
        return;
    // The column holds an int while the kind is compared as a qint64, hence the cast.
    QCOMPARE(engine.kindOf(question), qint64(kind));
}

// No widget is created here, so the test runs on a core application and needs no display.
QTEST_GUILESS_MAIN(TestDialogue)
#include "tst_dialogue.moc"
