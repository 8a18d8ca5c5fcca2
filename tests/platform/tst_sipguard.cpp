// SPDX-License-Identifier: GPL-3.0-or-later
// The guard before the SIP stack: which requests are answered with 400 and never handed on.
#include "platform/sip/SipGuard.h"

#include <QTest>

namespace {

QByteArray Request(const QByteArray& method, const QByteArray& from, const QByteArray& extra = {})
{
    return method +
           " sip:line@10.0.0.2 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 10.0.0.9:5060;branch=z9hG4bK-1\r\n"
           "From: " +
           from +
           ";tag=abc\r\n"
           "To: <sip:line@10.0.0.2>\r\n"
           "Call-ID: 42@10.0.0.9\r\n"
           "CSeq: 1 " +
           method + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

} // namespace

class tst_sipguard : public QObject {
    Q_OBJECT

private slots:
    void inForceInAProgramWithTheLine() { QVERIFY(SipGuardInForce()); }

    void whatIsLetThrough_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("refused");
        const QByteArray longName = '"' + QByteArray(300, 'A') + "\" <sip:a@10.0.0.9>";
        QTest::newRow("a usual call") << Request("INVITE", "\"Anna\" <sip:201@pbx>") << false;
        QTest::newRow("a name at the limit")
            << Request("INVITE", '"' + QByteArray(256, 'A') + "\" <sip:a@b>") << false;
        QTest::newRow("a long name in From") << Request("INVITE", longName) << true;
        QTest::newRow("a long name in Contact, compact form")
            << Request("OPTIONS", "<sip:a@b>", "m: " + longName + "\r\n") << true;
        QTest::newRow("a response is not checked")
            << QByteArray("SIP/2.0 200 OK\r\nFrom: " + longName + "\r\n\r\n") << false;
        QTest::newRow("sound, not SIP") << QByteArray("\x80\x00\x12\x34", 4) << false;
    }

    void whatIsLetThrough()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, refused);
        QCOMPARE(SipRefusal(datagram).has_value(), refused);
    }

    void aNewCallWhileBusyIsRefusedButNotTheCallsOwnRequests_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QByteArray>("answer"); // its first line; empty: let through
        const QByteArray from = "\"Anna\" <sip:201@pbx>";
        QByteArray other = Request("INVITE", from);
        other.replace("42@10.0.0.9", "43@10.0.0.9");
        QByteArray reinvite = Request("INVITE", from);
        reinvite.replace("To: <sip:line@10.0.0.2>", "To: <sip:line@10.0.0.2>;tag=xyz");
        QTest::newRow("another call") << other << QByteArray("SIP/2.0 486 Busy Here");
        QTest::newRow("the call's INVITE again") << Request("INVITE", from) << QByteArray();
        QTest::newRow("a re-INVITE in a dialog") << reinvite << QByteArray();
        QTest::newRow("a BYE") << Request("BYE", from) << QByteArray();
    }

    void aNewCallWhileBusyIsRefusedButNotTheCallsOwnRequests()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, answer);
        const std::optional<QByteArray> refusal = SipRefusal(datagram, "42@10.0.0.9");
        QCOMPARE(refusal.has_value(), !answer.isEmpty());
        if (refusal)
            QVERIFY(refusal->startsWith(QByteArray(answer + "\r\n")));
        // An idle line takes every new call.
        QVERIFY(!SipRefusal(datagram));
    }

    void theRefusalAnswersTheRequest()
    {
        const QByteArray longName = '"' + QByteArray(2000, 'A') + "\" <sip:a@10.0.0.9>";
        const std::optional<QByteArray> answer = SipRefusal(Request("INVITE", longName));
        QVERIFY(answer);
        const QList<QByteArray> lines = answer->split('\n');
        QCOMPARE(lines.first(), QByteArray("SIP/2.0 400 Bad Request\r"));
        QVERIFY(answer->contains("Via: SIP/2.0/UDP 10.0.0.9:5060;branch=z9hG4bK-1\r\n"));
        QVERIFY(answer->contains("To: <sip:line@10.0.0.2>;tag=refused\r\n"));
        QVERIFY(answer->contains("Call-ID: 42@10.0.0.9\r\n"));
        QVERIFY(answer->contains("CSeq: 1 INVITE\r\n"));
        QVERIFY(answer->endsWith("Content-Length: 0\r\n\r\n"));
        // An ACK is dropped without an answer, as is the ACK of any refusal of the guard's.
        QCOMPARE(SipRefusal(Request("ACK", longName)), std::optional<QByteArray>(QByteArray()));
        QByteArray ack = Request("ACK", "<sip:a@b>");
        ack.replace("To: <sip:line@10.0.0.2>", "To: <sip:line@10.0.0.2>;tag=refused");
        QCOMPARE(SipRefusal(ack), std::optional<QByteArray>(QByteArray()));
    }
};

QTEST_GUILESS_MAIN(tst_sipguard)
#include "tst_sipguard.moc"
