// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ client against an OSCAR service of the tests' own on 127.0.0.1: the MD5 login and the
// redirect, the server's contact list, presence, messages both ways, away messages, the
// directory and registration, and a service that sends nonsense or goes away.
#include "messenger/engine/IcqClient.h"
#include "support/OscarServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;
using namespace oscar;

namespace {

// In the little-endian form the directory and offline blocks use, this number is 40 E2 01 00
// (0x0001E240). The offline message test compares those bytes literally, so changing the number
// means changing them too.
constexpr quint32 kUin = 123456;
// An upper bound for a wait, not a delay: the waits return as soon as their signal or condition
// comes, so a long value costs time only when a test fails.
constexpr int kTimeoutMs = 5000;

} // namespace

// Drives a real IcqClient over TCP against an OscarServer in the same process and thread of
// control: a test sets up what the server holds, logs in through logIn(), then has one side act
// and checks the signals of the client or the record the server kept. Both sides advance only
// while an event loop runs, so results are awaited with spies or QTRY macros rather than read at
// once. Qt Test runs the private slots, pairing a slot with the rows of the one named with _data.
class TestIcqClient : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void logsInWithTheStatusAndGetsTheServerList();
    void wrongPasswordFailsWithTheReason();
    void presenceChangesAndOfflineContacts();
    void messagesAndLinksArrive();
    void aMessageIsFromTheServersSenderWhateverItSays();
    void theStoredListIsInForceBeforeTheClientIsReady();
    void aNameSearchSendsTheFieldsInTheServersOrder();
    void sentMessageReachesTheServer();
    void aLongMessageGoesInPartsAndTheSessionStays();
    void contactsAddedAndRemovedWhileOnline();
    void onlyWhatCanBeAContactIsAdded_data();
    void onlyWhatCanBeAContactIsAdded();
    void badFramesAndUnknownCommands_data();
    void badFramesAndUnknownCommands();
    void droppedConnectionFailsAtOnce();
    void signOffSaysWhyInEveryForm_data();
    void signOffSaysWhyInEveryForm();
    void fullInformationArrivesPartByPart();
    void searchesReportEachUserAndTheEnd_data();
    void searchesReportEachUserAndTheEnd();
    void whitePagesSendTheCodesOfTheNames();
    void directoryNeedsTheConnection();
    void awayContactAnswersWithItsAwayMessage();
    void registrationGrantsOrRefusesANumber_data();
    void registrationGrantsOrRefusesANumber();
    void offlineMessagesAreFetchedThenDeleted();
    void aRefusedMessageIsReportedWithItsText();
    void theRateClassesPaceTheMessages();
    void aPauseHoldsTheMessagesUntilTheServerResumes();
    void theCharsetSuitsTheRecipient();

private:
    // Kept out of the private slots section, or Qt Test would run it as a test of its own.
    bool logIn(uint16_t status = IcqClient::kOnline);

    // The server is declared before the client, so even the implicit destructor, which goes in
    // reverse order, takes the client down first, as cleanup() does.
    std::unique_ptr<OscarServer> m_server;
    std::unique_ptr<IcqClient> m_client;
};

// Qt Test calls this before each test function and again for each data row, so no contacts,
// records or sessions carry over. A test that needs another password or server content changes it
// after this and before it logs in.
void TestIcqClient::init()
{
    m_server = std::make_unique<OscarServer>(kUin, u"secret"_s);
    // The server has to be started before its loginPort() is handed to the client below. A failure
    // here makes Qt Test skip the test function itself.
    QVERIFY(m_server->start());
    m_client = std::make_unique<IcqClient>();
    m_client->setAccount(kUin, u"secret"_s);
    m_client->setServer(u"127.0.0.1"_s, m_server->loginPort());
}

void TestIcqClient::cleanup()
{
    // The client goes first, while its server still exists, so that closing the server does not
    // reach a live client as a dropped connection.
    m_client.reset();
    m_server.reset();
}

// Returns true once both sides agree that the session is up. Tests wrap it in QVERIFY, because
// what they send next relies on a finished login.
bool TestIcqClient::logIn(uint16_t status)
{
    // A spy records only what is emitted after it is made, so it has to exist before login()
    // starts the exchange.
    QSignalSpy loggedIn(m_client.get(), &IcqClient::loggedInEvent);
    m_client->login(status);
    // The client's signal alone is not enough: the server must also have seen the client declare
    // itself ready, or a test could push presence or messages into an unfinished handshake. The
    // conditions short-circuit, so a failed login returns after one timeout, and the worst case is
    // two, 10 seconds.
    return loggedIn.wait(kTimeoutMs) && m_client->loggedIn() &&
           QTest::qWaitFor([&] { return m_server->clientReady(); }, kTimeoutMs);
}

void TestIcqClient::logsInWithTheStatusAndGetsTheServerList()
{
    // The number 111 stands here twice on purpose. The client must pass the list on as it came,
    // without merging: five entries, with index 2 the second 111 and index 3 the entry of type 3.
    m_server->serverList = {
        {u"111"_s, 0}, {u"222"_s, 2}, {u"111"_s, 0}, {u"333"_s, 3}, {u"Friends"_s, 1}};
    m_client->setContacts({u"444"_s});
    // Made before the login because the list can arrive while logIn() is still waiting.
    QSignalSpy list(m_client.get(), &IcqClient::serverList);
    QVERIFY(logIn(IcqClient::kAway));
    QCOMPARE(m_server->loginAttempts(), 1);
    QCOMPARE(m_server->lastStatus(), IcqClient::kAway);
    QCOMPARE(m_client->status(), IcqClient::kAway);
    // The contacts known before are reported to the server for their presence.
    QCOMPARE(m_server->contactsAdded(), QStringList{u"444"_s});
    // wait() notices only new emissions, so the count is looked at first; waiting alone would time
    // out if the list had already come during the login.
    QVERIFY(list.count() == 1 || list.wait(kTimeoutMs));
    const auto entries = list.first().first().value<QList<IcqClient::ServerEntry>>();
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries[2].number, u"111"_s);
    QCOMPARE(entries[3].type, 3);

    // A change during the session has to reach the server without another login. The server gets
    // it later, through the event loop, hence the polling.
    m_client->setStatus(IcqClient::kDoNotDisturb);
    QTRY_COMPARE(m_server->lastStatus(), IcqClient::kDoNotDisturb);
}

