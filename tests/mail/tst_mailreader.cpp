// SPDX-License-Identifier: GPL-3.0-or-later
// The "E-Mail" page against dovecot on 127.0.0.1, serving a maildir the test fills: an empty
// mailbox, the header list, marks on non-adjacent rows, disconnect and purge, a KOI8-R message,
// attachments saved byte for byte under a safe name, a server without RSET and one that stops
// answering (small scripted servers).
#include "MailPageDriving.h"
#include "mail/MailPage.h"
#include "mail/engine/MailHtml.h"
#include "support/MailServers.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextFrame>
#include <QTextTable>
#include <QTimeZone>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray Message(const QByteArray& subject, const QByteArray& body,
                   const QByteArray& extraHeaders = {})
{
    return "From: Sender <sender@example.org>\r\nTo: owner@test\r\nSubject: " + subject +
           "\r\nDate: Tue, 15 Dec 2026 10:20:30 +0000\r\nMessage-ID: <" + subject.toHex().left(20) +
           "@example.org>\r\n" + extraHeaders + "\r\n" + body + "\r\n";
}

// A POP3 server that answers from a script: each received command gets the reply kept under the
// whole command line ("LIST 1"), else under its verb ("LIST"), else "+OK".
class ScriptedPop3 : public QObject {
public:
    explicit ScriptedPop3(QMap<QByteArray, QByteArray> replies)
        : m_replies(std::move(replies))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            socket->write("+OK scripted\r\n");
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    received << line;
                    const QByteArray verb = line.split(' ').first().toUpper();
                    const QByteArray reply =
                        m_replies.value(line, m_replies.value(verb, "+OK\r\n"));
                    if (reply != "silence")
                        socket->write(reply);
                }
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> received;

private:
    QTcpServer m_server;
    QMap<QByteArray, QByteArray> m_replies;
};

} // namespace

class TestMailReader : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyMailbox();
    void listsHeaders();
    void marksExactlyTheSelectedRows();
    void disconnectForgetsMarks();
    void purgeRemovesAndRenumbers();
    void koi8rMessageReadsRight();
    void savesAttachmentUnderItsBaseName();
    void badInputIsShownNotFatal();
    void serverWithoutResetIsSaid();
    void silentServerIsGivenUp();
    void wrongPasswordIsShown();
    void staysResponsiveWhileListing();
    void requiredTlsSendsNoPassword_data();
    void requiredTlsSendsNoPassword();
    void tooLargeMessageStaysOnTheServer();
    void answerOverTheLimitIsSkipped_data();
    void answerOverTheLimitIsSkipped();
    void stopButtonEndsAWait();
    void announcedSizesStayCounts_data();
    void announcedSizesStayCounts();
    void pipelinedListingAsksForMissingSizes();
    void deeplyNestedTablesOpenAtOnce_data();
    void deeplyNestedTablesOpenAtOnce();
    void outsizedLengthsOpenAtOnce_data();
    void outsizedLengthsOpenAtOnce();

private:
    void connectPage();
    // A command of the page, to its end.
    void run(void (MailPage::*command)());
    void selectRows(const QList<int>& rows);

    std::unique_ptr<DovecotServer> m_dovecot;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<MailPage> m_page;
    MailAccount m_account;
};

void TestMailReader::init()
{
    // Each test starts from an empty mailbox on a server of its own.
    m_dovecot = std::make_unique<DovecotServer>();
    QString error;
    QVERIFY2(m_dovecot->start({}, &error), qPrintable(error));
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<MailPage>();
    m_account = {};
    m_account.hostIn = u"127.0.0.1"_s;
    m_account.portIn = QString::number(m_dovecot->port());
    m_account.userIn = u"owner"_s;
    m_account.passwordIn = u"secret"_s;
    // The test's dovecot has no TLS; the tests of the switch to TLS set their own.
    m_account.securityIn = MailSecurity::None;
    m_page->setAccount([this] { return m_account; });
}

