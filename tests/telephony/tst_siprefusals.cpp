// SPDX-License-Identifier: GPL-3.0-or-later
// The SIP line against SIPp on 127.0.0.1: callers that give up, offers it cannot take, a flood
// of calls while it is busy, and requests that are broken. Each is refused cleanly and the line
// goes on working.
#include "support/SipPeers.h"
#include "telephony/engine/SipLine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

// An INVITE to the line; `from`, `contact` and `sdp` vary per case.
QString Invite(const QString& from = u"\"Caller\" <sip:caller@[local_ip]:[local_port]>"_s,
               const QString& contact = u"Contact: <sip:caller@[local_ip]:[local_port]>\n"_s,
               const QString& sdp = u"v=0\n"
                                    "o=caller 1 1 IN IP4 [local_ip]\n"
                                    "s=-\n"
                                    "c=IN IP4 [media_ip]\n"
                                    "t=0 0\n"
                                    "m=audio [media_port] RTP/AVP 0\n"
                                    "a=rtpmap:0 PCMU/8000\n"_s)
{
    // The three-argument arg() fills %1, %2 and %3 in one pass, so a percent sign inside the
    // caller's text is not taken for a placeholder. The bracketed words stay as they are for SIPp
    // to fill in when it sends. `contact` goes in as whole header lines: it must end with a
    // newline, or be empty to leave the header out. SIPp works out [len], so the length stays
    // right for any `sdp`.
    return u"<send retrans=\"500\"><![CDATA[\n"
           "INVITE sip:line@[remote_ip]:[remote_port] SIP/2.0\n"
           "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=z9hG4bK-[pid]-[call_number]\n"
           "From: %1;tag=[pid]SIPpTag00[call_number]\n"
           "To: <sip:line@[remote_ip]:[remote_port]>\n"
           "Call-ID: [call_id]\n"
           "CSeq: 1 INVITE\n"
           "%2"
           "Max-Forwards: 70\n"
           "Content-Type: application/sdp\n"
           "Content-Length: [len]\n"
           "\n"
           "%3"
           "]]></send>\n"_s.arg(from, contact, sdp);
}

// The ACK that ends a refused or cancelled call. For a final answer other than 2xx it belongs to
// the INVITE's own transaction, so the branch, the From tag and the number 1 in CSeq are those of
// Invite(). [last_To:] repeats the To header of the answer just received, with the tag the line
// put there. Nothing answers an ACK, so there is no retrans here.
QString Ack()
{
    return u"<send><![CDATA[\n"
           "ACK sip:line@[remote_ip]:[remote_port] SIP/2.0\n"
           "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=z9hG4bK-[pid]-[call_number]\n"
           "From: <sip:caller@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]\n"
           "[last_To:]\n"
           "Call-ID: [call_id]\n"
           "CSeq: 1 ACK\n"
           "Max-Forwards: 70\n"
           "Content-Length: 0\n"
           "\n"
           "]]></send>\n"_s;
}

// A caller that sends the INVITE and expects `final` as the answer (after a 100 and a 180,
// either of which may not come).
QString Refused(const QString& invite, int final)
{
    // The call to arg() binds to the middle literal alone, before the pieces are joined, so
    // `invite` is not searched for placeholders. An answer the script does not expect fails the
    // call: with `final` 488, a 200 or a 400 makes SIPp exit with an error, and the tests look at
    // that exit code.
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenario name=\"refused\">\n"_s + invite +
           u"<recv response=\"100\" optional=\"true\"/>\n"
           "<recv response=\"180\" optional=\"true\"/>\n"
           "<recv response=\"%1\"/>\n"_s.arg(final) +
           Ack() + u"</scenario>\n"_s;
}

// A caller that sends the INVITE, hears it ring, and gives up.
QString GivesUp(const QString& invite)
{
    // A CANCEL finds its INVITE by the branch, so that, the Call-ID, the From tag and the CSeq
    // number must match Invite(); only the method differs.
    const QString cancel =
        u"<send><![CDATA[\n"
        "CANCEL sip:line@[remote_ip]:[remote_port] SIP/2.0\n"
        "Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=z9hG4bK-[pid]-[call_number]\n"
        "From: \"Caller\" <sip:caller@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]\n"
        "To: <sip:line@[remote_ip]:[remote_port]>\n"
        "Call-ID: [call_id]\n"
        "CSeq: 1 CANCEL\n"
        "Max-Forwards: 70\n"
        "Content-Length: 0\n"
        "\n"
        "]]></send>\n"_s;
    // Unlike in Refused(), the 180 is required: the caller must have heard ringing before it gives
    // up. The call is then left ringing for 1.5 s. The 200 answers the CANCEL and the 487 ends the
    // INVITE; Ack() must follow the 487, whose To header it copies.
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenario name=\"gives up\">\n"_s +
           invite +
           u"<recv response=\"100\" optional=\"true\"/>\n"
           "<recv response=\"180\"/>\n"
           "<pause milliseconds=\"1500\"/>\n"_s +
           cancel +
           u"<recv response=\"200\"/>\n"
           "<recv response=\"487\"/>\n"_s +
           Ack() + u"</scenario>\n"_s;
}

} // namespace