void TestIcqClient::wrongPasswordFailsWithTheReason()
{
    // Replaces the password given in init(), while the server still expects the first one.
    m_client->setAccount(kUin, u"wrong"_s);
    QSignalSpy failed(m_client.get(), &IcqClient::connectionFailed);
    QSignalSpy error(m_client.get(), &IcqClient::error);
    m_client->login(IcqClient::kOnline);
    QVERIFY(failed.wait(kTimeoutMs));
    // Checked without a further wait, so the reason has to be emitted no later than the failure,
    // and just once. A user interface can then rely on having the text when the connection is
    // reported as failed.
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
    // Sent second on the same connection, so it also serves as a marker: once the offline signal
    // is in, the presence before it has been handled. That is why the status count can be checked
    // without a wait, and a count of 1 also shows that going offline is not reported as a status
    // change.
    m_server->sendOffline(u"222"_s);
    QTRY_COMPARE(offline.count(), 1);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().at(0).toString(), u"111"_s);
    // 0x10000011 loses its high word and leaves 0x0011. Two flags remain set in the low word, so
    // the client must not reduce it to a single known status.
    QCOMPARE(status.first().at(1).value<uint16_t>(), uint16_t(0x0011));
    QCOMPARE(offline.first().first().toString(), u"222"_s);
}

void TestIcqClient::messagesAndLinksArrive()
{
    QVERIFY(logIn());
    QSignalSpy messages(m_client.get(), &IcqClient::messageReceived);
    QSignalSpy links(m_client.get(), &IcqClient::urlReceived);
    m_server->sendMessage(u"111"_s, u"Привет!\r\nВторая строка"_s);
    // The type byte decides which signal is emitted: 0x01 is plain text, while 0x04 in the next
    // line carries a description and an address separated by the byte 0xFE and comes out as
    // urlReceived with the two parts split.
    m_server->sendOldStyleMessage(222, 0x01, "plain text");
    m_server->sendOldStyleMessage(333, 0x04, "A page\xFEhttp://example.org/");
    m_server->sendMessage(u"444"_s, u"<HTML><BODY>bold <b>word</b></BODY></HTML>"_s);
    // Four are sent but three are counted here, since the link goes to its own signal. The HTML
    // message is sent last, so when the third message is in, the link has been handled too and
    // needs no wait.
    QTRY_COMPARE(messages.count(), 3);
    QCOMPARE(messages[0], QList<QVariant>({u"111"_s, u"Привет!\r\nВторая строка"_s}));
    QCOMPARE(messages[1], QList<QVariant>({u"222"_s, u"plain text"_s}));
    QCOMPARE(messages[2], QList<QVariant>({u"444"_s, u"bold word"_s}));
    QCOMPARE(links.count(), 1);
    QCOMPARE(links[0], QList<QVariant>({u"333"_s, u"A page"_s, u"http://example.org/"_s}));
}

// A message of the old kind carries a number inside it too: the sender is the one the server
// names, never the one the message claims.
void TestIcqClient::aMessageIsFromTheServersSenderWhateverItSays()
{
    QVERIFY(logIn());
    QSignalSpy messages(m_client.get(), &IcqClient::messageReceived);
    // 0x04/0x07 on channel 4, from 222222, whose message says it is from 333333 (0x0005161D).
    const QByteArray inside("\x1d\x16\x05\x00"
                            "\x01\x00"
                            "\x04\x00"
                            "Hi!\x00",
                            12);
    // The envelope around the message: an 8-byte cookie, channel 4, the sender's name with its
    // length 6, four zero bytes, then TLV 5 with length 0x000C, the 12 bytes of the inner message.
    // The length byte is a literal of its own because a hex escape runs on through following
    // digits: written together with 222222 it would become one oversized escape. Sizes are passed
    // explicitly since the data contains zeros.
    QByteArray data = QByteArray(8, 'c') + QByteArray("\x00\x04", 2) + QByteArray("\x06", 1) +
                      "222222" + QByteArray("\x00\x00\x00\x00", 4) +
                      QByteArray("\x00\x05\x00\x0c", 4) + inside;
    m_server->sendSnac(0x0004, 0x0007, data);
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages[0], QList<QVariant>({u"222222"_s, u"Hi!"_s}));
}

// The stored contact list is activated (0x13/0x07) once it has come, before the client says it
// is ready (0x01/0x02): a server keeps to it only then.
void TestIcqClient::theStoredListIsInForceBeforeTheClientIsReady()
{
    m_server->serverList = {{u"111"_s, 0}};
    QVERIFY(logIn());
    const QStringList order = m_server->snacsReceived();
    // The server logs commands as family/subtype in hexadecimal, in order of arrival. logIn()
    // returns only after the client is ready, so the log already reaches as far as 1/2.
    const qsizetype asked = order.indexOf(u"13/4"_s);
    const qsizetype activated = order.indexOf(u"13/7"_s);
    const qsizetype ready = order.indexOf(u"1/2"_s);
    // indexOf() gives -1 for a command that never came, and the chain catches that as well: asked
    // must be at least 0, and each later position must be greater than the one before. On failure
    // the whole log is printed.
    QVERIFY2(asked >= 0 && activated > asked && ready > activated, qPrintable(order.join(u' ')));
}