void TestMailReader::cleanup()
{
    const QStringList problems = m_prompter->problems();
    m_page.reset();
    m_prompter.reset();
    m_dovecot.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestMailReader::connectPage()
{
    run(&MailPage::connectToServer);
    QVERIFY2(m_page->isConnected(), qPrintable(m_dovecot->log()));
}

void TestMailReader::run(void (MailPage::*command)())
{
    QVERIFY2(RunToEnd(*m_page, command), "the command did not end");
}

void TestMailReader::selectRows(const QList<int>& rows)
{
    SelectHeaderRows(*m_page, rows);
}

void TestMailReader::emptyMailbox()
{
    connectPage();
    QCOMPARE(m_page->statusBar()->panel(2), u"No messages on server"_s);
    QCOMPARE(m_page->headerModel()->rowCount(), 0);
    for (QAction* action : {m_page->disconnectAction(), m_page->openAction(), m_page->markAction(),
                            m_page->purgeAction(), m_page->replyAction()})
        QVERIFY(action->isEnabled());
    QVERIFY(!m_page->connectAction()->isEnabled());
    // A double click on the empty list does nothing.
    run(&MailPage::openMessage);
    QVERIFY(m_prompter->asked().isEmpty());
    run(&MailPage::disconnectFromServer);
    QCOMPARE(m_page->statusBar()->panel(2), u"Not connected"_s);
    QVERIFY(m_page->connectAction()->isEnabled());
    QVERIFY(!m_page->openAction()->isEnabled());
}

void TestMailReader::listsHeaders()
{
    m_dovecot->addMessage("From: =?UTF-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <ivan@example.org>\r\n"
                          "To: \"Smith, John\" <john@example.org>, owner@test\r\n"
                          "Cc: a@example.org,  ,b@example.org\r\n"
                          "Subject: =?UTF-8?Q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82?=\r\n"
                          "Date: Tue, 15 Dec 2026 10:20:30 +0300\r\n"
                          "Message-ID: <one@example.org>\r\n"
                          "Organization: Home\r\nReply-To: reply@example.org\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\nbody\r\n");
    m_dovecot->addMessage(Message("Second", "two"));
    connectPage();
    QCOMPARE(m_page->statusBar()->panel(2), u"Mail takes up 0K on the server"_s);
    const MailHeaderModel* list = m_page->headerModel();
    QCOMPARE(list->rowCount(), 2);
    const auto first = [list](int column) {
        return list->text(0, column);
    };
    QCOMPARE(first(ColSubject), u"Привет"_s);
    QCOMPARE(first(ColFrom), u"Иван Петров <ivan@example.org>"_s);
    QCOMPARE(first(ColTo), u"\"Smith, John\" <john@example.org>\nowner@test"_s);
    QCOMPARE(first(ColCc), u"a@example.org\nb@example.org"_s);
    QCOMPARE(first(ColUidl), u"<one@example.org>"_s);
    QCOMPARE(first(ColType), u"text/plain; charset=utf-8"_s);
    QCOMPARE(first(ColOrganization), u"Home"_s);
    QCOMPARE(first(ColReply), u"reply@example.org"_s);
    const QDateTime sent(QDate(2026, 12, 15), QTime(7, 20, 30), Qt::UTC);
    QCOMPARE(first(ColDate), QLocale().toString(sent.toLocalTime().date(), QLocale::ShortFormat));
    QVERIFY(first(ColTime).startsWith(sent.toLocalTime().time().toString(u"HH:mm"_s)) ||
            first(ColTime).startsWith(sent.toLocalTime().time().toString(u"H:mm"_s)));
    QCOMPARE(first(ColSize).toLongLong(), m_dovecot->messages().first().size());
    QCOMPARE(list->text(1, ColSubject), u"Second"_s);

    // Opening shows the text in both views; switching views fetches nothing again.
    selectRows({1});
    run(&MailPage::openMessage);
    QCOMPARE(m_page->textView()->toPlainText(), u"two"_s);
    QCOMPARE(m_page->browser()->toPlainText(), u"two"_s);
    QVERIFY(!m_page->attachmentPanel()->isVisibleTo(m_page.get()));
    // The HTML view fetches nothing a message names, not even a file of this computer.
    QVERIFY(!m_page->browser()
                 ->loadResource(QTextDocument::ImageResource,
                                QUrl::fromLocalFile(QCoreApplication::applicationFilePath()))
                 .isValid());
    m_page->setHtmlView(false);
    QCOMPARE(m_page->textView()->toPlainText(), u"two"_s);
    QVERIFY(m_page->textAction()->isChecked() && !m_page->htmlAction()->isChecked());
    run(&MailPage::disconnectFromServer);
    QVERIFY(m_dovecot->log().contains(u"retr=1/"_s));
}

void TestMailReader::marksExactlyTheSelectedRows()
{
    for (int i = 1; i <= 6; ++i)
        m_dovecot->addMessage(Message("Message " + QByteArray::number(i), "text"));
    connectPage();
    QCOMPARE(m_page->headerModel()->rowCount(), 6);
    selectRows({0, 2, 5});
    run(&MailPage::markForDeletion);
    QVERIFY(!m_page->statusBar()->gauge()->isVisible());
    for (int row = 0; row < 6; ++row) {
        const bool marked = row == 0 || row == 2 || row == 5;
        QCOMPARE(m_page->headerModel()->index(row, ColSubject).data(HeaderIconRole).toInt(),
                 marked ? MarkedForDeletion : OnServer);
    }
    // Purge: exactly the three marked messages are gone from the server.
    run(&MailPage::purge);
    QVERIFY(m_page->isConnected());
    const MailHeaderModel* list = m_page->headerModel();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->text(0, ColSubject), u"Message 2"_s);
    QCOMPARE(list->text(1, ColSubject), u"Message 4"_s);
    QCOMPARE(list->text(2, ColSubject), u"Message 5"_s);
    QCOMPARE(m_dovecot->messages().size(), 3);
}