class tst_siprefusals : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void callerHangingUpBeforeTheRingsAreCounted();
    void anAssertedIdentityOnADirectCallIsNotBelieved();
    void brokenOrUnacceptableCallsAreRefused_data();
    void brokenOrUnacceptableCallsAreRefused();
    void aFloodOfCallsWhileBusyGetsBusyHere();

private:
    // Declared before the line that is given its path: members are destroyed in reverse order, so
    // the folder outlasts the line.
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<SipLine> m_line;
};

void tst_siprefusals::init()
{
    // Runs before each test function and each data row, so no call or arming is carried over from
    // one case to the next. If the open at the end fails, Qt Test skips the test function itself.
    m_work = std::make_unique<QTemporaryDir>();
    m_line = std::make_unique<SipLine>(m_work->path());
    SipAccount direct;
    direct.name = kDirectIpDevice;
    direct.user = u"line"_s;
    direct.localPort = FreeLocalPort();
    std::tie(direct.mediaPortFirst, direct.mediaPortLast) = TestMediaPortRange();
    QVERIFY2(m_line->open(direct), qPrintable(m_line->error()));
}

void tst_siprefusals::cleanup()
{
    // The reverse of init(): the folder is deleted with its QTemporaryDir, so the line has to be
    // gone first.
    m_line.reset();
    m_work.reset();
}

void tst_siprefusals::callerHangingUpBeforeTheRingsAreCounted()
{
    // The test counts on the caller's 1.5 s of ringing being shorter than three rings.
    QVERIFY(m_line->ArmAutoAnswer(3));
    QSignalSpy connected(m_line.get(), &SipLine::OnTapiConnect);
    QSignalSpy callerId(m_line.get(), &SipLine::OnTapiCallerID);
    const QString scenario = GivesUp(Invite());
    SippPeer caller;
    // With -m 1 SIPp ends by itself after one call, which lets the test wait for the process.
    QVERIFY(caller.start(scenario, m_line->sipPort(), {u"-m"_s, u"1"_s}));
    QVERIFY(caller.waitForFinished(20000));
    QVERIFY2(caller.exitCode() == 0, qPrintable(caller.log()));
    QCOMPARE(callerId.count(), 1);
    // SIPp may be done a moment before the line has let go of the call, hence the polling.
    QTRY_VERIFY_WITH_TIMEOUT(m_line->LineIdle(), 3000);
    // Past the third ring nothing is answered, and the line still waits for the next call.
    QTest::qWait(SipLine::kRingPeriodMs * 2);
    QCOMPARE(connected.count(), 0);
    QVERIFY(m_line->armed());
}

void tst_siprefusals::anAssertedIdentityOnADirectCallIsNotBelieved()
{
    QVERIFY(m_line->ArmAutoAnswer(3));
    QSignalSpy callerId(m_line.get(), &SipLine::OnTapiCallerID);
    SippPeer caller;
    // The `contact` argument carries two headers here, as it is pasted in as whole lines. The
    // asserted name, Reception, differs from the one in From, so the checks below can tell which
    // was used.
    QVERIFY(caller.start(GivesUp(Invite(u"\"Anonymous\" <sip:anonymous@[local_ip]:[local_port]>"_s,
                                        u"Contact: <sip:caller@[local_ip]:[local_port]>\n"
                                        "P-Asserted-Identity: \"Reception\" "
                                        "<sip:+74951234567@pbx.example.ru>\n"_s)),
                         m_line->sipPort(), {u"-m"_s, u"1"_s}));
    QVERIFY(caller.waitForFinished(20000));
    QVERIFY2(caller.exitCode() == 0, qPrintable(caller.log()));
    // Anyone can write the header on a call straight to the computer: the From address
    // stands. (Through a registrar the header is the registrar's and is taken.)
    QCOMPARE(callerId.count(), 1);
    // The signal's first argument is the user part of the address, the second the display name.
    QCOMPARE(callerId.at(0).at(0).toString(), u"anonymous"_s);
    QCOMPARE(callerId.at(0).at(1).toString(), u"Anonymous"_s);
}

