// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedPrompter.h"
#include "ui/prompts/QtPrompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

class TestPrompter : public QObject {
    Q_OBJECT

private slots:
    void escapeButton_data();
    void escapeButton();
    void qtMessageBoxShowsTheRequestAndReturnsThePressedButton();
    void qtMessageBoxClosedCountsAsEscape();
    void qtPasswordInputHidesTheText();
    void scriptedAnswersInOrderAndRecords();
    void scriptedFailsOnWhatItCouldNotAnswer();
    void scriptedIsInstalledForItsLifetime();
    void unexpectedQuestionFailsTheRun_data();
    void unexpectedQuestionFailsTheRun();

private:
    // Acts on the modal dialog once it is up, as a user would.
    static void whenDialogShows(std::function<void(QWidget*)> act)
    {
        QTimer::singleShot(0, qApp, [act] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) {
                whenDialogShows(act);
                return;
            }
            act(dialog);
        });
    }
};

void TestPrompter::escapeButton_data()
{
    QTest::addColumn<PromptButtons>("buttons");
    QTest::addColumn<PromptButton>("escape");
    QTest::newRow("ok") << PromptButtons(PromptButton::Ok) << PromptButton::Ok;
    QTest::newRow("ok cancel") << (PromptButton::Ok | PromptButton::Cancel) << PromptButton::Cancel;
    QTest::newRow("yes no") << (PromptButton::Yes | PromptButton::No) << PromptButton::No;
    QTest::newRow("yes no cancel")
        << (PromptButton::Yes | PromptButton::No | PromptButton::Cancel) << PromptButton::Cancel;
    QTest::newRow("abort retry ignore")
        << (PromptButton::Abort | PromptButton::Retry | PromptButton::Ignore)
        << PromptButton::Abort;
}

void TestPrompter::escapeButton()
{
    QFETCH(PromptButtons, buttons);
    QFETCH(PromptButton, escape);
    QCOMPARE(EscapeButton(buttons), escape);
}

void TestPrompter::qtMessageBoxShowsTheRequestAndReturnsThePressedButton()
{
    QtPrompter prompter;
    QString caption;
    QString text;
    QStringList buttons;
    whenDialogShows([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        box->button(QMessageBox::No)->click();
    });
    const PromptButton pressed = prompter.message(
        {QStringLiteral("Удалить запись?"), QStringLiteral("Вопрос"), PromptIcon::Question,
         PromptButton::Yes | PromptButton::No, PromptButton::Yes, nullptr});
    QCOMPARE(pressed, PromptButton::No);
    QCOMPARE(caption, QStringLiteral("Вопрос"));
    QCOMPARE(text, QStringLiteral("Удалить запись?"));
    QCOMPARE(buttons.size(), 2);
}

