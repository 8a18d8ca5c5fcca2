// SPDX-License-Identifier: GPL-3.0-or-later
// Sending from the "Email Editor" through postfix, which delivers into the maildir dovecot
// serves, then reading the message back over POP3 with the mail page: headers, Bcc kept out of
// the message, attachments, priority, receipt, additional headers; a reply; a refusal. Then the
// same over TLS with a certificate authority of the test's own: STARTTLS/STLS, TLS from the first
// byte on 465/995, and a certificate nobody vouches for, which is refused before anything is sent.
#include "MailPageDriving.h"
#include "mail/MailPage.h"
#include "mail/TEmailEditor.h"
#include "mail/engine/MailMessage.h"
#include "support/DialogAnswers.h"
#include "support/MailServers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestPorts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// The header lines of a message up to the blank line, unfolded, by lower-case name.
QMultiMap<QByteArray, QByteArray> HeaderLines(const QByteArray& message)
{
    // A multimap keeps a header that occurs several times, such as Received, once per line;
    // value() then gives the one inserted last.
    QMultiMap<QByteArray, QByteArray> headers;
    const qsizetype end = message.indexOf("\r\n\r\n");
    // A message without a blank line is taken as headers from start to end.
    QByteArray block = message.left(end < 0 ? message.size() : end);
    // Unfolding has to come before the split, or the tail of a folded header would be read as a
    // line of its own and lost or filed under a wrong name. "Subject: a\r\n b" becomes "Subject: a
    // b".
    block.replace("\r\n ", " ").replace("\r\n\t", " ");
    // Splitting at '\n' leaves a '\r' at the end of each line, which trimmed() below takes off the
    // value.
    for (const QByteArray& line : block.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The first colon divides name from value, so later colons, as in a time, stay in the
        // value. Lines with no colon, or with nothing before it, are skipped.
        if (colon > 0)
            headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return headers;
}

// The editor stays open while the server answers, as it does for the user.
void SendAndWait(TEmailEditor& editor)
{
    // send() may return while the exchange is still going on, so the wait below runs the event
    // loop until isSending() turns false, for up to 60 seconds. A timeout marks the test as failed
    // but returns only from this helper; the caller goes on.
    editor.send();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.isSending(), 60000);
}

} // namespace

// Qt Test runs initTestCase() once and then each test slot between init() and cleanup(). Every
// test therefore gets its own page, editor, prompter and account, and starts the servers it needs
// itself; only the certificates are shared by the whole run.
class TestMailSend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendsAndReadsBack();
    void replyQuotesTheShownMessage();
    void refusalKeepsTheEditor();
    void tlsWithStartTlsAndStls();
    void implicitTlsPorts();
    void wrongCertificateIsRefused();
    void requiredTlsSendsNoPassword();
    void stopEndsASendingThatWaits();
    void anEndlessReplyIsNotHeld();

private:
    // Returns false with a warning instead of failing the test by itself, so callers wrap it in
    // QVERIFY to stop there. It also writes hosts and ports into m_account, and the security modes
    // when a certificate is given, so a test that wants other values sets them after this call.
    bool startServers(const QString& cert = {}, const QString& key = {}, bool implicit = false);
    // Opens the editor for a new message, fills it and sends; `failing` answers the error box.
    void send(const std::function<void(TEmailEditor&)>& fill, bool failing = false);
    // A command of the page, to its end.
    void run(void (MailPage::*command)());

    // Holds the certificate files for the whole run; the folder is removed together with the test
    // object.
    QTemporaryDir m_certFolder;
    TestCertificates m_certificates;
    std::unique_ptr<DovecotServer> m_dovecot;
    std::unique_ptr<PostfixServer> m_postfix;
    // 995 and 465, which a test run beside this one may want at the same time.
    std::unique_ptr<PortReservation> m_pop3s;
    std::unique_ptr<PortReservation> m_smtps;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<MailPage> m_page;
    std::unique_ptr<TEmailEditor> m_editor;
    // The page and the editor read this through a function, not once at construction, so a test
    // can change it between two sendings.
    MailAccount m_account;
};

