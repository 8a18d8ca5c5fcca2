// SPDX-License-Identifier: GPL-3.0-or-later
// Listing the headers of 2 000 messages from a local dovecot on the "E-Mail" page (connect, switch
// to TLS, log in, count, size, a header row for each message), in pairs with Python's poplib
// sending the same POP3 commands over a socket switched to TLS the same way, in the same run
// (target: median ratio <= 1.2); and the client's own part of it, Pop3Client alone, against the
// same baseline (target: median ratio <= 1.2).
//
// The mailbox is set up as a user of a real server would have it: dovecot offers STLS with a
// certificate from an authority the benchmark makes and this process trusts, as the system's
// authorities are trusted, and the mailbox's settings choose "STARTTLS".
#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "mail/MailPage.h"
#include "support/MailServers.h"

#include "../BenchSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

constexpr int kMessages = 2000;
const QString kUser = QStringLiteral("owner");
const QString kPassword = QStringLiteral("secret");

// Builds message n with both kinds of encoded words, Base64 in From and quoted-printable style in
// Subject, and a quoted comma in To that does not separate recipients. The number in Subject and
// Message-ID tells the messages apart; an empty line ends the header before a body of 2000 bytes.
QByteArray Message(int n)
{
    return "Return-Path: <sender@example.org>\r\n"
           "Received: from mail.example.org by mail.test; Tue, 15 Dec 2026 10:20:30 +0300\r\n"
           "From: =?UTF-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <ivan@example.org>\r\n"
           "To: \"Owner, Home\" <owner@test>, friend@test\r\n"
           "Subject: =?UTF-8?Q?=D0=9F=D0=B8=D1=81=D1=8C=D0=BC=D0=BE?= " +
           QByteArray::number(n) +
           "\r\nDate: Tue, 15 Dec 2026 10:20:30 +0300\r\n"
           "Message-ID: <" +
           QByteArray::number(n) +
           "@example.org>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
           QByteArray(2000, 'x') + "\r\n";
}

// The certificate authority of the run, trusted by this process from its first use.
struct Certificates {
    QTemporaryDir dir;
    TestCertificates files;
};

const TestCertificates& Trusted()
{
    return MadeOnce<Certificates>([] {
               auto* made = new Certificates;
               QString error;
               if (!made->files.make(made->dir.path(), &error))
                   FailRun(QStringLiteral("no certificates: %1").arg(error));
               made->files.trustAuthority();
               return made;
           })
        .files;
}

// Runs the event loop until the page's command has ended, as the window's own loop would.
void RunCommand(MailPage& page, const std::function<void()>& command)
{
    QEventLoop loop;
    const QMetaObject::Connection ended =
        QObject::connect(&page, &MailPage::commandEnded, &loop, &QEventLoop::quit);
    command();
    if (page.isBusy())
        loop.exec();
    QObject::disconnect(ended);
}

// The seconds Python takes from the connection to the last header (its own start left out).
double PythonListing(int port)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(POP3_LISTING_SCRIPT), QStringLiteral("127.0.0.1"),
                  QString::number(port), kUser, kPassword, Trusted().caFile});
    bool number = false;
    const bool finished = python.waitForFinished(120000);
    const double seconds = python.readAllStandardOutput().trimmed().toDouble(&number);
    if (!finished || python.exitCode() != 0 || !number)
        FailRun(QStringLiteral("the Python listing failed: %1")
                    .arg(QString::fromLocal8Bit(python.readAllStandardError())));
    return seconds;
}

// A dovecot offering STLS and serving the messages, indexed by a first listing so that both
// sides meet the same server.
bool StartFilledDovecot(DovecotServer& dovecot, benchmark::State& state)
{
    DovecotServer::Options options;
    options.cert = Trusted().serverCert;
    options.key = Trusted().serverKey;
    QString error;
    if (!dovecot.start(options, &error)) {
        state.SkipWithError(qPrintable(error));
        return false;
    }
    for (int n = 1; n <= kMessages; ++n)
        dovecot.addMessage(Message(n));
    PythonListing(dovecot.port());
    return true;
}