void TestMailReader::disconnectForgetsMarks()
{
    for (int i = 1; i <= 3; ++i)
        m_dovecot->addMessage(Message("Keep " + QByteArray::number(i), "text"));
    connectPage();
    selectRows({0, 1, 2});
    run(&MailPage::markForDeletion);
    run(&MailPage::disconnectFromServer);
    QCOMPARE(m_page->statusBar()->panel(2), u"Not connected"_s);
    // The list stays in view after disconnecting.
    QCOMPARE(m_page->headerModel()->rowCount(), 3);
    connectPage();
    QCOMPARE(m_page->headerModel()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(m_page->headerModel()->index(row, ColSubject).data(HeaderIconRole).toInt(),
                 int(OnServer));
    QCOMPARE(m_dovecot->messages().size(), 3);
}

void TestMailReader::purgeRemovesAndRenumbers()
{
    for (int i = 1; i <= 3; ++i)
        m_dovecot->addMessage(
            Message("Number " + QByteArray::number(i), "body " + QByteArray::number(i)));
    connectPage();
    selectRows({0});
    run(&MailPage::markForDeletion);
    run(&MailPage::purge);
    QCOMPARE(m_page->headerModel()->rowCount(), 2);
    // Message 1 on the server is now the one that was third... second: it is fetched as such.
    selectRows({0});
    run(&MailPage::openMessage);
    QCOMPARE(m_page->textView()->toPlainText(), u"body 2"_s);
    selectRows({1});
    run(&MailPage::openMessage);
    QCOMPARE(m_page->textView()->toPlainText(), u"body 3"_s);
}

void TestMailReader::koi8rMessageReadsRight()
{
    const QByteArray subject = QStringEncoder("KOI8-R").encode(u"Отчёт за декабрь"_s);
    const QByteArray body = QStringEncoder("KOI8-R").encode(u"Ёлка стоит во дворе.\nЖдём вас."_s);
    m_dovecot->addMessage(Message(subject, body,
                                  "MIME-Version: 1.0\r\n"
                                  "Content-Type: text/plain; charset=koi8-r\r\n"
                                  "Content-Transfer-Encoding: 8bit\r\n"));
    connectPage();
    QCOMPARE(m_page->headerModel()->text(0, ColSubject), u"Отчёт за декабрь"_s);
    selectRows({0});
    run(&MailPage::openMessage);
    QCOMPARE(m_page->textView()->toPlainText(), u"Ёлка стоит во дворе.\nЖдём вас."_s);
    QVERIFY(m_page->browser()->toPlainText().contains(u"Ёлка стоит во дворе."_s));
}

void TestMailReader::savesAttachmentUnderItsBaseName()
{
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary += char(i * 7 % 256);
    const QByteArray multipart =
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XYZ\"\r\n";
    const QByteArray body = "--XYZ\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee attached."
                            "\r\n--XYZ\r\nContent-Type: application/octet-stream; "
                            "name=\"../../x\"\r\nContent-Disposition: attachment; "
                            "filename=\"../../x\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                            binary.toBase64() + "\r\n--XYZ--\r\n";
    m_dovecot->addMessage(Message("With file", body, multipart));
    connectPage();
    selectRows({0});
    run(&MailPage::openMessage);
    QCOMPARE(m_page->textView()->toPlainText(), u"See attached."_s);
    QVERIFY(m_page->attachmentPanel()->isVisibleTo(m_page.get()));
    QCOMPARE(m_page->attachmentList()->topLevelItemCount(), 1);
    QCOMPARE(m_page->attachmentList()->topLevelItem(0)->text(0), u"x"_s);

    QTemporaryDir saved;
    const QString target = saved.filePath(u"saved.bin"_s);
    m_prompter->chooseFile(target);
    m_page->attachmentList()->setCurrentItem(m_page->attachmentList()->topLevelItem(0));
    m_page->saveAttachment();
    QCOMPARE(m_prompter->lastAsked().kind, ScriptedPrompter::Kind::SaveFile);
    QCOMPARE(m_prompter->lastAsked().text, u"x"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), binary);
}