void tst_siprefusals::brokenOrUnacceptableCallsAreRefused_data()
{
    QTest::addColumn<QString>("scenario");
    // G722 is the only format in the offer, so there is nothing else to fall back on.
    const QString g722 = u"v=0\no=caller 1 1 IN IP4 [local_ip]\ns=-\nc=IN IP4 [media_ip]\n"
                         "t=0 0\nm=audio [media_port] RTP/AVP 9\na=rtpmap:9 G722/8000\n"_s;
    // A row holds a whole scenario with its expected code inside, so the test function needs no
    // column for the code.
    QTest::newRow("a codec the line does not offer")
        << Refused(Invite(u"\"Caller\" <sip:caller@[local_ip]:[local_port]>"_s,
                          u"Contact: <sip:caller@[local_ip]:[local_port]>\n"_s, g722),
                   488);
    QTest::newRow("an offer that is no SDP")
        << Refused(Invite(u"\"Caller\" <sip:caller@[local_ip]:[local_port]>"_s,
                          u"Contact: <sip:caller@[local_ip]:[local_port]>\n"_s,
                          u"v=0\nthis is = no offer\nm=audio\n"_s),
                   488);
    // The empty string takes the Contact line out of the INVITE and leaves the rest as usual.
    QTest::newRow("no Contact") << Refused(
        Invite(u"\"Caller\" <sip:caller@[local_ip]:[local_port]>"_s, u""_s), 400);
    // 10240 characters in the From header; Contact and offer keep their defaults, so the long name
    // is the one thing out of the ordinary.
    QTest::newRow("a display name of 10 KB")
        << Refused(Invite(u"\"%1\" <sip:caller@[local_ip]:[local_port]>"_s.arg(
                       QString(10240, u'Щ').left(10240))),
                   400);
}

void tst_siprefusals::brokenOrUnacceptableCallsAreRefused()
{
    QFETCH(QString, scenario);
    // Armed for the first ring, so a call taken by mistake would soon show up in `connected`.
    QVERIFY(m_line->ArmAutoAnswer(1));
    QSignalSpy connected(m_line.get(), &SipLine::OnTapiConnect);
    SippPeer caller;
    QVERIFY(caller.start(scenario, m_line->sipPort(), {u"-m"_s, u"1"_s}));
    QVERIFY(caller.waitForFinished(20000));
    QVERIFY2(caller.exitCode() == 0, qPrintable(caller.log()));
    QCOMPARE(connected.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_line->LineIdle(), 3000);
}

void tst_siprefusals::aFloodOfCallsWhileBusyGetsBusyHere()
{
    BaresipPeer peer;
    QVERIFY(peer.start({}));
    QVERIFY(m_line->ArmAutoAnswer(1));
    QSignalSpy connected(m_line.get(), &SipLine::OnTapiConnect);
    QVERIFY(peer.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(m_line->sipPort())));
    QVERIFY(connected.wait(10000));
    // Both ends must agree that the call is up before the flood starts; otherwise the line might
    // not be busy yet.
    QVERIFY(peer.waitForEvent(u"CALL_ESTABLISHED"_s, 5000));

    // The window's event loop is watched while the flood lasts.
    QElapsedTimer sinceLastTick;
    qint64 longestGap = 0;
    QTimer watch;
    watch.setInterval(10);
    // Each tick notes the time since the one before, so anything that holds up this thread's event
    // loop shows as a gap well above the 10 ms interval. `watch` is declared after the variables
    // the lambda refers to and is destroyed before them.
    connect(&watch, &QTimer::timeout, this,
            [&] { longestGap = std::max(longestGap, sinceLastTick.restart()); });
    sinceLastTick.start();
    watch.start();

    SippPeer flood;
    // 200 calls in all, 20 new ones a second, so the flood lasts about 10 s. The limit on calls at
    // once (-l) equals the total and never holds any back. Exit code 0 means that all 200 were
    // answered 486.
    QVERIFY(flood.start(Refused(Invite(), 486), m_line->sipPort(),
                        {u"-m"_s, u"200"_s, u"-r"_s, u"20"_s, u"-l"_s, u"200"_s}));
    QVERIFY(flood.waitForFinished(60000));
    watch.stop();
    QVERIFY2(flood.exitCode() == 0, qPrintable(flood.log()));
    QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));

    // The call in progress went on: it is still up, and a key pressed now still arrives.
    QVERIFY(!m_line->LineIdle());
    QVERIFY(!peer.hasEvent(u"CALL_CLOSED"_s));
    QString keys;
    connect(m_line.get(), &SipLine::OnTapiDTMF, this, [&](QChar key) { keys += key; });
    peer.typeKeys(u"7"_s);
    QTRY_COMPARE_WITH_TIMEOUT(keys, u"7"_s, 5000);
    // Still the one call from before the flood: none of the 200 was connected.
    QCOMPARE(connected.count(), 1);
}

// No GUI is needed, but the application object still gives the timers, spies and waits their event
// loop.
QTEST_GUILESS_MAIN(tst_siprefusals)
#include "tst_siprefusals.moc"