// The mailbox as the mail settings keep it after the user typed it in: the server, the login and
// "STARTTLS" for the incoming connection, saved and read back as the page gets it.
MailAccount SetUpMailbox(const QTemporaryDir& folder, int port)
{
    const DataPaths paths =
        DataPaths::forFolder(folder.path(), folder.filePath(QStringLiteral("tmp")));
    paths.createStartupFolders();
    AppState app(paths, folder.filePath(QStringLiteral("secret.key")));
    MailAccounts accounts(app);
    MailAccount account;
    account.email = QStringLiteral("owner@test");
    account.hostIn = QStringLiteral("127.0.0.1");
    account.portIn = QString::number(port);
    account.userIn = kUser;
    account.passwordIn = kPassword;
    account.securityIn = MailSecurity::StartTls;
    MailAccount stored;
    QString error;
    if (!ConfigTable::EnsureExists(app, &error) || !accounts.append(account.email, &error) ||
        !accounts.save(0, account, &error) || !accounts.load(0, false, &stored, &error))
        FailRun(QStringLiteral("the mailbox cannot be set up: %1").arg(error));
    if (stored.securityIn != MailSecurity::StartTls)
        FailRun(QStringLiteral("the mailbox's settings lost their STARTTLS"));
    return stored;
}

void ListHeaders(benchmark::State& state)
{
    DovecotServer dovecot;
    if (!StartFilledDovecot(dovecot, state))
        return;
    QTemporaryDir folder;
    const MailAccount account = SetUpMailbox(folder, dovecot.port());
    MailPage page;
    page.setAccount([&account] { return account; });
    page.show();
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs(
            [&] {
                int rows = 0;
                const double seconds = WallSeconds([&] {
                    RunCommand(page, [&] { page.connectToServer(); });
                    rows = page.headerModel()->rowCount();
                    RunCommand(page, [&] { page.disconnectFromServer(); });
                });
                if (rows != kMessages)
                    FailRun(QStringLiteral("the page listed %1 of %2 messages; dovecot: %3")
                                .arg(rows)
                                .arg(kMessages)
                                .arg(dovecot.log().right(2000)));
                return seconds;
            },
            [&] { return PythonListing(dovecot.port()); });
    }
    ReportPairs(state, pairs, 1.2);
    state.counters["rows"] = double(page.headerModel()->rowCount());
}

// The client's own part: the same commands through Pop3Client (TOP pipelined where the server
// offers it, as the page sends them), no decoding or list, in an event loop of its own.
void ProtocolOnly(benchmark::State& state)
{
    DovecotServer dovecot;
    if (!StartFilledDovecot(dovecot, state))
        return;
    Pairs pairs;
    for (auto _ : state) {
        pairs = MeasureInPairs(
            [&] {
                return WallSeconds([&] {
                    Pop3Client pop;
                    QEventLoop loop;
                    const auto failed = [&] {
                        FailRun(QStringLiteral("Pop3Client: %1").arg(pop.errorString()));
                    };
                    int rows = 0;
                    pop.connectAndLogin(
                        QStringLiteral("127.0.0.1"), quint16(dovecot.port()),
                        MailSecurity::StartTls, kUser, kPassword, [&](bool ok) {
                            if (!ok)
                                failed();
                            pop.stat([&](int count) {
                                if (count != kMessages)
                                    FailRun(QStringLiteral("Pop3Client counted %1 messages")
                                                .arg(count));
                                pop.mailboxSize([&, count](qint64) {
                                    pop.listHeaders(
                                        count, [&](int, const QByteArray&, qint64) { ++rows; },
                                        [&](bool listed) {
                                            if (!listed)
                                                failed();
                                            pop.quit([&] { loop.quit(); });
                                        });
                                });
                            });
                        });
                    loop.exec();
                    if (rows != kMessages)
                        FailRun(QStringLiteral("Pop3Client listed %1 headers").arg(rows));
                });
            },
            [&] { return PythonListing(dovecot.port()); });
    }
    ReportPairs(state, pairs, 1.2);
}

} // namespace

// The two benchmarks share nothing: each starts and fills a dovecot of its own, so either can be
// run alone.
BENCHMARK(ProtocolOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ListHeaders)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The mail page is a widget and needs a QApplication; ProtocolOnly alone would not.
    return RunBenchmarks<QApplication>(argc, argv);
}