void TestMailReader::badInputIsShownNotFatal()
{
    // A header of 1 MB, a multipart body without its closing boundary, and a message that is
    // not MIME at all.
    const QByteArray huge(1024 * 1024, 'a');
    m_dovecot->addMessage(Message("Huge", "small body", "X-Huge: " + huge + "\r\n"));
    m_dovecot->addMessage(Message("Broken", "--B\r\nContent-Type: text/plain\r\n\r\ncut short",
                                  "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                                  "boundary=B\r\n"));
    m_dovecot->addMessage("no headers at all\r\n\r\njust text\r\n");
    connectPage();
    const MailHeaderModel* list = m_page->headerModel();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->text(0, ColSubject), u"Huge"_s);
    QVERIFY(list->text(0, ColSize).toLongLong() > 1024 * 1024);
    for (int row = 0; row < 3; ++row) {
        selectRows({row});
        run(&MailPage::openMessage);
    }
    selectRows({1});
    run(&MailPage::openMessage);
    QVERIFY(m_page->textView()->toPlainText().contains(u"cut short"_s));
    QVERIFY(m_page->isConnected());
}

void TestMailReader::serverWithoutResetIsSaid()
{
    ScriptedPop3 server({{"RSET", "-ERR unknown command\r\n"},
                         {"STAT", "+OK 0 0\r\n"},
                         {"LIST", "+OK\r\n.\r\n"},
                         {"CAPA", "-ERR no\r\n"}});
    m_account.portIn = QString::number(server.port());
    connectPage();
    run(&MailPage::disconnectFromServer);
    QCOMPARE(m_page->statusBar()->panel(2), u"Your POP server doesn't have Reset feature"_s);
    QVERIFY(!m_page->isConnected());
    QVERIFY(server.received.contains("QUIT"));
}

void TestMailReader::silentServerIsGivenUp()
{
    ScriptedPop3 server({{"STAT", "silence"}, {"CAPA", "-ERR no\r\n"}});
    m_account.portIn = QString::number(server.port());
    m_page->pop().connection().setTimeout(1500);
    m_prompter->pressButton(PromptButton::Ok);
    // While it waits, the window keeps working.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(100);
    run(&MailPage::connectToServer);
    QVERIFY(ticks >= 5);
    QCOMPARE(m_prompter->lastAsked().kind, ScriptedPrompter::Kind::Message);
    QVERIFY2(m_prompter->lastAsked().text.contains(u"не отвечает"_s),
             qPrintable(m_prompter->lastAsked().text));
    QVERIFY(!m_page->pop().isConnected());
}

void TestMailReader::wrongPasswordIsShown()
{
    m_account.passwordIn = u"wrong-Pa55"_s;
    m_prompter->pressButton(PromptButton::Ok);
    run(&MailPage::connectToServer);
    QVERIFY(!m_page->isConnected());
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
    QVERIFY(!m_prompter->lastAsked().text.contains(u"wrong-Pa55"_s));
    QCOMPARE(m_page->statusBar()->panel(2), u"Not connected"_s);
    QVERIFY(m_page->connectAction()->isEnabled());
}

void TestMailReader::staysResponsiveWhileListing()
{
    constexpr int kCount = 2000;
    // Headers of a few kilobytes each (as mail that has passed through many servers has), so
    // that even a fast computer takes a while over them and the list has to grow while it does.
    QByteArray received;
    for (int line = 0; line < 60; ++line)
        received += "Received: from relay" + QByteArray::number(line) +
                    ".example.org by mx.example.org; " + QByteArray(30, 'r') + "\r\n";
    for (int i = 1; i <= kCount; ++i)
        m_dovecot->addMessage(
            Message("Bulk " + QByteArray::number(i), QByteArray(500, 'x'), received));
    // While the headers come in, a timer of the window keeps firing and sees the list grow, the
    // progress move and the mail commands wait.
    QList<int> rowsSeen;
    QStringList statusSeen;
    bool commandsWaited = true;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        rowsSeen << m_page->headerModel()->rowCount();
        statusSeen << m_page->statusBar()->panel(2);
        commandsWaited = commandsWaited && !m_page->connectAction()->isEnabled() &&
                         !m_page->markAction()->isEnabled();
        // Scrolling meanwhile is taken.
        m_page->headerList()->scrollToBottom();
    });
    ticker.start(5);
    connect(m_page.get(), &MailPage::commandEnded, &ticker, &QTimer::stop);
    connectPage();
    ticker.stop();
    QCOMPARE(m_page->headerModel()->rowCount(), kCount);
    QVERIFY(commandsWaited);
    QVERIFY2(std::any_of(rowsSeen.cbegin(), rowsSeen.cend(),
                         [](int rows) { return rows > 0 && rows < kCount; }),
             "the list never showed part of the headers");
    QVERIFY(std::any_of(statusSeen.cbegin(), statusSeen.cend(), [](const QString& text) {
        return text.startsWith(u"Messsage "_s) && text.endsWith(u" of 2000"_s);
    }));
    QCOMPARE(m_page->headerModel()->text(kCount - 1, ColSubject), u"Bulk 2000"_s);
}