void TestMailSend::initTestCase()
{
    QString error;
    QVERIFY2(m_certificates.make(m_certFolder.path(), &error), qPrintable(error));
    // The authority has to be made before it can be trusted. Trusting it once here serves all the
    // tests; the rogue certificate is still refused.
    m_certificates.trustAuthority();
}

bool TestMailSend::startServers(const QString& cert, const QString& key, bool implicit)
{
    if (implicit) {
        // The fixed ports are reserved before either server starts and are released in cleanup()
        // after both have stopped, so two test runs cannot serve on them at once.
        m_pop3s = std::make_unique<PortReservation>(995);
        m_smtps = std::make_unique<PortReservation>(465);
        if (!m_pop3s->held() || !m_smtps->held()) {
            qWarning("Ports 995 and 465 stay taken by another test");
            return false;
        }
    }
    m_dovecot = std::make_unique<DovecotServer>();
    m_postfix = std::make_unique<PostfixServer>();
    QString error;
    // Dovecot goes first because Postfix is started with a reference to it for delivery. If either
    // fails, the error text is logged and the account is left as it was.
    if (!m_dovecot->start({cert, key, implicit ? 995 : 0}, &error) ||
        !m_postfix->start(*m_dovecot, {cert, key, implicit ? 465 : 0}, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    m_account.hostIn = u"localhost"_s;
    m_account.hostOut = u"localhost"_s;
    // Without implicit TLS the port is known only once the server has started, so it is asked from
    // the server here.
    m_account.portIn = QString::number(implicit ? 995 : m_dovecot->port());
    m_account.portOut = QString::number(implicit ? 465 : m_postfix->port());
    // With no certificate the security modes stay as init() set them, None. With one, both
    // directions get the same mode: StartTls, or Tls when implicit is true.
    if (!cert.isEmpty()) {
        m_account.securityIn = implicit ? MailSecurity::Tls : MailSecurity::StartTls;
        m_account.securityOut = m_account.securityIn;
    }
    return true;
}

void TestMailSend::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    // Starting from an empty account keeps one test's changes, such as a cleared user name or
    // another port, out of the next.
    m_account = {};
    m_account.email = u"owner@test"_s;
    m_account.userIn = u"owner"_s;
    m_account.passwordIn = u"secret"_s;
    m_account.userOut = u"owner"_s;
    m_account.passwordOut = u"secret"_s;
    // The servers start without TLS unless a test gives them a certificate and says so.
    m_account.securityIn = MailSecurity::None;
    m_account.securityOut = MailSecurity::None;
    // Captures this and returns a copy of m_account as it is at the moment of the call.
    const auto account = [this] {
        return m_account;
    };
    m_page = std::make_unique<MailPage>();
    m_page->setAccount(account);
    m_editor = std::make_unique<TEmailEditor>(account);
}

void TestMailSend::cleanup()
{
    // The problems are copied before the prompter is destroyed and checked only at the very end: a
    // failing QVERIFY2 returns at once, and placed earlier it would leave the servers running and
    // the ports held.
    const QStringList problems = m_prompter->problems();
    // The teardown reverses the setup: the clients go before the prompter and the servers, Postfix
    // before the Dovecot it was started with, and the port reservations last.
    m_editor.reset();
    m_page.reset();
    m_prompter.reset();
    m_postfix.reset();
    m_dovecot.reset();
    m_smtps.reset();
    m_pop3s.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestMailSend::run(void (MailPage::*command)())
{
    // A failure here returns from run() only, so tests check the outcome of the command themselves
    // afterwards.
    QVERIFY2(RunToEnd(*m_page, command), "the command did not end");
}

void TestMailSend::send(const std::function<void(TEmailEditor&)>& fill, bool failing)
{
    // The answers are queued before openNew() shows the editor, in the order they are needed:
    // first the editor itself, then the error box that a failing sending brings up. The lambda
    // holds its own copy of fill.
    m_prompter->answerDialog(InDialog<TEmailEditor>([fill](TEmailEditor& editor) {
        fill(editor);
        SendAndWait(editor);
    }));
    if (failing)
        m_prompter->pressButton(PromptButton::Ok);
    m_editor->openNew();
}

void TestMailSend::sendsAndReadsBack()
{
    QVERIFY(startServers());
    QTemporaryDir files;
    const QString attached = files.filePath(u"отчёт.pdf"_s);
    // The 9-byte start is followed by 3000 bytes that run through all 256 values, among them NUL,
    // CR and LF. Any text conversion or line-ending change on the way would show in the comparison
    // of the received part.
    QByteArray pdf = "%PDF-1.4\n";
    for (int i = 0; i < 3000; ++i)
        pdf += char(i % 256);
    {
        // The inner scope closes the file, so its contents are on disk before the editor attaches
        // it.
        QFile file(attached);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
    }
    m_prompter->answerDialog(InDialog<TEmailEditor>([&](TEmailEditor& editor) {
        QCOMPARE(editor.fromBox()->text(), u"owner@test"_s);
        editor.toBox()->setText(u"Friend <friend@test>"_s);
        editor.copyBox()->setText(u"hidden@test"_s);
        editor.subjectBox()->setText(u"Привет из дома"_s);
        // The second line begins with a dot, which SMTP and POP3 double in transit and the
        // receiver has to undo. A missed step on either side would give two dots or none when the
        // text is read back.
        editor.bodyBox()->setPlainText(u"Первая строка\n.точка в начале\nпоследняя"_s);
        editor.priorityBox()->setCurrentIndex(0);
        editor.receiptBox()->setChecked(true);
        // The file choice is queued before attachFile() asks for it, just as the answer to the
        // options dialog is queued before advanced() opens it.
        m_prompter->chooseFile(attached);
        editor.attachFile();
        QCOMPARE(editor.attachmentList()->topLevelItemCount(), 1);
        QCOMPARE(editor.attachmentList()->topLevelItem(0)->text(1), u"application/pdf"_s);
        m_prompter->answerDialog(InDialog<TfrmAdvancedOptions>([](TfrmAdvancedOptions& options) {
            options.senderBox()->setText(u"secretary@test"_s);
            options.headersBox()->setPlainText(u"X-Mailer-Note: домашний\nX-Second: 2"_s);
            options.accept();
        }));
        editor.advanced();
        SendAndWait(editor);
    }));
    m_editor->openNew();
    QVERIFY(!m_editor->isVisible());
    // One copy for each of To, Cc (the account itself) and Bcc.
    QVERIFY2(m_dovecot->waitForMessages(3, 20000), qPrintable(m_postfix->log()));
    QStringList deliveredTo;
    // The copies differ in their delivery headers, so the checks on the message's own headers are
    // made on each one and the recipients are gathered for one comparison after the loop.
    for (const QByteArray& copy : m_dovecot->messages()) {
        const auto headers = HeaderLines(copy);
        deliveredTo << QString::fromLatin1(headers.value("delivered-to"));
        QVERIFY(!headers.contains("bcc"));
        QCOMPARE(headers.value("x-priority"), QByteArray("1"));
        QCOMPARE(headers.value("disposition-notification-to"), QByteArray("owner@test"));
        QCOMPARE(headers.value("sender"), QByteArray("secretary@test"));
        QCOMPARE(headers.value("x-second"), QByteArray("2"));
        QCOMPARE(headers.value("from"), QByteArray("owner@test"));
        QCOMPARE(headers.value("cc"), QByteArray("owner@test"));
        QVERIFY(headers.contains("date"));
        // The hidden address is nowhere in the message's own headers.
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            if (it.key() != "delivered-to" && it.key() != "x-original-to" &&
                it.key() != "received" && it.key() != "return-path")
                QVERIFY2(!it.value().contains("hidden"), it.key().constData());
    }
    // Sorted because the order of the copies in the maildir says nothing about who received them.
    deliveredTo.sort();
    QCOMPARE(deliveredTo, QStringList({u"friend@test"_s, u"hidden@test"_s, u"owner@test"_s}));

    // Read back over POP3 through the page.
    run(&MailPage::connectToServer);
    QVERIFY(m_page->isConnected());
    const MailHeaderModel* list = m_page->headerModel();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->text(0, ColSubject), u"Привет из дома"_s);
    QCOMPARE(list->text(0, ColTo), u"Friend <friend@test>"_s);
    SelectHeaderRows(*m_page, {0});
    run(&MailPage::openMessage);
    QCOMPARE(m_page->textView()->toPlainText(), u"Первая строка\n.точка в начале\nпоследняя"_s);
    QCOMPARE(m_page->attachmentList()->topLevelItemCount(), 1);
    QCOMPARE(m_page->attachmentList()->topLevelItem(0)->text(0), u"отчёт.pdf"_s);
    const auto parts = m_page->message();
    // The text is part 0 and the file part 1; the file must come back byte for byte.
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(1).content, pdf);
    // Parses the raw message straight from the maildir, so the subject is checked once more
    // without the page in between.
    const MailHeaders headers = ParseMailHeaders(m_dovecot->messages().first());
    QCOMPARE(headers.subject, u"Привет из дома"_s);

    // The attached file stays for the next message of the run.
    QCOMPARE(m_editor->attachmentList()->topLevelItemCount(), 1);
    // Shows that the editor logged in with the account's outgoing user before sending.
    QVERIFY(m_postfix->log().contains(u"sasl_username=owner"_s));
}