// The bytes of a search by name, as the protocol has them: after the meta header (length, own
// number, 0x07D0, sequence, 0x0515) the first name, the last name and the nick, each a
// little-endian length with its closing zero.
void TestIcqClient::aNameSearchSendsTheFieldsInTheServersOrder()
{
    QVERIFY(logIn());
    // The call takes nick, first name, last name, but the wire order is first, last, nick. Mixing
    // them up would still give a well-formed request, which is why the bytes themselves are
    // compared.
    QVERIFY(m_client->searchByName(u"nik"_s, u"Anna"_s, u"Petrova"_s));
    QTRY_COMPARE(m_server->directoryBlocks().size(), 1);
    const QByteArray block = m_server->directoryBlocks().first();
    // The offsets follow from the header: 2 bytes of length and 4 of number put 0x07D0 at 6, the
    // 2-byte sequence follows at 8, the subtype at 10 and the fields at 12.
    QCOMPARE(block.mid(6, 2), QByteArray("\xd0\x07", 2));
    QCOMPARE(block.mid(10, 2), QByteArray("\x15\x05", 2));
    // The lengths count the closing zero: Anna is 5, Petrova 8, nik 4, so with three 2-byte
    // lengths the total is 23. The literals are split because the A of Anna is a hex digit and
    // would be swallowed by the escape before it.
    QCOMPARE(block.mid(12), QByteArray("\x05\x00"
                                       "Anna\x00"
                                       "\x08\x00"
                                       "Petrova\x00"
                                       "\x04\x00"
                                       "nik\x00",
                                       23));
    // The server's own reading of the same block, back in the order nick/first/last, confirms that
    // the fields land where a server looks for them.
    QCOMPARE(m_server->directoryRequests(), QStringList{u"name nik/Anna/Petrova"_s});
}

void TestIcqClient::signOffSaysWhyInEveryForm_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("said");
    // An empty frame still has to produce a message for the user, the general one without a
    // number.
    QTest::newRow("no data at all") << QByteArray() << u"Сервер закрыл сеанс."_s;
    // TLV 0x0009 with the value 1 in a single byte. The next row sends the same value in two bytes
    // and expects the same text, so the client must go by the length in the TLV rather than assume
    // a 16-bit value.
    QTest::newRow("reason in one byte") << QByteArray("\x00\x09\x00\x01\x01", 5)
                                        << u"Под этим номером UIN вошли с другого компьютера."_s;
    QTest::newRow("reason in two bytes") << QByteArray("\x00\x09\x00\x02\x00\x01", 6)
                                         << u"Под этим номером UIN вошли с другого компьютера."_s;
    // A reason without a text of its own is shown by number, so that the user has something to
    // report.
    QTest::newRow("another reason")
        << QByteArray("\x00\x09\x00\x02\x00\x05", 6) << u"Сервер закрыл сеанс (причина 5)."_s;
    // TLV 0x0008 is read through other texts than TLV 0x0009: the number 8 here means a deleted
    // account.
    QTest::newRow("error code") << QByteArray("\x00\x08\x00\x02\x00\x08", 6)
                                << u"Учётная запись удалена."_s;
}

// The server's sign-off frame (FLAP channel 4), written byte for byte as servers send it.
void TestIcqClient::signOffSaysWhyInEveryForm()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, said);
    QVERIFY(logIn());
    QSignalSpy failed(m_client.get(), &IcqClient::connectionFailed);
    QSignalSpy error(m_client.get(), &IcqClient::error);
    // The frame starts with the marker 0x2A, channel 4 and the sequence number 0x7F00, which is a
    // constant and not taken from the session's count. The length follows with the high byte
    // first, so 6 bytes of data give 00 06.
    QByteArray frame("\x2a\x04\x7f\x00", 4);
    frame += char(data.size() >> 8);
    frame += char(data.size() & 0xff);
    m_server->sendRaw(frame + data);
    QVERIFY(failed.wait(kTimeoutMs));
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.first().first().toString(), said);
    QVERIFY(!m_client->loggedIn());
}

void TestIcqClient::sentMessageReachesTheServer()
{
    // Without a connection the message is refused, not kept for later: the last line compares the
    // server's whole list, where this text must not turn up after the login.
    QVERIFY(!m_client->sendMessage(u"111"_s, u"offline"_s));
    QVERIFY(logIn());
    QVERIFY(m_client->sendMessage(u"111"_s, u"Здравствуй"_s));
    QTRY_COMPARE(m_server->messagesSent(), QStringList{u"111: Здравствуй"_s});
}

// Forty thousand characters would overflow the 16-bit lengths of one message: they go as
// several messages that together are the text, and the connection stays up.
void TestIcqClient::aLongMessageGoesInPartsAndTheSessionStays()
{
    QVERIFY(logIn());
    QString text;
    // The size counts UTF-16 units, and the emoji takes two, so one repeat is 18 units. The loop
    // stops after 2223 repeats at 40014 units, or 80028 bytes as UTF-16, well above the 65535 a
    // 16-bit length can hold.
    while (text.size() < 40000)
        text += u"Длинное письмо 😀 "_s;
    QVERIFY(m_client->sendMessage(u"111"_s, text));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->messagesSent().size() >= 20, kTimeoutMs);
    QString joined;
    for (const QString& sent : m_server->messagesSent()) {
        // The server records a message as "number: text", so each part must be addressed to the
        // same contact, and skipping the 5 characters of the prefix leaves its text. Joining the
        // parts then shows any lost, repeated or reordered piece.
        QVERIFY(sent.startsWith(u"111: "_s));
        joined += sent.mid(5);
    }
    QCOMPARE(joined, text);
    QVERIFY(m_client->loggedIn());
    QVERIFY(m_client->sendMessage(u"111"_s, u"и ещё"_s));
    QTRY_COMPARE(m_server->messagesSent().constLast(), u"111: и ещё"_s);
}