void TestMailReader::requiredTlsSendsNoPassword_data()
{
    QTest::addColumn<QByteArray>("capa");
    QTest::addColumn<QByteArray>("stls");
    // A capability list without STLS: what a server says when someone on the way removed it.
    QTest::newRow("not offered") << QByteArray("+OK\r\nUSER\r\nTOP\r\n.\r\n")
                                 << QByteArray("+OK\r\n");
    QTest::newRow("no CAPA, STLS refused")
        << QByteArray("-ERR unknown\r\n") << QByteArray("-ERR unknown\r\n");
    QTest::newRow("offered, then refused")
        << QByteArray("+OK\r\nSTLS\r\n.\r\n") << QByteArray("-ERR not now\r\n");
}

void TestMailReader::requiredTlsSendsNoPassword()
{
    QFETCH(QByteArray, capa);
    QFETCH(QByteArray, stls);
    ScriptedPop3 server({{"CAPA", capa}, {"STLS", stls}});
    m_account.portIn = QString::number(server.port());
    m_account.securityIn = MailSecurity::StartTls;
    m_prompter->pressButton(PromptButton::Ok);
    run(&MailPage::connectToServer);
    QVERIFY(!m_page->isConnected());
    QVERIFY2(m_prompter->lastAsked().text.contains(u"не предлагает"_s),
             qPrintable(m_prompter->lastAsked().text));
    for (const QByteArray& command : std::as_const(server.received))
        QVERIFY2(!command.startsWith("USER") && !command.startsWith("PASS"), command.constData());
    QCOMPARE(m_page->statusBar()->panel(2), u"Not connected"_s);
}

