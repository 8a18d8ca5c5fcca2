// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ client against an OSCAR service of the tests' own on 127.0.0.1: the MD5 login and the
// redirect, the server's contact list, presence, messages both ways, and a service that sends
// nonsense or goes away.
#include "platform/oscar/IcqClient.h"
#include "support/OscarServer.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace oscar;

namespace {

// Each test runs a real client against a local server over loopback: it scripts what the server
// sends, then checks the client's signals and what the server recorded. A new pair is built for
// every test function and data row, so no login, contact or recorded message carries over. Most
// tests go through logIn() first, which returns only once both ends agree that the session is up.
// Network work completes in the event loop, so results are awaited, and the last item sent often
// serves as the marker that earlier ones were handled.
constexpr quint32 kUin = 123456;
// An upper limit for a wait, not a delay: waits end as soon as their condition holds.
constexpr int kTimeoutMs = 5000;

} // namespace

class TestIcqClient : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void logsInWithTheStatusAndGetsTheServerList();
    void wrongPasswordFailsWithTheReason();
    void presenceChangesAndOfflineContacts();
    void messagesAndLinksArrive();
    void sentMessageReachesTheServer();
    void contactsAddedAndRemovedWhileOnline();
    void badFramesAndUnknownCommands_data();
    void badFramesAndUnknownCommands();
    void droppedConnectionFailsAtOnce();

private:
    // Returns false on a timeout instead of asserting, because QVERIFY here would leave only the
    // helper and let the calling test go on.
    bool logIn(uint16_t status = IcqClient::kOnline);

    std::unique_ptr<OscarServer> m_server;
    std::unique_ptr<IcqClient> m_client;
};

void TestIcqClient::init()
{
    // The server must be listening before setServer() below, which needs its actual login port. If
    // start() fails, QVERIFY leaves init() with m_client still null and Qt Test skips the test
    // body.
    m_server = std::make_unique<OscarServer>(kUin, u"secret"_s);
    QVERIFY(m_server->start());
    m_client = std::make_unique<IcqClient>();
    m_client->setAccount(kUin, u"secret"_s);
    m_client->setServer(u"127.0.0.1"_s, m_server->loginPort());
}

void TestIcqClient::cleanup()
{
    // The client goes first, so the server outlives the connection and its destruction cannot
    // raise a connection failure in a live client.
    m_client.reset();
    m_server.reset();
}

bool TestIcqClient::logIn(uint16_t status)
{
    QSignalSpy loggedIn(m_client.get(), &IcqClient::loggedInEvent);
    m_client->login(status);
    // The client may report its login before the server has processed the client's last packets.
    // Waiting for clientReady() as well lets tests read the server's records, or make it send,
    // straight away.
    return loggedIn.wait(kTimeoutMs) && m_client->loggedIn() &&
           QTest::qWaitFor([&] { return m_server->clientReady(); }, kTimeoutMs);
}

void TestIcqClient::logsInWithTheStatusAndGetsTheServerList()
{
    // Number 111 appears twice and the types are mixed: all five entries must come through in
    // order, neither merged nor filtered.
    m_server->serverList = {
        {u"111"_s, 0}, {u"222"_s, 2}, {u"111"_s, 0}, {u"333"_s, 3}, {u"Friends"_s, 1}};
    m_client->setContacts({u"444"_s});
    QSignalSpy list(m_client.get(), &IcqClient::serverList);
    QVERIFY(logIn(IcqClient::kAway));
    QCOMPARE(m_server->loginAttempts(), 1);
    QCOMPARE(m_server->lastStatus(), IcqClient::kAway);
    QCOMPARE(m_client->status(), IcqClient::kAway);
    // The contacts known before are reported to the server for their presence.
    QCOMPARE(m_server->contactsAdded(), QStringList{u"444"_s});
    // The list may already have arrived inside logIn(). QSignalSpy::wait() needs a new emission,
    // so calling it then would time out, hence the count is tested first.
    QVERIFY(list.count() == 1 || list.wait(kTimeoutMs));
    const auto entries = list.first().first().value<QList<IcqClient::ServerEntry>>();
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries[2].number, u"111"_s);
    QCOMPARE(entries[3].type, 3);

    m_client->setStatus(IcqClient::kDoNotDisturb);
    QTRY_COMPARE(m_server->lastStatus(), IcqClient::kDoNotDisturb);
}

