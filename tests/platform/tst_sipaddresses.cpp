// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sip/SipAddresses.h"

#include <QTest>

class TestSipAddresses : public QObject {
    Q_OBJECT

private slots:
    void dialledTextBecomesAnAddress_data();
    void dialledTextBecomesAnAddress();
    void callerIdComesFromTheCallersIdentity_data();
    void callerIdComesFromTheCallersIdentity();
};

void TestSipAddresses::dialledTextBecomesAnAddress_data()
{
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("target");
    QTest::newRow("tone prefix and number") << "ATDT201"
                                            << "pbx.home"
                                            << "sip:201@pbx.home";
    QTest::newRow("pulse, lower case, blanks") << "atdp 8 (495) 123-45-67"
                                               << "sip.example.org"
                                               << "sip:84951234567@sip.example.org";
    QTest::newRow("bare ATD") << "ATD*21#"
                              << "pbx"
                              << "sip:*21#@pbx";
    QTest::newRow("full address stays") << "ATDTsip:anna@127.0.0.1:5062"
                                        << "pbx"
                                        << "sip:anna@127.0.0.1:5062";
    QTest::newRow("secure address stays") << "sips:bob@example.org"
                                          << ""
                                          << "sips:bob@example.org";
    QTest::newRow("user at host") << "ATDT anna@192.168.1.5"
                                  << ""
                                  << "sip:anna@192.168.1.5";
    QTest::newRow("number with no domain: nothing to call") << "ATDT201"
                                                            << ""
                                                            << "";
    QTest::newRow("prefix alone") << "ATDT"
                                  << "pbx"
                                  << "";
}

void TestSipAddresses::dialledTextBecomesAnAddress()
{
    QFETCH(QString, dialled);
    QFETCH(QString, domain);
    QFETCH(QString, target);
    QCOMPARE(SipDialTarget(dialled, domain), target);
}

void TestSipAddresses::callerIdComesFromTheCallersIdentity_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("asserted");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("quoted name") << "\"Анна Петрова\" <sip:201@pbx.home>;tag=1"
                                 << ""
                                 << "201"
                                 << "Анна Петрова";
    QTest::newRow("token name") << "Bob <sip:+74951234567@sip.example.org>"
                                << ""
                                << "+74951234567"
                                << "Bob";
    QTest::newRow("no name") << "<sip:anna@127.0.0.1:5062>"
                             << ""
                             << "anna"
                             << "";
    QTest::newRow("bare address") << "sip:300@pbx;user=phone"
                                  << ""
                                  << "300"
                                  << "";
    QTest::newRow("escaped quote") << "\"Say \\\"hi\\\"\" <sip:7@h>"
                                   << ""
                                   << "7"
                                   << "Say \"hi\"";
    QTest::newRow("asserted identity wins") << "\"anonymous\" <sip:anonymous@anonymous.invalid>"
                                            << "\"Клиника\" <tel:+74957654321>"
                                            << "+74957654321"
                                            << "Клиника";
    QTest::newRow("no address") << "garbage"
                                << ""
                                << ""
                                << "";
    QTest::newRow("very long name is cut")
        << QString(u'"' + QString(10000, u'x') + QStringLiteral("\" <sip:1@h>")) << ""
        << "1" << QString(128, u'x');
}

void TestSipAddresses::callerIdComesFromTheCallersIdentity()
{
    QFETCH(QString, from);
    QFETCH(QString, asserted);
    QFETCH(QString, number);
    QFETCH(QString, name);
    const SipCallerId caller = ParseSipCallerId(from, asserted);
    QCOMPARE(caller.number, number);
    QCOMPARE(caller.name, name);
}

QTEST_GUILESS_MAIN(TestSipAddresses)
#include "tst_sipaddresses.moc"