void TestMailReader::tooLargeMessageStaysOnTheServer()
{
    // A limit of 1 MB; the second message is 3 MB.
    m_account.longestMessageMb = 1;
    m_dovecot->addMessage(Message("Small one", "first"));
    m_dovecot->addMessage(Message("Big one", QByteArray(3 << 20, 'b')));
    m_dovecot->addMessage(Message("Small two", "third"));
    connectPage();
    QCOMPARE(m_page->headerModel()->rowCount(), 3);
    selectRows({1});
    m_prompter->pressButton(PromptButton::Ok);
    run(&MailPage::openMessage);
    QVERIFY2(m_prompter->lastAsked().text.contains(u"больше наибольшего размера"_s),
             qPrintable(m_prompter->lastAsked().text));
    QVERIFY(m_page->isConnected());
    selectRows({2});
    run(&MailPage::openMessage);
    QCOMPARE(m_page->textView()->toPlainText(), u"third"_s);
    run(&MailPage::disconnectFromServer);
    QCOMPARE(m_dovecot->messages().size(), 3);
}

void TestMailReader::answerOverTheLimitIsSkipped_data()
{
    QTest::addColumn<QByteArray>("retr");
    QTest::addColumn<bool>("staysConnected");
    QByteArray lines;
    while (lines.size() < (2 << 20))
        lines += QByteArray(70, 'z') + "\r\n";
    // The listing said 10 bytes; the server sends 2 MB of lines: read to the end and dropped.
    QTest::newRow("many lines") << "+OK\r\n" + lines + ".\r\n" << true;
    // 2 MB with no line end at all: nothing more is waited for.
    QTest::newRow("one endless line") << "+OK\r\n" + QByteArray(2 << 20, 'z') << false;
}

void TestMailReader::answerOverTheLimitIsSkipped()
{
    QFETCH(QByteArray, retr);
    QFETCH(bool, staysConnected);
    ScriptedPop3 server({{"CAPA", "-ERR no\r\n"},
                         {"STAT", "+OK 1 10\r\n"},
                         {"LIST", "+OK\r\n1 10\r\n.\r\n"},
                         {"TOP", "+OK\r\nSubject: Liar\r\n\r\n.\r\n"},
                         {"RETR", retr}});
    m_account.portIn = QString::number(server.port());
    m_account.longestMessageMb = 1;
    connectPage();
    QCOMPARE(m_page->headerModel()->text(0, ColSubject), u"Liar"_s);
    selectRows({0});
    m_prompter->pressButton(PromptButton::Ok);
    run(&MailPage::openMessage);
    QVERIFY2(m_prompter->lastAsked().text.contains(u"1 МБ"_s),
             qPrintable(m_prompter->lastAsked().text));
    QCOMPARE(m_page->isConnected(), staysConnected);
    QCOMPARE(m_page->pop().isConnected(), staysConnected);
    if (staysConnected) {
        // The next command gets its own answer.
        int count = -2;
        m_page->pop().stat([&count](int counted) { count = counted; });
        QTRY_COMPARE(count, 1);
    }
}