void TestMailSend::replyQuotesTheShownMessage()
{
    QVERIFY(startServers());
    // The message is put in place before the page connects, so the list it fetches has it in row
    // 0. Its subject already starts with "Re:", and the reply is expected to add another all the
    // same.
    m_dovecot->addMessage(
        "From: Anna <anna@example.org>\r\nTo: owner@test\r\nSubject: Re: Plans\r\n"
        "Date: Tue, 15 Dec 2026 10:20:30 +0000\r\n\r\none\r\ntwo\r\nthree\r\n");
    run(&MailPage::connectToServer);
    SelectHeaderRows(*m_page, {0});
    run(&MailPage::openMessage);
    // The quoted lines are those the page is showing, so openMessage must have run first.
    ReplySource source{m_page->headerModel()->text(0, ColFrom),
                       m_page->headerModel()->text(0, ColSubject), m_page->shownTextLines()};
    m_prompter->answerDialog(InDialog<TEmailEditor>([](TEmailEditor& editor) {
        QVERIFY(!editor.ComposeNew());
        QCOMPARE(editor.toBox()->text(), u"Anna <anna@example.org>"_s);
        QCOMPARE(editor.subjectBox()->text(), u"Re: Re: Plans"_s);
        QCOMPARE(editor.bodyBox()->toPlainText(), u"> one\n> two\n> three"_s);
    }));
    m_editor->openReply(source);
    // Opening for a new message afterwards shows the reply again, with From refreshed.
    m_account.email = u"other@test"_s;
    m_prompter->answerDialog(InDialog<TEmailEditor>([](TEmailEditor& editor) {
        QVERIFY(editor.ComposeNew());
        QCOMPARE(editor.subjectBox()->text(), u"Re: Re: Plans"_s);
        QCOMPARE(editor.fromBox()->text(), u"other@test"_s);
        QCOMPARE(editor.priorityBox()->currentText(), u"Normal"_s);
    }));
    m_editor->openNew();
}