void TestIcqClient::contactsAddedAndRemovedWhileOnline()
{
    // Contacts can be added before the login; a second attempt with the same number returns false
    // and changes nothing.
    QVERIFY(m_client->addContact(u"111"_s));
    QVERIFY(!m_client->addContact(u"111"_s));
    QVERIFY(logIn());
    QVERIFY(m_client->addContact(u"555"_s));
    m_client->removeContact(u"111"_s);
    // The removal is sent after 555 is added, so once the server has it, the list of additions can
    // be checked without a wait. In that list 111 comes from the login, which reports the contacts
    // known before, and appears once.
    QTRY_COMPARE(m_server->contactsRemoved(), QStringList{u"111"_s});
    QCOMPARE(m_server->contactsAdded(), QStringList({u"111"_s, u"555"_s}));
    QCOMPARE(m_client->contacts(), QStringList{u"555"_s});
}

void TestIcqClient::onlyWhatCanBeAContactIsAdded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("added");
    QTest::newRow("number") << u"123456789"_s << true;
    QTest::newRow("screen name with a space") << u"Jane Doe"_s << true;
    // A name travels behind a one-byte length, as in the frames built in this test, so 255
    // characters are the most that fit; the next row is one too many.
    QTest::newRow("as long as the protocol carries") << QString(255, u'1') << true;
    QTest::newRow("longer") << QString(256, u'1') << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank first") << u" 111"_s << false;
    QTest::newRow("blank last") << u"111 "_s << false;
    QTest::newRow("line break") << u"111\n222"_s << false;
    QTest::newRow("carriage return") << u"111\r"_s << false;
    QTest::newRow("control character") << u"11\t1"_s << false;
    QTest::newRow("Cyrillic") << u"Вася"_s << false;
    QTest::newRow("Latin-1") << u"café"_s << false;
}

void TestIcqClient::onlyWhatCanBeAContactIsAdded()
{
    QFETCH(QString, name);
    QFETCH(bool, added);
    QCOMPARE(IcqClient::IsContactName(name), added);
    // No login here: the static check and addContact() must agree on every row, and a refused name
    // must not be left in the contact list.
    QCOMPARE(m_client->addContact(name), added);
    QCOMPARE(m_client->contacts().contains(name), added);
}

// The second column tells what has to happen: false means the client drops the bad piece and keeps
// the session, true means the connection fails.
void TestIcqClient::badFramesAndUnknownCommands_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fails");
    QTest::newRow("unknown SNAC") << EncodeFlap(SnacData, 1,
                                                Snac{0x0077, 0x0001, 0, 0, "??"}.encode())
                                  << false;
    QTest::newRow("SNAC shorter than its header") << EncodeFlap(SnacData, 1, "\x00\x03") << false;
    // The length byte 0x40 announces 64 characters, but two follow. The two literals are kept
    // apart so that the digits do not join the escape.
    QTest::newRow("presence with a number beyond the data") << EncodeFlap(SnacData, 1,
                                                                          Snac{0x0003, 0x000B, 0, 0,
                                                                               "\x40"
                                                                               "12"}
                                                                              .encode())
                                                            << false;
    // After the cookie come channel 1 and the name 111, then a count of 5 TLVs with no data behind
    // it. The reader has to stop at the end of the data rather than trust the count.
    QTest::newRow("message with TLVs beyond the data")
        << EncodeFlap(SnacData, 1,
                      Snac{0x0004, 0x0007, 0, 0,
                           QByteArray(8, 'c') + QByteArray("\x00\x01\x03"
                                                           "111\x00\x00\x00\x05",
                                                           10)}
                          .encode())
        << false;
    // Builds a directory answer that is sound on the outside, so that only the payload is at
    // fault: the little-endian block (own number, 0x07DA, sequence, subtype, the byte 0x0A,
    // payload) behind its own length, in TLV 1 of SNAC 15/03. The fields before the payload take
    // 11 bytes, so a one-byte payload gives the length 12.
    const auto directoryReply = [](uint16_t subtype, const QByteArray& payload) {
        const QByteArray inner = Writer()
                                     .u32le(kUin)
                                     .u16le(0x07DA)
                                     .u16le(0)
                                     .u16le(subtype)
                                     .u8(0x0A)
                                     .bytes(payload)
                                     .data();
        return EncodeFlap(
            SnacData, 1,
            Snac{0x0015, 0x0003, 0, 0,
                 Writer().tlv(1, Writer().u16le(uint16_t(inner.size())).bytes(inner).data()).data()}
                .encode());
    };
    // The text claims 5000 bytes and none follow.
    QTest::newRow("found user with a text beyond the data")
        << directoryReply(0x01AE, Writer().u16le(40).u32le(111).u16le(5000).data()) << false;
    QTest::newRow("found user cut short") << directoryReply(0x01A4, "\x10") << false;
    QTest::newRow("information nobody asked for") << directoryReply(0x00C8, "\x01") << false;
    QTest::newRow("directory reply without its block")
        << EncodeFlap(SnacData, 1,
                      Snac{0x0015, 0x0003, 0, 0, Writer().tlv(1, "\x02").data()}.encode())
        << false;
    QTest::newRow("away message with TLVs beyond the data")
        << EncodeFlap(SnacData, 1,
                      Snac{0x0002, 0x0006, 0, 0,
                           "\x03"
                           "111\x00\x00\x00\x09"}
                          .encode())
        << false;
    QTest::newRow("unknown channel") << EncodeFlap(9, 1, "x") << false;
    // The first byte is G and not the marker 0x2A. With no valid header there is no length to skip
    // by, so the client cannot find the next frame and has to give up the connection.
    QTest::newRow("not a FLAP") << QByteArray("GET / HTTP/1.0\r\n\r\n") << true;
}