void TestIcqClient::wrongPasswordFailsWithTheReason()
{
    // Replaces the password from init(); the server still expects the old one.
    m_client->setAccount(kUin, u"wrong"_s);
    QSignalSpy failed(m_client.get(), &IcqClient::connectionFailed);
    QSignalSpy error(m_client.get(), &IcqClient::error);
    m_client->login(IcqClient::kOnline);
    QVERIFY(failed.wait(kTimeoutMs));
    // The reason has to be out by the time connectionFailed has been seen, and only once.
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.first().first().toString(), u"Неверный номер UIN или пароль."_s);
    QVERIFY(!m_client->loggedIn());
}

void TestIcqClient::presenceChangesAndOfflineContacts()
{
    QVERIFY(logIn());
    QSignalSpy status(m_client.get(), &IcqClient::statusChanged);
    QSignalSpy offline(m_client.get(), &IcqClient::contactOffline);
    // The flags in the high word are not part of the status.
    m_server->sendPresence(u"111"_s, 0x10000011);
    m_server->sendOffline(u"222"_s);
    // The offline notice was sent last, so its arrival means the presence before it was handled
    // too. The status count of 1 then also shows that going offline raises no statusChanged.
    QTRY_COMPARE(offline.count(), 1);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().at(0).toString(), u"111"_s);
    QCOMPARE(status.first().at(1).value<uint16_t>(), uint16_t(0x0011));
    QCOMPARE(offline.first().first().toString(), u"222"_s);
}

void TestIcqClient::messagesAndLinksArrive()
{
    QVERIFY(logIn());
    QSignalSpy messages(m_client.get(), &IcqClient::messageReceived);
    QSignalSpy links(m_client.get(), &IcqClient::urlReceived);
    m_server->sendMessage(u"111"_s, u"Привет!\r\nВторая строка"_s);
    m_server->sendOldStyleMessage(222, 0x01, "plain text");
    // The byte 0xFE separates the description from the address, and the two come out as separate
    // arguments of urlReceived.
    m_server->sendOldStyleMessage(333, 0x04, "A page\xFEhttp://example.org/");
    m_server->sendMessage(u"444"_s, u"<HTML><BODY>bold <b>word</b></BODY></HTML>"_s);
    // Four messages give three here because the link is reported only through urlReceived. The
    // HTML one is sent last, so the link count can be checked without another wait.
    QTRY_COMPARE(messages.count(), 3);
    QCOMPARE(messages[0], QList<QVariant>({u"111"_s, u"Привет!\r\nВторая строка"_s}));
    QCOMPARE(messages[1], QList<QVariant>({u"222"_s, u"plain text"_s}));
    QCOMPARE(messages[2], QList<QVariant>({u"444"_s, u"bold word"_s}));
    QCOMPARE(links.count(), 1);
    QCOMPARE(links[0], QList<QVariant>({u"333"_s, u"A page"_s, u"http://example.org/"_s}));
}

void TestIcqClient::sentMessageReachesTheServer()
{
    // Sending while offline is refused, not queued: a message kept for later would show up in the
    // server's exact list below.
    QVERIFY(!m_client->sendMessage(u"111"_s, u"offline"_s));
    QVERIFY(logIn());
    QVERIFY(m_client->sendMessage(u"111"_s, u"Здравствуй"_s));
    QTRY_COMPARE(m_server->messagesSent(), QStringList{u"111: Здравствуй"_s});
}