void TestMailReader::stopButtonEndsAWait()
{
    ScriptedPop3 server({{"STAT", "silence"}, {"CAPA", "-ERR no\r\n"}});
    m_account.portIn = QString::number(server.port());
    auto* stop = qobject_cast<QToolButton*>(
        m_page->toolBar()->widgetForAction(m_page->findChild<QAction*>(u"MailStopAction"_s)));
    QVERIFY(stop);
    QVERIFY(!stop->isEnabled());
    bool enabledWhileWaiting = false;
    QTimer::singleShot(500, stop, [stop, &enabledWhileWaiting] {
        enabledWhileWaiting = stop->isEnabled();
        stop->click();
    });
    QElapsedTimer waited;
    waited.start();
    run(&MailPage::connectToServer);
    // The server's minute of silence is not waited out, and no box says what the user did.
    QVERIFY(waited.elapsed() < 10000);
    QVERIFY(enabledWhileWaiting);
    QVERIFY(!m_page->isConnected());
    QCOMPARE(m_page->statusBar()->panel(2), u"Прервано"_s);
    QVERIFY(m_page->connectAction()->isEnabled());
    QVERIFY(!stop->isEnabled());
}

void TestMailReader::announcedSizesStayCounts_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QString>("shownTotal");
    QTest::addColumn<QString>("shownSize");
    const QByteArray largest = QByteArray::number(std::numeric_limits<qint64>::max());
    // Two sizes that add up past any count: the total stops at the largest.
    QTest::newRow("past any sum") << "+OK\r\n1 " + largest + "\r\n2 " + largest + "\r\n.\r\n"
                                  << QString::number(std::numeric_limits<qint64>::max() / 1024)
                                  << QString::fromLatin1(largest);
    // A size below zero is no size: the listing is not taken, and the message's own answer
    // neither.
    QTest::newRow("below zero") << QByteArray("+OK\r\n1 -1048576\r\n2 10\r\n.\r\n") << u"0"_s
                                << u"-1"_s;
}

void TestMailReader::announcedSizesStayCounts()
{
    QFETCH(QByteArray, listing);
    QFETCH(QString, shownTotal);
    QFETCH(QString, shownSize);
    ScriptedPop3 server({{"CAPA", "-ERR no\r\n"},
                         {"STAT", "+OK 2 100\r\n"},
                         {"LIST", listing},
                         {"LIST 1", "+OK 1 -1048576\r\n"},
                         {"LIST 2", "+OK 2 10\r\n"},
                         {"TOP", "+OK\r\nSubject: Claimed\r\n\r\n.\r\n"}});
    m_account.portIn = QString::number(server.port());
    connectPage();
    QCOMPARE(m_page->statusBar()->panel(2), u"Mail takes up %1K on the server"_s.arg(shownTotal));
    QCOMPARE(m_page->headerModel()->rowCount(), 2);
    QCOMPARE(m_page->headerModel()->text(0, ColSize), shownSize);
    QCOMPARE(m_page->headerModel()->text(1, ColSubject), u"Claimed"_s);
}

void TestMailReader::pipelinedListingAsksForMissingSizes()
{
    // A server that takes pipelined commands but refuses the listing: each row's size is asked
    // for on its own, and that answer is not taken for the header of a TOP sent ahead.
    ScriptedPop3 server({{"CAPA", "+OK\r\nTOP\r\nPIPELINING\r\n.\r\n"},
                         {"STAT", "+OK 3 60\r\n"},
                         {"LIST", "-ERR busy\r\n"},
                         {"LIST 1", "+OK 1 10\r\n"},
                         {"LIST 2", "+OK 2 20\r\n"},
                         {"LIST 3", "+OK 3 30\r\n"},
                         {"TOP", "+OK\r\nSubject: Row\r\n\r\n.\r\n"}});
    m_account.portIn = QString::number(server.port());
    connectPage();
    const MailHeaderModel* rows = m_page->headerModel();
    QCOMPARE(rows->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows->text(i, ColSubject), u"Row"_s);
        QCOMPARE(rows->text(i, ColSize), QString::number((i + 1) * 10));
    }
    QVERIFY(m_page->isConnected());
}