void TestIcqClient::badFramesAndUnknownCommands()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fails);
    QVERIFY(logIn());
    QSignalSpy failed(m_client.get(), &IcqClient::connectionFailed);
    QSignalSpy status(m_client.get(), &IcqClient::statusChanged);
    QSignalSpy found(m_client.get(), &IcqClient::userFound);
    QSignalSpy away(m_client.get(), &IcqClient::awayMessage);
    QSignalSpy general(m_client.get(), &IcqClient::generalInfo);
    m_server->sendRaw(bytes);
    // A presence sent after it still arrives when the connection is kept.
    m_server->sendPresence(u"999"_s, 0x0001);
    if (fails) {
        QVERIFY(failed.wait(kTimeoutMs));
        QVERIFY(!m_client->loggedIn());
    } else {
        // The presence of 999 follows the bad bytes on the same connection, so its arrival proves
        // they have been dealt with. A count of exactly 1 also shows that the broken presence row
        // reported nobody, and the checks for zero below need no wait of their own.
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toString(), u"999"_s);
        QVERIFY(m_client->loggedIn());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(found.count() + away.count() + general.count(), 0);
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
    // The whole frame would be 46 bytes, a 6-byte header and 40 of data. Cut to 12, it leaves the
    // client waiting for 34 bytes that never come, so the closed connection must end that wait.
    // The second login above also shows that the same client object can be used again after a
    // failure.
    m_server->sendRaw(EncodeFlap(SnacData, 1, QByteArray(40, 'x')).left(12));
    m_server->dropClient();
    QVERIFY(failedAgain.wait(kTimeoutMs));
}

namespace {

// A directory entry with nearly every kind of field filled in. Country, languages, occupation,
// interests, pasts and affiliations are codes that the client turns into Russian names. Two
// entries are edge cases: interest 9999 has no name, and affiliation 299 has no text.
OscarServer::User Anna()
{
    OscarServer::User anna;
    anna.number = 111;
    anna.nick = u"Анюта"_s;
    anna.first = u"Анна"_s;
    anna.last = u"Петрова"_s;
    anna.email = u"anna@example.org"_s;
    anna.city = u"Москва"_s;
    anna.country = 7;
    anna.timezone = -6;
    anna.age = 25;
    anna.gender = 1;
    anna.birthYear = 2001;
    anna.birthMonth = 3;
    anna.birthDay = 8;
    anna.languages[0] = 38;
    anna.languages[1] = 12;
    anna.company = u"Рога и копыта"_s;
    anna.occupation = 5;
    anna.about = u"Люблю джаз."_s;
    anna.interests = {{113, u"джаз"_s}, {9999, u"неизвестно"_s}};
    anna.pasts = {{303, u"МГУ"_s}};
    anna.affiliations = {{217, u"профсоюз"_s}, {299, {}}};
    anna.status = 1;
    return anna;
}

// A sparse entry beside Anna's full one. It shares neither nick, e-mail nor number with her, so a
// search can pick out one of the two.
OscarServer::User Boris()
{
    OscarServer::User boris;
    boris.number = 222;
    boris.nick = u"bob"_s;
    boris.first = u"Борис"_s;
    boris.email = u"bob@example.org"_s;
    boris.gender = 2;
    return boris;
}

} // namespace

void TestIcqClient::fullInformationArrivesPartByPart()
{
    m_server->directory = {Anna()};
    QVERIFY(logIn());
    QSignalSpy general(m_client.get(), &IcqClient::generalInfo);
    QSignalSpy more(m_client.get(), &IcqClient::moreInfo);
    QSignalSpy work(m_client.get(), &IcqClient::workInfo);
    QSignalSpy about(m_client.get(), &IcqClient::aboutInfo);
    QSignalSpy interests(m_client.get(), &IcqClient::interestsInfo);
    QSignalSpy background(m_client.get(), &IcqClient::backgroundInfo);
    QVERIFY(m_client->requestInfo(u"111"_s));
    // One request is answered by six signals, and the background part is the last. The others are
    // read below without a wait, so they must have come before it.
    QVERIFY(background.wait(kTimeoutMs));
    QCOMPARE(m_server->directoryRequests(), QStringList{u"info 111"_s});

    const auto g = general.first().first().value<IcqGeneralInfo>();
    QCOMPARE(g.number, u"111"_s);
    QCOMPARE(g.nick, u"Анюта"_s);
    QCOMPARE(g.email, u"anna@example.org"_s);
    QCOMPARE(g.city, u"Москва"_s);
    QCOMPARE(g.country, u"Россия"_s);
    QCOMPARE(g.timezone, -6);
    const auto m = more.first().first().value<IcqMoreInfo>();
    QCOMPARE(m.age, 25);
    QCOMPARE(m.gender, 1);
    QCOMPARE(std::tuple(m.birthYear, m.birthMonth, m.birthDay), std::tuple(2001, 3, 8));
    // The third language was not set in Anna() and must come out as an empty string.
    QCOMPARE(QStringList({m.language1, m.language2, m.language3}),
             QStringList({u"Русский"_s, u"Английский"_s, QString()}));
    const auto w = work.first().first().value<IcqWorkInfo>();
    QCOMPARE(w.company, u"Рога и копыта"_s);
    QCOMPARE(w.occupation, u"Компьютеры"_s);
    QCOMPARE(about.first().at(1).toString(), u"Люблю джаз."_s);
    // A code the tables do not know leaves the name empty, for the window to skip.
    QCOMPARE(interests.first().at(1).toStringList(),
             QStringList({u"Музыка=джаз"_s, u"=неизвестно"_s}));
    QCOMPARE(background.first().at(1).toStringList(), QStringList{u"Университет=МГУ"_s});
    // The separator stays even when the text is empty, so code 299 gives its name followed by a
    // bare equals sign.
    QCOMPARE(background.first().at(2).toStringList(),
             QStringList({u"Профсоюз=профсоюз"_s, u"Другая="_s}));
}