void TestPrompter::qtMessageBoxClosedCountsAsEscape()
{
    QtPrompter prompter;
    whenDialogShows([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    const PromptButton pressed = prompter.message(
        {QStringLiteral("Save?"), QString(), PromptIcon::Warning,
         PromptButton::Yes | PromptButton::No | PromptButton::Cancel, PromptButton::Yes, nullptr});
    QCOMPARE(pressed, PromptButton::Cancel);
}

void TestPrompter::qtPasswordInputHidesTheText()
{
    QtPrompter prompter;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    whenDialogShows([&](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        QVERIFY(edit);
        echo = edit->echoMode();
        edit->insert(QStringLiteral("тайна"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const auto typed =
        prompter.input({QStringLiteral("Password"), QString(), QString(), true, nullptr});
    QCOMPARE(echo, QLineEdit::Password);
    QCOMPARE(typed, std::optional<QString>(QStringLiteral("тайна")));
}

void TestPrompter::scriptedAnswersInOrderAndRecords()
{
    ScriptedPrompter prompter;
    prompter.pressButton(PromptButton::Yes);
    prompter.typeText(QStringLiteral("12345"));
    prompter.chooseFile(QStringLiteral("/tmp/notes.rtf"));
    prompter.cancel(ScriptedPrompter::Kind::Folder);

    Prompter& current = Prompter::current();
    QVERIFY(current.askYesNo(QStringLiteral("Удалить?"), QStringLiteral("Подтверждение")));
    QCOMPARE(
        current.input({QStringLiteral("Password"), QStringLiteral("Пароль"), {}, true, nullptr}),
        std::optional<QString>(QStringLiteral("12345")));
    QCOMPARE(current.saveFile({QStringLiteral("Save as"), {}, {}, nullptr}),
             QStringLiteral("/tmp/notes.rtf"));
    QCOMPARE(current.folder({QStringLiteral("Folder"), {}, {}, nullptr}), QString());

    QCOMPARE(prompter.pending(), 0);
    QVERIFY(prompter.problems().isEmpty());
    QCOMPARE(prompter.asked().size(), 4);
    const auto& first = prompter.asked().at(0);
    QCOMPARE(first.text, QStringLiteral("Удалить?"));
    QCOMPARE(first.caption, QStringLiteral("Подтверждение"));
    QCOMPARE(first.icon, PromptIcon::Question);
    QCOMPARE(first.buttons, PromptButton::Yes | PromptButton::No);
}

void TestPrompter::scriptedFailsOnWhatItCouldNotAnswer()
{
    // Each of these fails the test function where it is asked; here that is the point.
    ScriptedPrompter prompter;
    // Nothing queued: answered as if closed.
    QEXPECT_FAIL("", "nothing was queued for the box", Continue);
    QCOMPARE(prompter.message({QStringLiteral("Ошибка"),
                               {},
                               PromptIcon::Error,
                               PromptButton::Ok | PromptButton::Cancel,
                               {},
                               nullptr}),
             PromptButton::Cancel);
    // An answer of the wrong kind.
    prompter.typeText(QStringLiteral("x"));
    QEXPECT_FAIL("", "text was queued for a file dialog", Continue);
    QCOMPARE(prompter.openFile({}), QString());
    // A button the box does not have.
    prompter.pressButton(PromptButton::Retry);
    QEXPECT_FAIL("", "the box has no such button", Continue);
    QCOMPARE(prompter.message({QStringLiteral("Готово"), {}, {}, PromptButton::Ok, {}, nullptr}),
             PromptButton::Ok);
    QCOMPARE(prompter.problems().size(), 3);
    QVERIFY2(prompter.problems().at(0).contains(QStringLiteral("message \"Ошибка\"")),
             qPrintable(prompter.problems().at(0)));
}

void TestPrompter::scriptedIsInstalledForItsLifetime()
{
    Prompter* before = &Prompter::current();
    {
        ScriptedPrompter prompter;
        QCOMPARE(&Prompter::current(), static_cast<Prompter*>(&prompter));
    }
    QCOMPARE(&Prompter::current(), before);

    // A fixture's prompter replaced by a new one: the old one goes after the new one came.
    auto first = std::make_unique<ScriptedPrompter>();
    first = std::make_unique<ScriptedPrompter>();
    QCOMPARE(&Prompter::current(), static_cast<Prompter*>(first.get()));
    first.reset();
    QCOMPARE(&Prompter::current(), before);
}

void TestPrompter::unexpectedQuestionFailsTheRun_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("in a test function")
        << QStringLiteral("in-test") << QStringLiteral("Удалить запись?")
        << QStringLiteral("Подтверждение") << false;
    QTest::newRow("before the tests")
        << QStringLiteral("before-tests") << QStringLiteral("Файл не найден")
        << QStringLiteral("Ошибка") << true;
}

void TestPrompter::unexpectedQuestionFailsTheRun()
{
    QFETCH(QString, where);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(bool, stopped);
    // A test program with no ScriptedPrompter asks; a box left waiting would never let it end.
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ASKS_UNEXPECTEDLY), {where});
    QVERIFY(program.waitForFinished(20000));
    const QString said = QString::fromUtf8(program.readAll());
    if (stopped) {
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    } else {
        // The test function failed, the run went on to its end.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(said.contains(QStringLiteral("FAIL!  : AsksUnexpectedly::asks()")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Totals: 2 passed, 1 failed")), qPrintable(said));
    }
    QVERIFY2(said.contains(QStringLiteral("unexpected message \"%1\" (%2)").arg(text, caption)),
             qPrintable(said));
}

QTEST_MAIN(TestPrompter)
#include "tst_prompter.moc"