namespace {

// How deep the tables of a document nest, one inside another's cell.
int TableNesting(const QTextFrame* frame)
{
    int most = 0;
    for (const QTextFrame* child : frame->childFrames())
        most =
            std::max(most, TableNesting(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0));
    return most;
}

// Opens the only message with the page on screen, so that the view lays the message out in its
// width as it does for the user; false when that took Qt longer than a moment.
bool OpenOnScreen(MailPage& page)
{
    page.resize(900, 700);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return false;
    SelectHeaderRows(page, {0});
    QElapsedTimer opening;
    opening.start();
    if (!RunToEnd(page, &MailPage::openMessage))
        return false;
    page.browser()->document()->size();
    return opening.elapsed() < 10000;
}

} // namespace

void TestMailReader::deeplyNestedTablesOpenAtOnce_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("shownDepth");
    QTest::newRow("as deep as shown") << kMostNestedTables << kMostNestedTables;
    // Laid out as tables, these would take Qt hours.
    QTest::newRow("twenty-four deep") << 24 << kMostNestedTables;
}

void TestMailReader::deeplyNestedTablesOpenAtOnce()
{
    QFETCH(int, depth);
    QFETCH(int, shownDepth);
    QByteArray html = u"<p>Сверху</p>"_s.toUtf8();
    for (int level = 1; level <= depth; ++level)
        html += "<table border=1><tr><td>" + u"уровень "_s.toUtf8() + QByteArray::number(level);
    html += u" самое дно"_s.toUtf8();
    for (int level = 1; level <= depth; ++level)
        html += "</td></tr></table>";
    m_dovecot->addMessage(Message("Tables", html,
                                  "MIME-Version: 1.0\r\n"
                                  "Content-Type: text/html; charset=utf-8\r\n"
                                  "Content-Transfer-Encoding: 8bit\r\n"));
    connectPage();
    QVERIFY(OpenOnScreen(*m_page));
    QCOMPARE(TableNesting(m_page->browser()->document()->rootFrame()), shownDepth);
    const QString shown = m_page->browser()->toPlainText();
    QVERIFY(shown.contains(u"Сверху"_s));
    QVERIFY2(shown.contains(u"уровень %1 самое дно"_s.arg(depth)), qPrintable(shown));
}

void TestMailReader::outsizedLengthsOpenAtOnce_data()
{
    QTest::addColumn<QByteArray>("html");
    // Each of these held Qt's layout without end; the number in the first is from the fuzzer.
    QTest::newRow("cell padding") << QByteArray("<table width=\"100%\" cellpadding=2222222222222222"
                                                "222222222222220><tr><td align=center>");
    QTest::newRow("cell spacing") << QByteArray("<table cellspacing=-100000000><tr><td>");
    QTest::newRow("padding of a cell") << QByteArray("<table><tr><td style=\"padding:1e12px\">");
    QTest::newRow("margin of a table")
        << QByteArray("<table style=\"margin:100000000px\"><tr><td>");
    QTest::newRow("line height") << QByteArray("<p style=\"line-height:100000000%\">Ни<br>");
}

void TestMailReader::outsizedLengthsOpenAtOnce()
{
    QFETCH(QByteArray, html);
    m_dovecot->addMessage(Message("Lengths", html + u"Текст письма"_s.toUtf8(),
                                  "MIME-Version: 1.0\r\n"
                                  "Content-Type: text/html; charset=utf-8\r\n"
                                  "Content-Transfer-Encoding: 8bit\r\n"));
    connectPage();
    QVERIFY(OpenOnScreen(*m_page));
    QVERIFY2(m_page->browser()->toPlainText().contains(u"Текст письма"_s),
             qPrintable(m_page->browser()->toPlainText()));
}

QTEST_MAIN(TestMailReader)
#include "tst_mailreader.moc"