void TestIcqClient::searchesReportEachUserAndTheEnd_data()
{
    // Selects the search call in the switch of the test: 0 by number, 1 by e-mail, 2 by name,
    // anything else random. The request column is the server's record of what it was asked.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("by number") << 0 << u"222"_s << u"number 222"_s << QStringList{u"222"_s};
    QTest::newRow("by e-mail") << 1 << u"anna@example.org"_s << u"email anna@example.org"_s
                               << QStringList{u"111"_s};
    // With nick, first and last name all empty the search matches both users, so this row shows
    // several results and their order.
    QTest::newRow("by name, both")
        << 2 << QString() << u"name //"_s << QStringList({u"111"_s, u"222"_s});
    QTest::newRow("by name, one") << 2 << u"bob"_s << u"name bob//"_s << QStringList{u"222"_s};
    QTest::newRow("random") << 3 << u"5"_s << u"random 5"_s << QStringList{u"111"_s};
    QTest::newRow("nobody") << 0 << u"999"_s << u"number 999"_s << QStringList();
}

void TestIcqClient::searchesReportEachUserAndTheEnd()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, request);
    QFETCH(QStringList, found);
    m_server->directory = {Anna(), Boris()};
    QVERIFY(logIn());
    QSignalSpy users(m_client.get(), &IcqClient::userFound);
    QSignalSpy nobody(m_client.get(), &IcqClient::userNotFound);
    switch (kind) {
    case 0:
        QVERIFY(m_client->searchByNumber(text.toUInt()));
        break;
    case 1:
        QVERIFY(m_client->searchByEmail(text));
        break;
    case 2:
        QVERIFY(m_client->searchByName(text, {}, {}));
        break;
    default:
        QVERIFY(m_client->searchRandom(text.toInt()));
        break;
    }
    // A search ends in one of two ways: userNotFound, or a userFound whose complete flag is set.
    // Waiting for the first userFound would stop too early when there are several.
    QTRY_VERIFY_WITH_TIMEOUT(
        nobody.count() == 1 ||
            (!users.isEmpty() && users.constLast().first().value<IcqFoundUser>().complete),
        kTimeoutMs);
    QCOMPARE(m_server->directoryRequests(), QStringList{request});
    QStringList numbers;
    for (const QList<QVariant>& user : std::as_const(users))
        numbers << user.first().value<IcqFoundUser>().number;
    QCOMPARE(numbers, found);
    // An empty result is reported exactly once, and a search that found somebody must not report
    // it as well.
    QCOMPARE(nobody.count(), found.isEmpty() ? 1 : 0);
    // The fields are checked in the one row that finds Anna alone by her e-mail; the other rows
    // compare numbers.
    if (kind == 1) {
        const auto anna = users.first().first().value<IcqFoundUser>();
        QCOMPARE(std::tuple(anna.nick, anna.first, anna.last),
                 std::tuple(u"Анюта"_s, u"Анна"_s, u"Петрова"_s));
        QCOMPARE(std::tuple(anna.gender, anna.age, anna.status), std::tuple(1, 25, 1));
    }
}

void TestIcqClient::whitePagesSendTheCodesOfTheNames()
{
    m_server->directory = {Anna(), Boris()};
    QVERIFY(logIn());
    QSignalSpy users(m_client.get(), &IcqClient::userFound);
    IcqWhitePagesQuery query;
    query.first = u"Борис"_s;
    // The age limits are expected on the other side unchanged, the large 10000 included.
    query.minAge = 60;
    query.maxAge = 10000;
    query.gender = 2;
    query.country = u"Россия"_s;
    query.language = u"Русский"_s;
    query.occupation = u"Компьютеры"_s;
    query.pastKind = u"Университет"_s;
    query.pastKeywords = u"МГУ"_s;
    query.organization = u"Профсоюз"_s;
    query.keywords = u"джаз"_s;
    query.onlineOnly = true;
    QVERIFY(m_client->searchWhitePages(query));
    QVERIFY(users.wait(kTimeoutMs));
    const OscarServer::WhitePages& sent = m_server->lastWhitePages();
    QCOMPARE(sent.first, u"Борис"_s);
    QCOMPARE(std::tuple(sent.minAge, sent.maxAge, sent.gender), std::tuple(60, 10000, 2));
    // The query holds names and the server receives codes, the reverse of what the information
    // test checks: for example, the name for Russia goes out as 7 and the university as 303. They
    // are checked before the second search, which replaces the last query on the server.
    QCOMPARE(std::tuple(sent.country, sent.language, sent.occupation, sent.past, sent.organization),
             std::tuple(7, 38, 5, 303, 217));
    QCOMPARE(sent.pastKeywords, u"МГУ"_s);
    QCOMPARE(sent.keywords, u"джаз"_s);
    QVERIFY(sent.onlineOnly);
    QCOMPARE(users.first().first().value<IcqFoundUser>().number, u"222"_s);

    // "Any" everywhere sends zeros.
    QVERIFY(m_client->searchWhitePages({}));
    // Waits until the second request is recorded; before that lastWhitePages() would still show
    // the first one.
    QTRY_COMPARE(m_server->directoryRequests().size(), 2);
    const OscarServer::WhitePages& any = m_server->lastWhitePages();
    QCOMPARE(std::tuple(any.minAge, any.maxAge, any.gender, any.country, any.language),
             std::tuple(0, 0, 0, 0, 0));
}

void TestIcqClient::directoryNeedsTheConnection()
{
    QVERIFY(!m_client->requestInfo(u"111"_s));
    QVERIFY(!m_client->searchByNumber(111));
    QVERIFY(!m_client->searchWhitePages({}));
    QVERIFY(logIn());
    // Now the connection is there, so the refusal can come only from the text, which is not a
    // number.
    QVERIFY(!m_client->requestInfo(u"not a number"_s));
}