void TestMailSend::refusalKeepsTheEditor()
{
    QVERIFY(startServers());
    send(
        [](TEmailEditor& editor) {
            // The test server has no such mailbox and refuses the recipient during the exchange
            // with a 550 reply, whose text has to reach the error box.
            editor.toBox()->setText(u"nobody-here@test"_s);
            editor.fromBox()->clear();
            editor.subjectBox()->setText(u"Lost"_s);
            editor.bodyBox()->setPlainText(u"text"_s);
        },
        true);
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
    QVERIFY2(m_prompter->lastAsked().text.contains(u"550"_s),
             qPrintable(m_prompter->lastAsked().text));
    QCOMPARE(m_editor->subjectBox()->text(), u"Lost"_s);
    QCOMPARE(m_editor->toBox()->text(), u"nobody-here@test"_s);
    // Without a login the server relays nothing to another domain.
    m_account.userOut.clear();
    // Only the recipient is filled in: the editor is the same object and still holds the subject
    // and text of the first attempt.
    send([](TEmailEditor& editor) { editor.toBox()->setText(u"someone@elsewhere.example"_s); },
         true);
    QVERIFY2(m_prompter->lastAsked().text.contains(u"554"_s),
             qPrintable(m_prompter->lastAsked().text));
    QVERIFY(m_dovecot->messages().isEmpty());
}

