// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/DialogueEngine.h"
#include "companion/DialoguePage.h"
#include "core/Services.h"
#include "platform/dbf/TableLayer.h"
#include "support/RecordingServices.h"
#include "support/TableFixture.h"
#include "support/TestDataFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

using namespace dbf;

// Types questions into a DialoguePage, presses Return and checks the conversation, the input line,
// the word memory and what was spoken. Before each test init writes a dictionary of one question
// and one reply, both with ID 7, and attaches a new page to it; cleanup destroys the page again.
// Speech goes to a recorder, so no sound is needed. The placeholder test calls its function
// directly with a fixed time.
class TestDialoguePage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void enterAsksAndShowsTheReply();
    void aLineNotUnderstoodStaysForRewording();
    void placeholdersAreFilledInRussian();
    void aLongQuestionWrapsAndTheReplyStaysInSight();

private:
    std::unique_ptr<TestDataFolder> m_folder;
    Services m_services;
    std::unique_ptr<DialoguePage> m_page;
    RecordingSpeech m_speech;
};

void TestDialoguePage::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_folder->paths().createStartupFolders();
    DbfTable ping;
    DbfTable pong;
    QVERIFY(
        OpenTable(ping, m_folder->paths().PingTable, QString(), &DialogueTableLayout(), nullptr));
    QVERIFY(
        OpenTable(pong, m_folder->paths().PongTable, QString(), &DialogueTableLayout(), nullptr));
    QVERIFY(AppendRecords(ping, {{{QStringLiteral("ID"), 7},
                                  {QStringLiteral("WORDS"), QStringLiteral("КАК ДЕЛА")}}}));
    QVERIFY(AppendRecords(pong, {{{QStringLiteral("ID"), 7},
                                  {QStringLiteral("WORDS"), QStringLiteral("Отлично!")}}}));
    // The page is given only the paths and opens the tables itself, so the test lets go of them
    // first.
    ping.close();
    pong.close();
    // The recorder lives as long as the test object, so what an earlier test had spoken must be
    // cleared.
    m_speech.spoken.clear();
    m_services.offer<SpeechService>(m_speech);
    m_page = std::make_unique<DialoguePage>();
    QString error;
    QVERIFY2(m_page->attach(m_folder->paths(), m_services, &error), qPrintable(error));
}

// The page has to go before the things it was attached to. The next init replaces the folder
// before the page, and at the end of the run m_speech, declared after m_page, would be destroyed
// first.
void TestDialoguePage::cleanup()
{
    m_page.reset();
}

void TestDialoguePage::enterAsksAndShowsTheReply()
{
    m_page->speakBox()->setChecked(true);
    m_page->input()->setText(QStringLiteral("как дела"));
    QTest::keyClick(m_page->input(), Qt::Key_Return);
    QCOMPARE(m_page->conversation()->toPlainText(), QStringLiteral("как дела\nОтлично!"));
    QCOMPARE(m_page->input()->text(), QString());
    QCOMPARE(m_page->statusBar()->panel(2), QString());
    QCOMPARE(m_speech.spoken, QStringList{QStringLiteral("Отлично!")});
    // The question was typed in small letters; the memory keeps its words in capitals.
    QVERIFY(m_page->engine().wordMemory().contains(QStringLiteral("ДЕЛА")));

    // Without the box ticked nothing is spoken.
    m_page->speakBox()->setChecked(false);
    m_page->input()->setText(QStringLiteral("как дела"));
    QTest::keyClick(m_page->input(), Qt::Key_Return);
    // Still the one entry from the first question.
    QCOMPARE(m_speech.spoken.size(), 1);
}

void TestDialoguePage::aLongQuestionWrapsAndTheReplyStaysInSight()
{
    m_page->resize(600, 400);
    m_page->show();
    // The scroll bar range and the viewport width are only meaningful once the page has been laid
    // out on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // About 350 characters, far more than fit on one line of a page 600 pixels wide.
    m_page->input()->setText(QStringLiteral("как дела ") +
                             QStringLiteral("и ещё много слов ").repeated(20));
    QTest::keyClick(m_page->input(), Qt::Key_Return);
    QTextEdit* box = m_page->conversation();
    // A maximum of 0 means there is nothing to scroll to sideways, so the text was wrapped.
    QCOMPARE(box->horizontalScrollBar()->maximum(), 0);
    QVERIFY(box->document()->size().width() <= box->viewport()->width());
}

void TestDialoguePage::aLineNotUnderstoodStaysForRewording()
{
    m_page->input()->setText(QStringLiteral("Привет!"));
    QTest::keyClick(m_page->input(), Qt::Key_Return);
    QTest::keyClick(m_page->input(), Qt::Key_Return); // the same line once more
    // The line was not cleared, which is why the second Return could ask it again and the
    // conversation holds the pair twice.
    QCOMPARE(m_page->input()->text(), QStringLiteral("Привет!"));
    QCOMPARE(m_page->conversation()->toPlainText(),
             QStringLiteral("Привет!\nНе понял? Сформулируй вопрос по другому.\n"
                            "Привет!\nНе понял? Сформулируй вопрос по другому."));
}

void TestDialoguePage::placeholdersAreFilledInRussian()
{
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 5));
    // Hour and minute are padded to two digits, the month stands in the genitive, and the date
    // already includes the year, while the year placeholder gives the bare number.
    QCOMPARE(FillReplyPlaceholders(QStringLiteral("Сейчас {ВРЕМЯ}, {ДЕНЬ}, {ДАТА}; {ГОД}."), now),
             QStringLiteral("Сейчас 09:05, вторник, 15 декабря 2026 года; 2026."));
}

QTEST_MAIN(TestDialoguePage)
#include "tst_dialoguepage.moc"