void TestIcqClient::awayContactAnswersWithItsAwayMessage()
{
    m_server->awayMessages = {{u"111"_s, u"Ушла на обед"_s}, {u"222"_s, u"Не беспокоить"_s}};
    m_client->setContacts({u"111"_s, u"222"_s});
    QVERIFY(logIn());
    QSignalSpy away(m_client.get(), &IcqClient::awayMessage);
    QSignalSpy presence(m_client.get(), &IcqClient::statusChanged);
    m_server->sendPresence(u"111"_s, 0x0001);
    m_server->sendPresence(u"222"_s, 0x0000);
    // Whether to ask for an away message depends on the last known status, so both presences have
    // to be in before anything is sent.
    QTRY_COMPARE(presence.count(), 2);
    // Online, a contact is not asked.
    QVERIFY(m_client->sendMessage(u"222"_s, u"Привет"_s));
    // The contact who is online was written to first: had the client asked for that one too, the
    // request would stand before this one in the server's list and the comparison below would
    // fail.
    QVERIFY(m_client->sendMessage(u"111"_s, u"Привет"_s));
    QVERIFY(away.wait(kTimeoutMs));
    QCOMPARE(m_server->awayRequests(), QStringList{u"111"_s});
    QCOMPARE(away.first(), QVariantList({u"111"_s, u"Ушла на обед"_s}));
}

void TestIcqClient::registrationGrantsOrRefusesANumber_data()
{
    QTest::addColumn<quint32>("granted");
    QTest::addColumn<QString>("password");
    // Zero in the first column stands for a refusal. The Cyrillic password checks that it reaches
    // the server unharmed, and the last row that an empty one is passed on as well.
    QTest::newRow("granted") << quint32(7654321) << u"пароль"_s;
    QTest::newRow("refused") << quint32(0) << u"x"_s;
    QTest::newRow("empty password") << quint32(1000) << QString();
}

void TestIcqClient::registrationGrantsOrRefusesANumber()
{
    QFETCH(quint32, granted);
    QFETCH(QString, password);
    m_server->newUin = granted;
    QSignalSpy yes(m_client.get(), &IcqClient::newUinGranted);
    QSignalSpy no(m_client.get(), &IcqClient::newUinRefused);
    // There is no logIn() before it: a number is registered without an existing session.
    m_client->registerNewUin(password);
    // Counting both signals together ends the wait on either outcome, so a wrong answer fails at
    // the checks below instead of running into the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(yes.count() + no.count(), 1, kTimeoutMs);
    QCOMPARE(m_server->registrations(), QStringList{password});
    if (granted)
        QCOMPARE(yes.first().first().value<quint32>(), granted);
    else
        QCOMPARE(no.count(), 1);
    // Nothing more comes when the server closes the connection afterwards.
    QTest::qWait(100);
    QCOMPARE(yes.count() + no.count(), 1);
}

// The frames as the protocol has them: the request (length 8, own number, 0x003C, sequence),
// a kept message (sender, year, month, day, hour, minute, type, flags, text with its zero),
// the end (0x0042), then the client's request to delete them (0x003E).
void TestIcqClient::offlineMessagesAreFetchedThenDeleted()
{
    const QByteArray privet("\xCF\xF0\xE8\xE2\xE5\xF2");       // "Привет" in Windows-1251
    // Numbers are little-endian: EA 07 is 2026, followed by one byte each for 12, 24, 18 and 30.
    // The text length counts the closing zero, so six Cyrillic letters give 7, and the link in the
    // second message gives 4 + 1 + 8 + 1 = 14, the 0E there.
    m_server->offlineMessages = {QByteArray("\x15\x16\x05\x00" // 333333
                                            "\xEA\x07\x0C\x18\x12\x1E" // 2026-12-24 18:30
                                            "\x01\x00"
                                            "\x07\x00",
                                            14) +
                                     privet + QByteArray(1, '\0'),
                                 QByteArray("\x01\x00\x00\x00\xEA\x07\x0C\x18\x12\x1F"
                                            "\x04\x00\x0E\x00"
                                            "site\xFEhttp://x\x00",
                                            28)};
    // Made before the login, because the client asks for the kept messages by itself once it is
    // in.
    QSignalSpy kept(m_client.get(), &IcqClient::offlineMessageReceived);
    QVERIFY(logIn());
    QTRY_COMPARE(kept.count(), 2);
    const auto first = kept.at(0).at(0).value<IcqOfflineMessage>();
    QCOMPARE(first.number, u"333333"_s);
    QCOMPARE(first.text, u"Привет"_s);
    QCOMPARE(first.sent, QDateTime(QDate(2026, 12, 24), QTime(18, 30), QTimeZone::utc()));
    const auto link = kept.at(1).at(0).value<IcqOfflineMessage>();
    QCOMPARE(link.type, 4);
    QCOMPARE(link.text, u"site"_s);
    QCOMPARE(link.url, u"http://x"_s);
    // The order matters: a request to delete that came before the messages were received would
    // lose them on the server.
    QTRY_COMPARE(m_server->offlineRequests(),
                 QStringList({u"offline messages"_s, u"delete offline messages"_s}));
    const QByteArray asked = m_server->offlineBlocks().first();
    // The length field says 8 and does not count itself, so the block is 10 bytes. The last two
    // are the sequence number and are left out of the comparison.
    QCOMPARE(asked.size(), 10);
    QCOMPARE(asked.left(8), QByteArray("\x08\x00\x40\xE2\x01\x00\x3C\x00", 8));
    QCOMPARE(m_server->offlineBlocks().last().mid(6, 2), QByteArray("\x3E\x00", 2));
}