void TestIcqClient::contactsAddedAndRemovedWhileOnline()
{
    // Contacts can be added before login and are reported to the server during it; a duplicate
    // returns false.
    QVERIFY(m_client->addContact(u"111"_s));
    QVERIFY(!m_client->addContact(u"111"_s));
    QVERIFY(logIn());
    QVERIFY(m_client->addContact(u"555"_s));
    m_client->removeContact(u"111"_s);
    // The removal is the last request sent, so once it is recorded both additions have been as
    // well.
    QTRY_COMPARE(m_server->contactsRemoved(), QStringList{u"111"_s});
    QCOMPARE(m_server->contactsAdded(), QStringList({u"111"_s, u"555"_s}));
    QCOMPARE(m_client->contacts(), QStringList{u"555"_s});
}

void TestIcqClient::badFramesAndUnknownCommands_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fails");
    QTest::newRow("unknown SNAC") << EncodeFlap(SnacData, 1,
                                                Snac{0x0077, 0x0001, 0, 0, "??"}.encode())
                                  << false;
    QTest::newRow("SNAC shorter than its header") << EncodeFlap(SnacData, 1, "\x00\x03") << false;
    // The length byte announces 0x40, that is 64 characters, but only two follow. The literal is
    // split so that the digits are not read as part of the hex escape.
    QTest::newRow("presence with a number beyond the data") << EncodeFlap(SnacData, 1,
                                                                          Snac{0x0003, 0x000B, 0, 0,
                                                                               "\x40"
                                                                               "12"}
                                                                              .encode())
                                                            << false;
    // After the 8-byte cookie come channel 1, the three-character number 111, a zero warning level
    // and a count of 5 TLVs, with no data behind it. The explicit size of 10 keeps the embedded
    // zero bytes, which would otherwise end the string.
    QTest::newRow("message with TLVs beyond the data")
        << EncodeFlap(SnacData, 1,
                      Snac{0x0004, 0x0007, 0, 0,
                           QByteArray(8, 'c') + QByteArray("\x00\x01\x03"
                                                           "111\x00\x00\x00\x05",
                                                           10)}
                          .encode())
        << false;
    QTest::newRow("unknown channel") << EncodeFlap(9, 1, "x") << false;
    // A FLAP frame starts with 0x2A. Without that byte there is no length to skip by, so this is
    // the one row where the connection must fail.
    QTest::newRow("not a FLAP") << QByteArray("GET / HTTP/1.0\r\n\r\n") << true;
}

void TestIcqClient::badFramesAndUnknownCommands()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fails);
    QVERIFY(logIn());
    QSignalSpy failed(m_client.get(), &IcqClient::connectionFailed);
    QSignalSpy status(m_client.get(), &IcqClient::statusChanged);
    m_server->sendRaw(bytes);
    // A presence sent after it still arrives when the connection is kept.
    m_server->sendPresence(u"999"_s, 0x0001);
    if (fails) {
        QVERIFY(failed.wait(kTimeoutMs));
        QVERIFY(!m_client->loggedIn());
    } else {
        // The first status must be that of 999, so the bad frame was skipped whole and produced no
        // presence of its own.
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toString(), u"999"_s);
        QVERIFY(m_client->loggedIn());
        QCOMPARE(failed.count(), 0);
    }
}

void TestIcqClient::droppedConnectionFailsAtOnce()
{
    QVERIFY(logIn());
    QSignalSpy failed(m_client.get(), &IcqClient::connectionFailed);
    m_server->dropClient();
    QVERIFY(failed.wait(kTimeoutMs));
    QVERIFY(!m_client->loggedIn());
    // A truncated frame followed by the end of the connection fails the same way.
    QVERIFY(logIn());
    QSignalSpy failedAgain(m_client.get(), &IcqClient::connectionFailed);
    // The full frame is 46 bytes, a 6-byte header and 40 of data. Cutting it to 12 leaves the
    // client waiting for 34 more when the connection closes.
    m_server->sendRaw(EncodeFlap(SnacData, 1, QByteArray(40, 'x')).left(12));
    m_server->dropClient();
    QVERIFY(failedAgain.wait(kTimeoutMs));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code is included
// after it.
QTEST_MAIN(TestIcqClient)
#include "tst_icqclient.moc"