void TestMailSend::tlsWithStartTlsAndStls()
{
    QVERIFY(startServers(m_certificates.serverCert, m_certificates.serverKey));
    send([](TEmailEditor& editor) {
        editor.toBox()->setText(u"friend@test"_s);
        editor.fromBox()->clear();
        editor.subjectBox()->setText(u"Over TLS"_s);
    });
    // The server accepts a message before it has delivered it, so the test waits for the maildir
    // before the page lists it.
    QVERIFY2(m_dovecot->waitForMessages(1, 20000), qPrintable(m_postfix->log()));
    QVERIFY2(m_postfix->log().contains(u"TLS connection established"_s),
             qPrintable(m_postfix->log()));
    run(&MailPage::connectToServer);
    QVERIFY(m_page->isConnected());
    // The page keeps its connection open after connecting, which lets the test ask whether it is
    // encrypted. Disconnecting at the end closes the session before cleanup() stops the server.
    QVERIFY(m_page->pop().connection().isEncrypted());
    QCOMPARE(m_page->headerModel()->text(0, ColSubject), u"Over TLS"_s);
    run(&MailPage::disconnectFromServer);
}

void TestMailSend::implicitTlsPorts()
{
    QVERIFY(startServers(m_certificates.serverCert, m_certificates.serverKey, true));
    send([](TEmailEditor& editor) {
        editor.toBox()->setText(u"friend@test"_s);
        editor.fromBox()->clear();
        editor.subjectBox()->setText(u"On 465"_s);
    });
    QVERIFY2(m_dovecot->waitForMessages(1, 20000), qPrintable(m_postfix->log()));
    run(&MailPage::connectToServer);
    QVERIFY(m_page->isConnected());
    QVERIFY(m_page->pop().connection().isEncrypted());
    QCOMPARE(m_page->headerModel()->text(0, ColSubject), u"On 465"_s);
    run(&MailPage::disconnectFromServer);
}

void TestMailSend::wrongCertificateIsRefused()
{
    QVERIFY(startServers(m_certificates.rogueCert, m_certificates.rogueKey));
    // The press is queued first, since the error box comes up while the command is still running.
    m_prompter->pressButton(PromptButton::Ok);
    run(&MailPage::connectToServer);
    QVERIFY(!m_page->isConnected());
    QVERIFY2(m_prompter->lastAsked().text.contains(u"Сертификат"_s),
             qPrintable(m_prompter->lastAsked().text));
    QVERIFY(!m_dovecot->log().contains(u"user=<owner>"_s));
    send([](TEmailEditor& editor) { editor.toBox()->setText(u"friend@test"_s); }, true);
    QVERIFY2(m_prompter->lastAsked().text.contains(u"Сертификат"_s),
             qPrintable(m_prompter->lastAsked().text));
    // The servers write their logs on their own time. Without the pause, a check that something is
    // absent could pass merely because the line had not been written yet.
    QTest::qWait(500);
    QVERIFY(!m_postfix->log().contains(u"sasl_username"_s));
    QVERIFY(m_dovecot->messages().isEmpty());
}