void TestIcqClient::aRefusedMessageIsReportedWithItsText()
{
    QVERIFY(logIn());
    QSignalSpy refused(m_client.get(), &IcqClient::messageRefused);
    QVERIFY(m_client->sendMessage(u"222"_s, u"Ты здесь?"_s));
    // The error must carry the id the client gave its request, so the test waits until the server
    // has recorded it. The client finds the recipient and the text by that id, as the error itself
    // holds neither.
    QTRY_COMPARE(m_server->messageRequestIds().size(), 1);
    // SNAC 04,01 with the request id of the message, error 0x0004: the recipient is not logged on.
    m_server->sendRaw(EncodeFlap(
        SnacData, 7,
        Snac{0x0004, 0x0001, 0, m_server->messageRequestIds().first(), QByteArray("\x00\x04", 2)}
            .encode()));
    QVERIFY(refused.wait(kTimeoutMs));
    QCOMPARE(refused.first().at(0).toString(), u"222"_s);
    QCOMPARE(refused.first().at(1).toString(), u"Ты здесь?"_s);
    QCOMPARE(refused.first().at(2).toString(), u"адресат не в сети"_s);
    // An error nobody's message is about is said as a notice; the session stays.
    QSignalSpy notice(m_client.get(), &IcqClient::notice);
    // The id 99 belongs to no message, so there is no text to give back.
    m_server->sendRaw(
        EncodeFlap(SnacData, 8, Snac{0x0003, 0x0001, 0, 99, QByteArray("\x00\x0E", 2)}.encode()));
    QVERIFY(notice.wait(kTimeoutMs));
    QVERIFY(notice.first().first().toString().startsWith(u"Сервер не выполнил команду"_s));
    QVERIFY(m_client->loggedIn());
}

namespace {

// One rate class over the messages (04,06), 35 bytes as servers of today write it: window 2,
// clear 600, alert 500, limit 300, disconnect 100, current 600, max 6000.
QByteArray MessageRateClass()
{
    // The parts add up to 45 bytes: a count of classes (2), the class itself (35), then the group
    // with its class id, the number of pairs and the pair 04/06 (8). The group is what ties the
    // limits to messages.
    return Writer()
        .u16(1)
        .u16(1)
        .u32(2)
        .u32(600)
        .u32(500)
        .u32(300)
        .u32(100)
        .u32(600)
        .u32(6000)
        .u32(0)
        .u8(0)
        .u16(1)
        .u16(1)
        .u16(0x0004)
        .u16(0x0006)
        .data();
}

} // namespace

void TestIcqClient::theRateClassesPaceTheMessages()
{
    // Set before the login, since the client learns and acknowledges the limits during the
    // handshake.
    m_server->rateParams = MessageRateClass();
    QVERIFY(logIn());
    QElapsedTimer sending;
    sending.start();
    for (int i = 1; i <= 6; ++i)
        QVERIFY(m_client->sendMessage(u"222"_s, u"m%1"_s.arg(i)));
    // A few go at once; the rest wait for the class's level to come back.
    QVERIFY(m_client->queuedCommands() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->messagesSent().size(), 6, kTimeoutMs);
    // The lower bound proves that the messages were really spaced out; the timeout above is the
    // upper one. Pacing must also keep their order.
    QVERIFY(sending.elapsed() >= 300);
    QCOMPARE(m_server->messagesSent(), QStringList({u"222: m1"_s, u"222: m2"_s, u"222: m3"_s,
                                                    u"222: m4"_s, u"222: m5"_s, u"222: m6"_s}));
    QCOMPARE(m_client->queuedCommands(), 0);
    // The ids the client acknowledged are the server's own.
    QVERIFY(m_server->snacsReceived().contains(u"1/8"_s));
}

void TestIcqClient::aPauseHoldsTheMessagesUntilTheServerResumes()
{
    QVERIFY(logIn());
    QSignalSpy notice(m_client.get(), &IcqClient::notice);
    // SNAC 01/0B asks the client to stop sending and 01/0D, further down, lets it go on.
    m_server->sendSnac(0x0001, 0x000B, {});
    QVERIFY(notice.wait(kTimeoutMs));
    QVERIFY(notice.last().first().toString().contains(u"приостановил"_s));
    QVERIFY(m_client->sendMessage(u"222"_s, u"later"_s));
    // The wait keeps the event loop running, so a message that was not held back would have
    // reached the server by now.
    QTest::qWait(300);
    QVERIFY(m_server->messagesSent().isEmpty());
    QCOMPARE(m_client->queuedCommands(), 1);
    m_server->sendSnac(0x0001, 0x000D, {});
    QTRY_COMPARE(m_server->messagesSent(), QStringList{u"222: later"_s});
    // A rate warning is said in Russian and brings the level up to date.
    m_server->sendSnac(0x0001, 0x000A, Writer().u16(2).bytes(MessageRateClass().left(35)).data());
    // The latest notice may still be an earlier one, so the check is repeated until the text of
    // the warning is there.
    QTRY_VERIFY(notice.last().first().toString().contains(u"слишком часто"_s));
}

void TestIcqClient::theCharsetSuitsTheRecipient()
{
    QVERIFY(logIn());
    m_server->sendPresence(u"111"_s, 0);
    // The choice of encoding rests on the contact's presence, which has to be processed before the
    // first message is sent. The number 222 gets none and so counts as offline.
    QTest::qWait(200);
    QVERIFY(m_client->sendMessage(u"111"_s, u"Привет"_s)); // online: UTF-16
    QVERIFY(m_client->sendMessage(u"222"_s, u"Привет"_s)); // offline: the Cyrillic code page
    QVERIFY(m_client->sendMessage(u"222"_s, u"hello"_s));  // ASCII
    QVERIFY(m_client->sendMessage(u"222"_s, u"日本"_s));   // no code page holds it: UTF-16
    // The values are 2 for UTF-16, 3 for the code page and 0 for ASCII, in the order sent. Once
    // four are recorded the texts are compared directly, showing that the server decodes each
    // message back to what was written.
    QTRY_COMPARE(m_server->sentCharsets(), QList<uint16_t>({2, 3, 0, 2}));
    QCOMPARE(m_server->messagesSent(),
             QStringList({u"111: Привет"_s, u"222: Привет"_s, u"222: hello"_s, u"222: 日本"_s}));
}

// Supplies main() with an application object, without which the sockets, spies and waits would
// have no event loop. The moc output is included below because the class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_MAIN(TestIcqClient)
#include "tst_icqclient.moc"
