// SPDX-License-Identifier: GPL-3.0-or-later
// Listing the headers of 2 000 messages from a local dovecot on the "E-Mail" page (connect, log
// in, count, size, a header row for each message), against Python's poplib sending the same
// POP3 commands over a socket in the same run (target: ratio <= 1.2).
#include "mail/MailPage.h"
#include "support/MailServers.h"

#include "../BenchSupport.h"

#include <QApplication>
#include <QProcess>
#include <QTreeWidget>

namespace {

constexpr int kMessages = 2000;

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

double PythonListing(int port)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(POP3_LISTING_SCRIPT), QStringLiteral("127.0.0.1"),
                  QString::number(port), QStringLiteral("owner"), QStringLiteral("secret")});
    python.waitForFinished(120000);
    return python.readAllStandardOutput().trimmed().toDouble();
}

// A dovecot serving the messages, indexed by a first listing so that both sides meet the same
// server.
bool StartFilledDovecot(DovecotServer& dovecot, benchmark::State& state)
{
    QString error;
    if (!dovecot.start({}, &error)) {
        state.SkipWithError(qPrintable(error));
        return false;
    }
    for (int n = 1; n <= kMessages; ++n)
        dovecot.addMessage(Message(n));
    PythonListing(dovecot.port());
    return true;
}

void ListHeaders(benchmark::State& state)
{
    DovecotServer dovecot;
    if (!StartFilledDovecot(dovecot, state))
        return;
    MailPage page;
    MailAccount account;
    account.hostIn = QStringLiteral("127.0.0.1");
    account.portIn = QString::number(dovecot.port());
    account.userIn = QStringLiteral("owner");
    account.passwordIn = QStringLiteral("secret");
    page.setAccount([&account] { return account; });
    page.show();
    MeasureAndBaseline best;
    double baseline = 1e9;
    for (auto _ : state) {
        for (int turn = 0; turn < 5; ++turn) {
            best.measured = std::min(best.measured, BestSeconds(
                                                        [&] {
                                                            page.connectToServer();
                                                            page.disconnectFromServer();
                                                        },
                                                        1));
            baseline = std::min(baseline, PythonListing(dovecot.port()));
        }
    }
    best.baseline = baseline;
    ReportRatio(state, best.measured, best.baseline, 1.2);
    state.counters["rows"] = double(page.headerList()->topLevelItemCount());
}

// The client's own part: the same commands through Pop3Client (TOP pipelined where the server
// offers it, as the page sends them), no decoding or list.
void ProtocolOnly(benchmark::State& state)
{
    DovecotServer dovecot;
    if (!StartFilledDovecot(dovecot, state))
        return;
    double measured = 1e9;
    double baseline = 1e9;
    for (auto _ : state) {
        for (int turn = 0; turn < 5; ++turn) {
            measured = std::min(measured, BestSeconds(
                                              [&] {
                                                  Pop3Client pop;
                                                  pop.connectAndLogin(QStringLiteral("127.0.0.1"),
                                                                      quint16(dovecot.port()),
                                                                      MailSecurity::None,
                                                                      QStringLiteral("owner"),
                                                                      QStringLiteral("secret"));
                                                  const int count = pop.stat();
                                                  pop.mailboxSize();
                                                  QByteArray header;
                                                  pop.expectTops(1, count);
                                                  for (int n = 1; n <= count; ++n)
                                                      pop.top(n, &header);
                                                  pop.finishTops();
                                                  pop.quit();
                                              },
                                              1));
            baseline = std::min(baseline, PythonListing(dovecot.port()));
        }
    }
    ReportRatio(state, measured, baseline, 1.2);
}

} // namespace

BENCHMARK(ProtocolOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ListHeaders)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