void TestMailSend::requiredTlsSendsNoPassword()
{
    // Servers with no TLS at all, and an account that requires the switch to it.
    QVERIFY(startServers());
    m_account.securityIn = MailSecurity::StartTls;
    m_account.securityOut = MailSecurity::StartTls;
    send([](TEmailEditor& editor) { editor.toBox()->setText(u"friend@test"_s); }, true);
    // The error names the command the server did not offer: STARTTLS for sending, STLS for POP3
    // further down.
    QVERIFY2(m_prompter->lastAsked().text.contains(u"STARTTLS"_s),
             qPrintable(m_prompter->lastAsked().text));
    m_prompter->pressButton(PromptButton::Ok);
    run(&MailPage::connectToServer);
    QVERIFY(!m_page->isConnected());
    QVERIFY2(m_prompter->lastAsked().text.contains(u"STLS"_s),
             qPrintable(m_prompter->lastAsked().text));
    QTest::qWait(500);
    QVERIFY(!m_postfix->log().contains(u"sasl_username"_s));
    QVERIFY(!m_postfix->log().contains(u"AUTH"_s));
    QVERIFY(!m_dovecot->log().contains(u"user=<owner>"_s));
    QVERIFY(m_dovecot->messages().isEmpty());
    // Chosen by the user, the same servers take the mail without encryption.
    m_account.securityOut = MailSecurity::None;
    send([](TEmailEditor& editor) { editor.toBox()->setText(u"friend@test"_s); });
    QVERIFY2(m_dovecot->waitForMessages(1, 20000), qPrintable(m_postfix->log()));
}

void TestMailSend::stopEndsASendingThatWaits()
{
    // A server that takes the connection and never greets.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    m_account.hostOut = u"127.0.0.1"_s;
    m_account.portOut = QString::number(silent.serverPort());
    QElapsedTimer waited;
    m_prompter->answerDialog(InDialog<TEmailEditor>([&](TEmailEditor& editor) {
        editor.toBox()->setText(u"friend@test"_s);
        auto* cancel = editor.findChild<QPushButton*>(u"btnCancel"_s);
        // The timer is set before Send is clicked and fires from the event loop that the wait
        // below keeps running, half a second into the sending.
        QTimer::singleShot(500, cancel, [cancel] { cancel->click(); });
        waited.start();
        editor.findChild<QPushButton*>(u"btnSend"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!editor.isSending(), 60000);
    }));
    m_prompter->pressButton(PromptButton::Ok);
    m_editor->openNew();
    // The bound is well under the 60-second wait in the dialog, so passing means that the button
    // ended the sending, not that the wait ran out.
    QVERIFY(waited.elapsed() < 10000);
    QCOMPARE(m_prompter->lastAsked().text, u"Отправка прервана: письмо не отправлено."_s);
    QVERIFY(!m_editor->isSending());
    QCOMPARE(m_editor->toBox()->text(), u"friend@test"_s);
}

void TestMailSend::anEndlessReplyIsNotHeld()
{
    // A server whose answer to EHLO is two megabytes of extension lines.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The greeting has to come first; the client sends EHLO only after it.
        socket->write("220 hello\r\n");
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (!socket->readAll().startsWith("EHLO"))
                return;
            QByteArray lines;
            // Each line is 4 + 60 + 2 = 66 bytes and the limit is 2 << 20 = 2097152, so the loop
            // stops after 31776 lines, at 2097216 bytes.
            while (lines.size() < (2 << 20))
                lines += "250-" + QByteArray(60, 'x') + "\r\n";
            // In SMTP "250-" announces a further line and "250 " ends the reply. The answer is
            // thus well formed and does end; its length is the only ground for refusing it.
            socket->write(lines + "250 OK\r\n");
        });
    });
    m_account.hostOut = u"127.0.0.1"_s;
    m_account.portOut = QString::number(server.serverPort());
    send([](TEmailEditor& editor) { editor.toBox()->setText(u"friend@test"_s); }, true);
    QVERIFY2(m_prompter->lastAsked().text.contains(u"слишком длинный ответ"_s),
             qPrintable(m_prompter->lastAsked().text));
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMailSend)
#include "tst_mailsend.moc"
