// SPDX-License-Identifier: GPL-3.0-or-later
// A fax machine on its own SIP line, for the fax tests: the same line and fax engine as the
// program, in a process of its own (one SIP line per process).
//
// PORT is the SIP port, or "PORT:FIRST-LAST" with the ports of the call's sound.
//
//   faxpeer PORT receive FILE             answers the next call and receives a fax into FILE
//   faxpeer PORT send FILE TARGET         calls TARGET (sip:...) and sends FILE
//   faxpeer PORT menu FILE TARGET KEYWAV  calls TARGET, plays KEYWAV (a keypad tone) on the
//                                         call, then sends FILE
//
// Prints "RESULT ok|failed PAGES text" and ends when the transfer has ended; gives up after
// two minutes.
#include "fax/engine/FaxSession.h"
#include "telephony/engine/SipLine.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: faxpeer PORT receive|send|menu FILE [TARGET [KEYWAV]]\n");
        return 2;
    }
    const QString mode = args.at(2);
    const QString file = args.at(3);
    QTemporaryDir work;
    SipLine line(work.path());
    SipAccount account;
    account.name = kDirectIpDevice;
    account.user = QStringLiteral("fax");
    const QStringList ports = args.at(1).split(u':');
    account.localPort = ports.at(0).toInt();
    if (ports.size() == 2) {
        account.mediaPortFirst = ports.at(1).section(u'-', 0, 0).toInt();
        account.mediaPortLast = ports.at(1).section(u'-', 1, 1).toInt();
    }
    if (!line.open(account)) {
        std::fprintf(stderr, "faxpeer: %s\n", qPrintable(line.error()));
        return 1;
    }
    FaxSession fax;
    const auto feed = [&fax](const int16_t* heard, size_t count, std::vector<int16_t>* toSend) {
        fax.audio(heard, count, toSend);
    };
    QObject::connect(&fax, &FaxSession::finished, &app, [&](const FaxResult& result) {
        std::printf("RESULT %s %d %s\n", result.ok ? "ok" : "failed", result.pages,
                    qPrintable(result.text));
        std::fflush(stdout);
        line.HangUp();
        QTimer::singleShot(500, &app, &QCoreApplication::quit);
    });
    const auto startFax = [&] {
        QString error;
        line.OpenLineForFax(feed);
        const bool started =
            mode == u"receive"
                ? fax.startReceiving(file, {QStringLiteral("PEER"), {}}, false, &error)
                : fax.startSending(file, {QStringLiteral("PEER"), {}}, true, &error);
        if (!started) {
            std::printf("RESULT failed 0 %s\n", qPrintable(error));
            std::fflush(stdout);
            app.exit(1);
        }
    };
    QObject::connect(&line, &SipLine::OnTapiConnect, &app, [&] {
        if (mode != u"menu") {
            startFax();
            return;
        }
        // The menu's greeting first, then the key that chooses fax.
        QTimer::singleShot(1500, &app, [&] {
            if (!line.PlayOnLine(args.value(5)))
                std::fprintf(stderr, "faxpeer: %s\n", qPrintable(line.error()));
        });
    });
    QObject::connect(&line, &SipLine::OnTapiWaveNotify, &app, [&](WaveNotify what) {
        if (mode == u"menu" && what == WaveNotify::PlayClosed && !fax.isRunning())
            startFax();
    });
    // The far end went before the fax did.
    QObject::connect(&line, &SipLine::OnTapiPortClose, &app, [&] { fax.terminate(); });
    if (mode == u"receive") {
        line.ArmAutoAnswer(1);
    } else {
        line.setVoice(true);
        if (!line.DialLine(args.value(4))) {
            std::fprintf(stderr, "faxpeer: %s\n", qPrintable(line.error()));
            return 1;
        }
    }
    QTimer::singleShot(120000, &app, [&] {
        std::printf("RESULT failed 0 timeout\n");
        std::fflush(stdout);
        app.exit(1);
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}
