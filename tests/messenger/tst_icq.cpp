// SPDX-License-Identifier: GPL-3.0-or-later
// The "ICQ" page with its session against an OSCAR service of the tests' own: going online with a
// status, the contact view and presence, the server's contact list, messages in the chat log,
// sending, the settings' boxes, "dvorlin.icq", away messages, the information windows, the
// searches with their result menu, the white pages, and the registration windows.
#include "core/AppState.h"
#include "messenger/IcqDirectory.h"
#include "messenger/IcqPage.h"
#include "messenger/IcqSearch.h"
#include "messenger/IcqSession.h"
#include "messenger/IcqStatus.h"
#include "messenger/IcqWindows.h"
#include "messenger/TTune_ICQ.h"
#include "messenger/engine/IcqSettings.h"
#include "support/OscarServer.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimeZone>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands both in the server's account and in the settings' UIN box, so the login that init()
// prepares matches. A test that wants a failed login changes the settings, not this number.
constexpr quint32 kUin = 123456;
// An upper limit rather than a delay: the waits that use it return as soon as their condition
// holds. It is given to goOnline() and to some waits that cover a login or a registration.
constexpr int kTimeoutMs = 5000;

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for a data-driven one
// around each row, so no server state, contact or window passes from one test to the next. Client
// and server talk over a local socket inside the same event loop. What the page does within the
// click or trigger is therefore compared at once, while what needs an answer is waited for with
// QTRY macros or goOnline().
class TestIcq : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusNamesAndIcons_data();
    void statusNamesAndIcons();
    void contactsFileRoundTrip();
    void contactsFilePassesOverLinesThatCannotBeContacts();
    void directoryTexts();
    void savedContactsShowOffline();
    void awayWhileOfflineLogsInWithAway();
    void presenceChangesIcons();
    void serverListAddsEachContactOnce();
    void serverContactsTheFileCannotKeepAreLeftOut();
    void sendAppendsFourLinesAndEmptiesTheBox();
    void sendingOfflineSaysNotConnected();
    void receivedMessagesAndLinksInTheLog();
    void keptAndRefusedMessagesInTheLogWithNoBox();
    void noNumberOrPasswordIsAnError();
    void droppedConnectionShowsEveryoneOffline();
    void removeContactWhileOffline();
    void settingsCloseKeepsCancelRestores();
    void awayContactOpensAWindowPerAnswer();
    void informationWindowOncePerNumber();
    void informationForAClosedWindowIsDropped();
    void searchBoxesCheckTheirRadioButton();
    void searchOfflineOrWithoutChoiceSendsNothing();
    void searchShowsResultsAndTheEnd_data();
    void searchShowsResultsAndTheEnd();
    void addingFoundUsersToTheContacts();
    void whitePagesSearchFromTheAdvancedWindow();
    void registrationWindows_data();
    void registrationWindows();

private:
    // Returns false when the login does not finish in time, so the caller has to wrap it in
    // QVERIFY for the failure to stop that test.
    bool goOnline(IcqPage::StatusAction action = IcqPage::Online);
    // Empty parts are kept: a log that ends in a line break gives a last empty string, which the
    // expected sizes count. An empty log gives a list of one empty string, not an empty list.
    QStringList logLines() const { return m_page->chatLog()->toPlainText().split(u'\n'); }
    // A missing row gives -1, so a comparison fails with a readable value instead of following a
    // null pointer.
    int iconOf(const QString& number) const
    {
        const QTreeWidgetItem* row = m_page->findContactRow(number);
        return row ? IcqPage::RowIcon(row) : -1;
    }

    // The later members are built from references to earlier ones: the session holds on to the
    // page and the login settings, the settings window is made from the login settings, and those
    // from the application state. init() creates them in an order that respects this, and
    // cleanup() takes them down from the dependent end.
    std::unique_ptr<OscarServer> m_server;
    // Answers must be queued here before the click or trigger that opens a box, because the box is
    // answered while that call is still running.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<IcqPage> m_page;
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<IcqSettings> m_login;
    std::unique_ptr<TTune_ICQ> m_settings;
    std::unique_ptr<IcqSession> m_session;
};

namespace {

OscarServer::User Person(quint32 number, const QString& nick, int gender, int age, int status)
{
    OscarServer::User user;
    user.number = number;
    user.nick = nick;
    user.first = nick + u"-имя"_s;
    user.email = nick + u"@example.org"_s;
    user.gender = gender;
    user.age = age;
    user.status = status;
    return user;
}

// Counts the windows of one type that have the page as their direct parent, hidden ones included.
// A window that deletes itself on closing leaves this list when the deletion is carried out in the
// event loop, so tests wait for the count to drop.
template <typename Window> QList<Window*> Windows(QWidget* page)
{
    return page->findChildren<Window*>(Qt::FindDirectChildrenOnly);
}

} // namespace

// Leaves the session offline with three contacts and settings that would log in. Tests that need a
// connection call goOnline() themselves, which lets them fill the server's lists and directory
// beforehand.
void TestIcq::init()
{
    m_server = std::make_unique<OscarServer>(kUin, u"secret"_s);
    QVERIFY(m_server->start());
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<IcqPage>();
    m_folder = std::make_unique<TestDataFolder>();
    m_app = std::make_unique<AppState>(m_folder->paths(), m_folder->filePath(u"key/secret.key"_s));
    m_login = std::make_unique<IcqSettings>(*m_app);
    m_settings = std::make_unique<TTune_ICQ>(*m_login);
    m_settings->uinBox()->setText(QString::number(kUin));
    m_settings->passwordBox()->setText(u"secret"_s);
    m_settings->serverBox()->setText(u"127.0.0.1"_s);
    // Taken from the running server, which is why the server is started before the settings boxes
    // are filled.
    m_settings->portBox()->setText(QString::number(m_server->loginPort()));
    m_session = std::make_unique<IcqSession>(*m_page, *m_login);
    // These three numbers are the starting point for the row counts elsewhere: 3 means nothing was
    // added, 4 means one new contact. They go to the client first, and showOffline() then brings
    // the page into line with them.
    m_session->client().setContacts({u"111"_s, u"222"_s, u"333"_s});
    m_session->showOffline();
}

// Runs after a failed test too. The objects go before the prompter is questioned, so a box opened
// while they are being destroyed still counts as a problem of this test.
void TestIcq::cleanup()
{
    m_session.reset();
    m_settings.reset();
    m_login.reset();
    m_app.reset();
    m_folder.reset();
    m_page.reset();
    m_server.reset();
    // Copied out before the prompter is destroyed, and checked last because a failing QVERIFY2
    // returns from the function at once and would skip whatever followed it.
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// Triggers the page's own status action, as a user would, and runs the event loop until both ends
// agree. Waiting for the client alone would not be enough: it can count itself logged in while the
// server has yet to read the last of what it sent, and tests start sending from the server
// straight afterwards.
bool TestIcq::goOnline(IcqPage::StatusAction action)
{
    m_page->statusAction(action)->trigger();
    return QTest::qWaitFor(
        [&] { return m_session->client().loggedIn() && m_server->clientReady(); }, kTimeoutMs);
}

// The last two rows fix how the flags combine: 0x0100 alone reads as invisible, but together with
// 0x0001 the name and icon are those of away. The icon numbers come back in the contact view
// tests, such as 6 for 0x0011 and 23 for 0x0013.
void TestIcq::statusNamesAndIcons_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("icon");
    QTest::newRow("online") << 0x0000 << u"Online"_s << 25;
    QTest::newRow("away") << 0x0001 << u"Away"_s << 20;
    QTest::newRow("n/a") << 0x0005 << u"N/A"_s << 22;
    QTest::newRow("occupied") << 0x0011 << u"Occupied"_s << 6;
    QTest::newRow("dnd") << 0x0013 << u"DND"_s << 23;
    QTest::newRow("ffc") << 0x0020 << u"FFC"_s << 7;
    QTest::newRow("invisible") << 0x0100 << u"Invisible"_s << 19;
    QTest::newRow("invisible and away") << 0x0101 << u"Away"_s << 20;
}

// The icon is looked up from the expected name, not from the computed one, so the two mappings are
// checked apart from each other.
void TestIcq::statusNamesAndIcons()
{
    QFETCH(int, status);
    QFETCH(QString, name);
    QCOMPARE(IcqStatusName(uint16_t(status)), name);
    QTEST(IcqStatusIcon(name), "icon");
    // Offline has no status value in the table, so its icon is checked by name alone. 27 is what
    // the contact rows show without a connection.
    QCOMPARE(IcqStatusIcon(u"offline"_s), 27);
}

// Works on a folder of its own, apart from the one behind the fixture's application state.
void TestIcq::contactsFileRoundTrip()
{
    TestDataFolder folder;
    const QString path = folder.filePath(u"dvorlin.icq"_s);
    QStringList numbers;
    QString error;
    // Nothing has been written yet: a missing file is a successful read of no contacts, not an
    // error.
    QVERIFY(ReadIcqContacts(path, &numbers, &error));
    QVERIFY(numbers.isEmpty());
    QVERIFY(WriteIcqContacts(path, {u"111"_s, u"222"_s}, &error));
    QCOMPARE(folder.read(u"dvorlin.icq"_s), QByteArray("111\r\n222\r\n"));
    // Reading is more lenient than writing. Bare line feeds are accepted, the blank line is
    // skipped and the spaces around 444 are trimmed, although the writer puts out CR LF after each
    // number.
    folder.write(u"dvorlin.icq"_s, "333\n\n 444 \r\n");
    QVERIFY(ReadIcqContacts(path, &numbers, &error));
    QCOMPARE(numbers, QStringList({u"333"_s, u"444"_s}));
}

// One bad line must not cost the contacts around it. Dropped are the line with a control
// character, the one of 256 characters and the one with a byte outside ASCII. Kept are the name
// with a space, the line of exactly 255 characters and the last line, which has no line break.
void TestIcq::contactsFilePassesOverLinesThatCannotBeContacts()
{
    TestDataFolder folder;
    const QString path = folder.filePath(u"dvorlin.icq"_s);
    // The literal is split after \x01 because a hex escape takes in the hex digits that follow it:
    // written in one piece, the 2 would become part of the escape.
    folder.write(u"dvorlin.icq"_s, "111\r\n1\x01"
                                   "2\r\n" +
                                       QByteArray(256, '7') + "\r\ncaf\xE9\r\nJane Doe\r\n" +
                                       QByteArray(255, '8') + "\r\n222");
    QStringList numbers;
    QString error;
    QVERIFY(ReadIcqContacts(path, &numbers, &error));
    QCOMPARE(numbers, QStringList({u"111"_s, u"Jane Doe"_s, QString(255, u'8'), u"222"_s}));
}

void TestIcq::directoryTexts()
{
    // Gender and age are joined by a dash only when both are known. An unknown gender code such as
    // 7 counts like none, and with age 0 as well the text is empty.
    const struct {
        int gender, age;
        const char* text;
    } genderAge[] = {{2, 0, "M"}, {0, 31, "31"}, {1, 25, "F-25"}, {0, 0, ""}, {7, 0, ""}};
    for (const auto& c : genderAge)
        QCOMPARE(IcqGenderAge(c.gender, c.age), QString::fromLatin1(c.text));
    QCOMPARE(IcqGenderName(2), u"Male"_s);
    QCOMPARE(IcqGenderName(1), u"Female"_s);
    QCOMPARE(IcqGenderName(0), u"Not specified"_s);
    // Time zones are in half hours with the sign turned round: -6 is six half hours ahead, giving
    // "+3:0", and 5 is two and a half hours behind, giving "-2:30". Minutes are not padded, and
    // zero has no sign.
    QCOMPARE(IcqTimezoneText(-6), u"+3:0"_s);
    QCOMPARE(IcqTimezoneText(5), u"-2:30"_s);
    QCOMPARE(IcqTimezoneText(0), u"0:0"_s);
    QCOMPARE(IcqTimezoneText(-7), u"+3:30"_s);
    // The split is at the first equals sign, so later ones stay in the value. Both sides must be
    // non-empty, or there is no entry.
    QCOMPARE(IcqEntry(u"Music=Jazz=Blues"_s),
             std::optional(std::pair{u"Music"_s, u"Jazz=Blues"_s}));
    QVERIFY(!IcqEntry(u"no equals sign"_s));
    QVERIFY(!IcqEntry(u"=value"_s));
    QVERIFY(!IcqEntry(u"name="_s));
    // The argument is a position in the white pages' age list: the open-ended last range gets
    // 10000 as its upper end, and the blank first entry gives 0 and 0.
    QCOMPARE(IcqAgeRange(6), std::pair(60, 10000));
    QCOMPARE(IcqAgeRange(1), std::pair(18, 22));
    QCOMPARE(IcqAgeRange(0), std::pair(0, 0));
}

void TestIcq::savedContactsShowOffline()
{
    QCOMPARE(m_page->statusLine(), u"Offline"_s);
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 3);
    for (const QString& number : {u"111"_s, u"222"_s, u"333"_s})
        QCOMPARE(iconOf(number), 27);
}

// A status chosen while offline has to survive the whole login and be the one the server ends up
// with, instead of plain online.
void TestIcq::awayWhileOfflineLogsInWithAway()
{
    m_page->statusAction(IcqPage::Away)->trigger();
    QCOMPARE(m_page->statusLine(), u"Connecting..."_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->statusLine(), u"Away"_s, kTimeoutMs);
    // The page shows the status once logged in; the server may read it a moment later.
    QTRY_COMPARE(m_server->lastStatus(), uint16_t(0x0001));
    QCOMPARE(m_server->loginAttempts(), 1);
    // Online, a status action changes the status without logging in again.
    m_page->statusAction(IcqPage::DoNotDisturb)->trigger();
    // The page changes its line within the trigger, so this needs no wait. The server's view does,
    // as the new status still has to cross the socket.
    QCOMPARE(m_page->statusLine(), u"DND"_s);
    QTRY_COMPARE(m_server->lastStatus(), uint16_t(0x0013));
    QCOMPARE(m_server->loginAttempts(), 1);
}

void TestIcq::presenceChangesIcons()
{
    QVERIFY(goOnline());
    m_server->sendPresence(u"111"_s, 0x0011);
    m_server->sendPresence(u"222"_s, 0x0013);
    m_server->sendPresence(u"333"_s, 0x0020);
    m_server->sendPresence(u"999"_s, 0x0000);
    // Presence travels over one connection in the order it was sent, so once 333 has changed, 111
    // and 222 have been handled too and can be compared without waiting.
    QTRY_COMPARE(iconOf(u"333"_s), 7);
    QCOMPARE(iconOf(u"111"_s), 6);
    QCOMPARE(iconOf(u"222"_s), 23);
    // An unknown number changes nothing and gets no row.
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 3);
    QVERIFY(!m_page->findContactRow(u"999"_s));
    m_server->sendOffline(u"111"_s);
    QTRY_COMPARE(iconOf(u"111"_s), 27);
}

void TestIcq::serverListAddsEachContactOnce()
{
    // The list has to be filled before the login, when the client fetches it. The second value is
    // the kind of entry, and only kind 0 is a contact. Of the six entries 444 comes twice and 111
    // is known already, so the three saved contacts grow to four.
    m_server->serverList = {{u"444"_s, 0}, {u"444"_s, 0}, {u"111"_s, 0},
                            {u"555"_s, 2}, {u"666"_s, 3}, {u"General"_s, 1}};
    QVERIFY(goOnline());
    QTRY_COMPARE(m_page->contactView()->topLevelItemCount(), 4);
    QVERIFY(m_page->findContactRow(u"444"_s));
    QVERIFY(!m_page->findContactRow(u"555"_s));
    QCOMPARE(m_session->client().contacts(), QStringList({u"111"_s, u"222"_s, u"333"_s, u"444"_s}));
}

// A server's list is UTF-8 and may name anything: what the contact list file cannot hold as it
// is (it would come back as other contacts, or as none) is not taken as a contact.
void TestIcq::serverContactsTheFileCannotKeepAreLeftOut()
{
    // Only 444 can be kept. "55\n66" would come back from the file as two contacts, " 777" would
    // lose its space, the empty name would vanish, and the Cyrillic name and the one of 256
    // characters would be passed over on reading.
    m_server->serverList = {{u"444"_s, 0},  {u"55\n66"_s, 0}, {u"Вася"_s, 0},
                            {QString(), 0}, {u" 777"_s, 0},   {QString(256, u'9'), 0}};
    QVERIFY(goOnline());
    QTRY_COMPARE(m_page->contactView()->topLevelItemCount(), 4);
    const QStringList contacts = m_session->client().contacts();
    QCOMPARE(contacts, QStringList({u"111"_s, u"222"_s, u"333"_s, u"444"_s}));
    // Ties the filter to the file's real rules: whatever the session accepted must come back
    // unchanged after being written and read.
    TestDataFolder folder;
    const QString path = folder.filePath(u"dvorlin.icq"_s);
    QString error;
    QVERIFY(WriteIcqContacts(path, contacts, &error));
    QStringList again;
    QVERIFY(ReadIcqContacts(path, &again, &error));
    QCOMPARE(again, contacts);
}

void TestIcq::sendAppendsFourLinesAndEmptiesTheBox()
{
    QVERIFY(goOnline());
    m_page->contactView()->setCurrentItem(m_page->findContactRow(u"222"_s));
    m_page->messageBox()->setPlainText(u"Как дела?"_s);
    m_page->answerAction()->trigger();
    // The fourth, empty string is the line break after the rule. The log is written within the
    // trigger, before the server has the message, which is why the server's side is waited for
    // below.
    QCOMPARE(logLines(), QStringList({u"Send message to: \"222\": "_s, u"Как дела?"_s,
                                      IcqSession::Rule(), QString()}));
    QCOMPARE(IcqSession::Rule().size(), 56);
    QVERIFY(m_page->messageBox()->toPlainText().isEmpty());
    QTRY_COMPARE(m_server->messagesSent(), QStringList{u"222: Как дела?"_s});
    // A blank box or no contact sends nothing.
    m_page->messageBox()->setPlainText(u"   "_s);
    m_page->answerAction()->trigger();
    QCOMPARE(logLines().size(), 4);
}

void TestIcq::sendingOfflineSaysNotConnected()
{
    m_page->contactView()->setCurrentItem(m_page->findContactRow(u"111"_s));
    m_page->messageBox()->setPlainText(u"hello"_s);
    // Queued before the trigger, because the error box opens and is answered inside it. Afterwards
    // the text is still in the box, so an unsent message is not lost.
    m_prompter->pressButton(PromptButton::Ok);
    m_page->answerAction()->trigger();
    QCOMPARE(m_prompter->lastAsked().text, u"Not connected!"_s);
    QCOMPARE(m_prompter->lastAsked().caption, u"Error!"_s);
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
    QCOMPARE(m_page->messageBox()->toPlainText(), u"hello"_s);
}

void TestIcq::receivedMessagesAndLinksInTheLog()
{
    QVERIFY(goOnline());
    m_server->sendMessage(u"111"_s, u"первая строка\r\nвторая строка"_s);
    // An old-style message packs its parts into one string separated by the byte 0xFE. For this
    // type the first part is the link's title, logged with a colon, and the second the address on
    // a line of its own.
    m_server->sendOldStyleMessage(222, 0x04, "Site\xFEhttp://example.org/");
    // Ten lines: the first message takes a heading, two lines of text and the rule, then comes an
    // empty line, then the link's four lines and the final empty string. The CR LF inside the text
    // counts as one line break.
    QTRY_COMPARE(logLines().size(), 10);
    QCOMPARE(logLines(),
             QStringList({u"Message from: \"111\":"_s, u"первая строка"_s, u"вторая строка"_s,
                          IcqSession::Rule(), QString(), u"URL from: \"222\":"_s, u"Site:"_s,
                          u"http://example.org/"_s, IcqSession::Rule()}) +
                 QStringList{QString()});
}

// The settings are checked before a connection is tried: the box appears, the status line stays
// offline and the server counts no login attempt. Text set in the settings boxes takes effect
// without the window having been opened.
void TestIcq::noNumberOrPasswordIsAnError()
{
    m_settings->uinBox()->setText(u"not a number"_s);
    m_settings->passwordBox()->clear();
    m_prompter->pressButton(PromptButton::Ok);
    m_page->statusAction(IcqPage::Online)->trigger();
    QCOMPARE(m_prompter->lastAsked().text, u"Please set UIN & Password in TICQClient component!"_s);
    QCOMPARE(m_prompter->lastAsked().caption, u"Error!"_s);
    QCOMPARE(m_page->statusLine(), u"Offline"_s);
    QCOMPARE(m_server->loginAttempts(), 0);
}

void TestIcq::droppedConnectionShowsEveryoneOffline()
{
    QVERIFY(goOnline());
    // 111 is brought online first, as otherwise its offline icon after the drop would prove
    // nothing.
    m_server->sendPresence(u"111"_s, 0x0000);
    QTRY_COMPARE(iconOf(u"111"_s), 25);
    m_server->dropClient();
    QTRY_COMPARE(m_page->statusLine(), u"Connection failed"_s);
    QCOMPARE(iconOf(u"111"_s), 27);
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 3);
}

// Removal works on the saved list without a connection, and both the row and the client's list
// must lose the number.
void TestIcq::removeContactWhileOffline()
{
    m_page->contactView()->setCurrentItem(m_page->findContactRow(u"222"_s));
    m_page->contactAction(IcqPage::RemoveContact)->trigger();
    QVERIFY(!m_page->findContactRow(u"222"_s));
    QCOMPARE(m_session->client().contacts(), QStringList({u"111"_s, u"333"_s}));
    // Nothing selected: nothing removed.
    m_page->contactView()->clearSelection();
    // A tree can have a current item that is not selected, so both are cleared to make sure the
    // action finds no contact.
    m_page->contactView()->setCurrentItem(nullptr);
    m_page->contactAction(IcqPage::RemoveContact)->trigger();
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 2);
}

// Cancelling must bring back what the boxes held before the window was shown, while closing keeps
// the edits. The first half reads this from the box itself, the second proves it through a login
// that the server refuses.
void TestIcq::settingsCloseKeepsCancelRestores()
{
    m_settings->show();
    QVERIFY(QTest::qWaitForWindowActive(m_settings.get()));
    m_settings->uinBox()->setText(u"777"_s);
    m_settings->cancelChanges();
    QCOMPARE(m_settings->uinBox()->text(), QString::number(kUin));
    m_settings->show();
    QVERIFY(QTest::qWaitForWindowActive(m_settings.get()));
    m_settings->passwordBox()->setText(u"wrong"_s);
    m_settings->closeKeeping();
    // The boxes are what the next login uses: the server refuses the wrong password.
    m_prompter->pressButton(PromptButton::Ok);
    m_page->statusAction(IcqPage::Online)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_page->statusLine(), u"Connection failed"_s, kTimeoutMs);
    QCOMPARE(m_prompter->lastAsked().text, u"Неверный номер UIN или пароль."_s);
}

// Writing to a contact who is away fetches the away message, and each answer gets its own window,
// unlike the information windows, which are shared per number.
void TestIcq::awayContactOpensAWindowPerAnswer()
{
    m_server->awayMessages.insert(u"111"_s, u"Ушла на обед"_s);
    QVERIFY(goOnline());
    m_server->sendPresence(u"111"_s, 0x0001);
    QTRY_COMPARE(iconOf(u"111"_s), 20);
    m_page->contactView()->setCurrentItem(m_page->findContactRow(u"111"_s));
    for (int i = 0; i < 2; ++i) {
        // Filled anew on each pass, because sending empties the box and a blank box sends nothing.
        m_page->messageBox()->setPlainText(u"Ты где?"_s);
        m_page->answerAction()->trigger();
    }
    QTRY_COMPARE(Windows<TAutoAwayForm>(m_page.get()).size(), 2);
    const TAutoAwayForm* away = Windows<TAutoAwayForm>(m_page.get()).first();
    QCOMPARE(away->windowTitle(), u"111: away-message"_s);
    QCOMPARE(away->text(), u"Ушла на обед"_s);
    // The window must free itself when closed, or answers would pile up as hidden children of the
    // page.
    QVERIFY(away->testAttribute(Qt::WA_DeleteOnClose));
}

void TestIcq::informationWindowOncePerNumber()
{
    OscarServer::User anna = Person(111, u"Анюта"_s, 1, 25, 1);
    anna.country = 7;
    anna.timezone = -6;
    anna.birthYear = 2001;
    anna.birthMonth = 3;
    anna.birthDay = 8;
    anna.workCity = u"Тверь"_s;
    // One entry of each sort: a code with a name and a value, a code with no known name, and a
    // known kind of list entry with no value. Only the first may get a row, hence the count of 1
    // below.
    anna.interests = {{113, u"джаз"_s}, {9999, u"без названия"_s}, {120, {}}};
    anna.pasts = {{303, u"МГУ"_s}};
    anna.affiliations = {{217, u"профсоюз"_s}, {299, {}}};
    anna.about = u"Люблю джаз."_s;
    m_server->directory = {anna};
    QVERIFY(goOnline());
    m_page->contactView()->setCurrentItem(m_page->findContactRow(u"111"_s));
    m_page->contactAction(IcqPage::UserInfo)->trigger();
    m_page->contactAction(IcqPage::UserInfo)->trigger();
    QCOMPARE(m_session->infoWindowCount(), 1);
    TUserInfoForm* window = m_session->infoWindow(u"111"_s);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), u"Info about 111"_s);
    // The list is empty until the answer is in, so its first row serves as the sign that the
    // fields can be compared.
    QTRY_COMPARE(window->pasts()->topLevelItemCount(), 1);
    // A single request after two triggers: the second one found the open window and did not ask
    // again.
    QCOMPARE(m_server->directoryRequests(), QStringList{u"info 111"_s});

    // Groups and captions are keys for looking up a field and must match the window's own spelling
    // to the letter, "Contry:" included. The values show the conversions: -6 becomes "+3:0",
    // gender 1 becomes "Female", and the date is put together without padding.
    const std::tuple<const char*, const char*, QString> fields[] = {
        {"Main", "UIN:", u"111"_s},
        {"Main", "NickName:", u"Анюта"_s},
        {"Living", "Contry:", u"Россия"_s},
        {"Living", "Timezone:", u"+3:0"_s},
        {"Other", "Age:", u"25"_s},
        {"Other", "Gender:", u"Female"_s},
        {"Other", "Date of birth:", u"2001/3/8"_s},
        {"Work Info", "City:", u"Тверь"_s}};
    for (const auto& [group, caption, value] : fields)
        QCOMPARE(window->field(QString::fromLatin1(group), QString::fromLatin1(caption)), value);
    QCOMPARE(window->about()->toPlainText(), u"Люблю джаз."_s);
    // Entries without a name or a value are not shown.
    QCOMPARE(window->interests()->topLevelItemCount(), 1);
    QCOMPARE(window->interests()->topLevelItem(0)->text(0), u"Музыка"_s);
    QCOMPARE(window->interests()->topLevelItem(0)->text(1), u"джаз"_s);
    QCOMPARE(window->pasts()->topLevelItem(0)->text(0), u"Университет"_s);
    QCOMPARE(window->affiliations()->topLevelItemCount(), 1);

    // "&Update" asks again and refills the lists rather than adding to them.
    window->updateButton()->click();
    QTRY_COMPARE(m_server->directoryRequests().size(), 2);
    // The request count rises when the server reads the request, with the answer still to come.
    // The pause lets it arrive, so that the refilled list is checked and not the old one.
    QTest::qWait(100);
    QCOMPARE(window->interests()->topLevelItemCount(), 1);

    window->close();
    // The session forgets the window some time after closing, so this is waited for. Showing the
    // same number again then makes a new window with a request of its own, the third.
    QTRY_COMPARE(m_session->infoWindowCount(), 0);
    m_session->showInfo(u"111"_s);
    QCOMPARE(m_session->infoWindowCount(), 1);
    QTRY_COMPARE(m_server->directoryRequests().size(), 3);
}

// The window is closed before the event loop can deliver the answer. The request still reaches the
// server, and its late answer must neither touch the closed window nor open another.
void TestIcq::informationForAClosedWindowIsDropped()
{
    m_server->directory = {Person(222, u"bob"_s, 2, 30, 0)};
    QVERIFY(goOnline());
    m_session->showInfo(u"222"_s);
    m_session->infoWindow(u"222"_s)->close();
    QTRY_COMPARE(m_server->directoryRequests(), QStringList{u"info 222"_s});
    // Nothing visible marks the arrival of an answer that is dropped, so a fixed pause gives it
    // time to come in before the counts are checked.
    QTest::qWait(200);
    QCOMPARE(m_session->infoWindowCount(), 0);
    QVERIFY(Windows<TUserInfoForm>(m_page.get()).isEmpty());
}

// Using a box selects its kind of search, and selecting one kind clears the others across the
// whole form.
void TestIcq::searchBoxesCheckTheirRadioButton()
{
    TUserSearchForm& form = m_session->searchForm();
    m_page->contactAction(IcqPage::Search)->trigger();
    QVERIFY(form.isVisible());
    QCOMPARE(form.checkedKind(), TUserSearchForm::None);
    QCOMPARE(form.groupList()->currentText(), u"General"_s);
    QCOMPARE(form.groupList()->count(), 11);
    QTest::keyClicks(form.firstBox(), u"Anna"_s);
    QCOMPARE(form.checkedKind(), TUserSearchForm::ByName);
    QTest::keyClicks(form.emailBox(), u"a@b"_s);
    QCOMPARE(form.checkedKind(), TUserSearchForm::ByEmail);
    QVERIFY(!form.radio(TUserSearchForm::ByName)->isChecked());
    // A combo box emits activated() for a user's choice, not for an index set from code, so the
    // test emits the signal itself. This leaves the displayed entry as it was; only the radio
    // button is of interest.
    form.groupList()->activated(3);
    QCOMPARE(form.checkedKind(), TUserSearchForm::Random);
    form.radio(TUserSearchForm::ByNumber)->click();
    QCOMPARE(form.checkedKind(), TUserSearchForm::ByNumber);
    QVERIFY(!form.radio(TUserSearchForm::Random)->isChecked());
    // Closing only hides the window: what was typed stays.
    form.close();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.emailBox()->text(), u"a@b"_s);
}

// Two separate reasons to send nothing: online with no kind chosen the button does nothing at all,
// and offline with a kind chosen it reports an error. The last check covers both halves, as the
// server's list of requests spans the whole test.
void TestIcq::searchOfflineOrWithoutChoiceSendsNothing()
{
    TUserSearchForm& form = m_session->searchForm();
    QVERIFY(goOnline());
    QCOMPARE(form.checkedKind(), TUserSearchForm::None);
    form.searchButton()->click();
    QCOMPARE(form.searchButton()->text(), u"Search"_s);
    QCOMPARE(form.statusText(), QString());

    m_page->statusAction(IcqPage::Offline)->trigger();
    // Typing a number also checks its radio button, so the missing connection is the one thing
    // left to stop the search.
    QTest::keyClicks(form.numberBox(), u"111"_s);
    m_prompter->pressButton(PromptButton::Ok);
    form.searchButton()->click();
    QCOMPARE(m_prompter->lastAsked().text, u"Not connected!"_s);
    QCOMPARE(m_prompter->lastAsked().caption, u"Error!"_s);
    QCOMPARE(form.searchButton()->text(), u"Search"_s);
    QTest::qWait(100);
    QVERIFY(m_server->directoryRequests().isEmpty());
}

// An empty result is not an error but ends with its own text. The other rows cover a user with
// both gender and age, with gender alone and with age alone.
void TestIcq::searchShowsResultsAndTheEnd_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("genderAges");
    QTest::addColumn<QList<int>>("icons");
    QTest::addColumn<QString>("status");
    QTest::newRow("found") << u"111"_s << QStringList{u"F-25"_s} << QList<int>{25}
                           << u"Search complete"_s;
    QTest::newRow("man of no age")
        << u"222"_s << QStringList{u"M"_s} << QList<int>{27} << u"Search complete"_s;
    QTest::newRow("age alone") << u"333"_s << QStringList{u"31"_s} << QList<int>{27}
                               << u"Search complete"_s;
    QTest::newRow("nobody") << u"999"_s << QStringList() << QList<int>() << u"User not found"_s;
}

void TestIcq::searchShowsResultsAndTheEnd()
{
    QFETCH(QString, number);
    m_server->directory = {Person(111, u"anna"_s, 1, 25, 1), Person(222, u"bob"_s, 2, 0, 0),
                           Person(333, u"kim"_s, 0, 31, 2)};
    QVERIFY(goOnline());
    TUserSearchForm& form = m_session->searchForm();
    QTest::keyClicks(form.numberBox(), number);
    form.searchButton()->click();
    // Button and status text change within the click. The button's return to "Search" marks the
    // end of the search, and only then are the final text and the rows read.
    QCOMPARE(form.searchButton()->text(), u"Searching..."_s);
    QCOMPARE(form.statusText(), u"Searching..."_s);
    QTRY_COMPARE(form.searchButton()->text(), u"Search"_s);
    QTEST(form.statusText(), "status");
    QCOMPARE(m_server->directoryRequests(), QStringList{u"number "_s + number});
    QStringList genderAges;
    QList<int> icons;
    for (int i = 0; i < form.results()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = form.results()->topLevelItem(i);
        // Column 4 holds the number and column 5 the joined gender and age. The whole directory
        // has three users, so a row with another number would mean that the search did not filter.
        QCOMPARE(row->text(4), number);
        genderAges << row->text(5);
        icons << TUserSearchForm::ResultIcon(row);
    }
    QTEST(genderAges, "genderAges");
    QTEST(icons, "icons");
}

void TestIcq::addingFoundUsersToTheContacts()
{
    m_server->directory = {Person(111, u"anna"_s, 1, 25, 1), Person(444, u"dan"_s, 2, 40, 1)};
    QVERIFY(goOnline());
    TUserSearchForm& form = m_session->searchForm();
    QVERIFY(!form.addToListAction()->isEnabled());
    QVERIFY(!form.infoAction()->isEnabled());
    // A search by name with the name boxes left empty finds both users of the directory, which
    // gives one known contact and one new user to work with.
    form.radio(TUserSearchForm::ByName)->click();
    form.searchButton()->click();
    QTRY_COMPARE(form.statusText(), u"Search complete"_s);
    QCOMPARE(form.results()->topLevelItemCount(), 2);

    // A found user who is a contact already gets no second row.
    form.results()->setCurrentItem(form.results()->topLevelItem(0));
    QVERIFY(form.addToListAction()->isEnabled());
    form.addToListAction()->trigger();
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 3);
    form.results()->setCurrentItem(form.results()->topLevelItem(1));
    form.addToListAction()->trigger();
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 4);
    // The test sends no presence for 444, yet its new row shows 25, the icon that an online user
    // has in the search results.
    QCOMPARE(iconOf(u"444"_s), 25);
    QTRY_VERIFY(m_server->contactsAdded().contains(u"444"_s));
    // Repeating the action on the same result must not add a second row, just as for the user who
    // was a contact from the start.
    form.addToListAction()->trigger();
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 4);

    form.infoAction()->trigger();
    QVERIFY(m_session->infoWindow(u"444"_s));
}

void TestIcq::whitePagesSearchFromTheAdvancedWindow()
{
    m_server->directory = {Person(111, u"anna"_s, 1, 25, 1), Person(222, u"bob"_s, 2, 64, 0)};
    QVERIFY(goOnline());
    TUserSearchForm& form = m_session->searchForm();
    TUserSearchWPForm& whitePages = m_session->whitePagesForm();
    // Each list begins with a blank entry, the state of no choice, which accounts for the "1 +" in
    // the counts below.
    for (const char* list :
         {"Age:", "Gender:", "Country:", "Language:", "Occupation:", "Past", "Type:"})
        QCOMPARE(whitePages.list(QString::fromLatin1(list))->itemText(0), QString());
    QCOMPARE(whitePages.list(u"Country:"_s)->count(), 1 + 243);
    QCOMPARE(whitePages.list(u"Language:"_s)->count(), 1 + 73);
    QCOMPARE(whitePages.list(u"Occupation:"_s)->count(), 1 + 17);
    QCOMPARE(whitePages.list(u"Past"_s)->count(), 1 + 8);
    QCOMPARE(whitePages.list(u"Type:"_s)->count(), 1 + 20);

    // The number box is checked, but with the white pages showing they are what is searched.
    QTest::keyClicks(form.numberBox(), u"111"_s);
    // The function is queued first and runs while the click on the advanced button has the dialog
    // open, so its body takes effect after the lines that follow it. The cast relies on the white
    // pages being the dialog that this click opens.
    m_prompter->answerDialog([](QDialog& dialog) {
        auto& window = static_cast<TUserSearchWPForm&>(dialog);
        window.box(u"Nick Name:"_s)->setText(u"bob"_s);
        window.list(u"Age:"_s)->setCurrentText(u"60 and above"_s);
        window.list(u"Gender:"_s)->setCurrentText(u"Male"_s);
        window.list(u"Language:"_s)->setCurrentText(u"Русский"_s);
        window.searchButton()->click();
        return dialog.result();
    });
    form.advancedButton()->click();
    QCOMPARE(m_prompter->pending(), 0);
    QCOMPARE(form.statusText(), u"Searching..."_s);
    QTRY_COMPARE(form.statusText(), u"Search complete"_s);
    QCOMPARE(m_server->directoryRequests(), QStringList{u"white pages"_s});
    const OscarServer::WhitePages& sent = m_server->lastWhitePages();
    // What was picked as text arrives as codes: "60 and above" as 60 to 10000, "Male" as 2 and
    // "Русский" as 38.
    QCOMPARE(std::tuple(sent.minAge, sent.maxAge, sent.gender, sent.language),
             std::tuple(60, 10000, 2, 38));
    QCOMPARE(form.results()->topLevelItemCount(), 1);
    QCOMPARE(form.results()->topLevelItem(0)->text(5), u"M-64"_s);

    // Closed, the white pages are no longer what "Search" runs.
    form.searchButton()->click();
    QTRY_COMPARE(m_server->directoryRequests().size(), 2);
    // The number typed before the dialog was opened is still there with its radio button checked,
    // so the plain search goes back to it.
    QCOMPARE(m_server->directoryRequests().last(), u"number 111"_s);
}

// An empty result marks the row whose passwords differ and which must end in the error box. A
// granted number of 0 makes the server refuse. The last row shows that two empty passwords count
// as matching and are sent as they are.
void TestIcq::registrationWindows_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("retyped");
    QTest::addColumn<quint32>("granted");
    QTest::addColumn<QString>("result");
    QTest::newRow("mismatch") << u"один"_s << u"два"_s << quint32(0) << QString();
    QTest::newRow("granted") << u"пароль"_s << u"пароль"_s << quint32(7654321)
                             << u"Success! New UIN was granted: \n7654321"_s;
    QTest::newRow("refused") << u"x"_s << u"x"_s << quint32(0)
                             << u"Sorry, server cannot give you a new UIN, possible you are "
                                "trying to register numbers too often"_s;
    QTest::newRow("empty") << QString() << QString() << quint32(1000)
                           << u"Success! New UIN was granted: \n1000"_s;
}

// Registering needs no login: the window is opened and the request sent while the session is
// offline.
void TestIcq::registrationWindows()
{
    QFETCH(QString, password);
    QFETCH(QString, retyped);
    QFETCH(quint32, granted);
    QFETCH(QString, result);
    m_server->newUin = granted;
    m_page->contactAction(IcqPage::RegisterUin)->trigger();
    QCOMPARE(Windows<TUserRegNewForm>(m_page.get()).size(), 1);
    TUserRegNewForm* window = Windows<TUserRegNewForm>(m_page.get()).first();
    QCOMPARE(window->windowTitle(), u"UserRegNew"_s);
    QCOMPARE(window->passwordBox()->echoMode(), QLineEdit::Password);
    window->passwordBox()->setText(password);
    window->retypeBox()->setText(retyped);
    // Only the mismatch opens a box, so only that row queues an answer.
    if (result.isEmpty())
        m_prompter->pressButton(PromptButton::Ok);
    window->continueButton()->click();
    if (result.isEmpty()) {
        QCOMPARE(m_prompter->lastAsked().text, u"Please check your passwords!"_s);
        QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
        // Leaves time for a wrongly sent registration or a closing window to show up. The window
        // has to stay so that the passwords can be corrected.
        QTest::qWait(50);
        QCOMPARE(Windows<TUserRegNewForm>(m_page.get()).size(), 1);
        QVERIFY(m_server->registrations().isEmpty());
        return;
    }
    QCOMPARE(m_page->statusLine(), u"Registering a new UIN"_s);
    // The entry window disappears first, and the result window comes when the server has answered,
    // so the two are waited for one after the other.
    QTRY_COMPARE(Windows<TUserRegNewForm>(m_page.get()).size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Windows<TUserRegForm>(m_page.get()).size(), 1, kTimeoutMs);
    QCOMPARE(m_server->registrations(), QStringList{password});
    QCOMPARE(Windows<TUserRegForm>(m_page.get()).first()->text(), result);
}

void TestIcq::keptAndRefusedMessagesInTheLogWithNoBox()
{
    // A message kept while offline: from 333, sent 24.12.2026 18:30 UTC.
    m_server->offlineMessages = {QByteArray("\x4D\x01\x00\x00\xEA\x07\x0C\x18\x12\x1E\x01\x00"
                                            "\x06\x00"
                                            "hello\x00",
                                            20)};
    QVERIFY(goOnline());
    // The expected text is converted to local time in the same way as the log's, so the test holds
    // in whatever time zone it runs.
    const QString when = QLocale().toString(
        QDateTime(QDate(2026, 12, 24), QTime(18, 30), QTimeZone::utc()).toLocalTime(),
        u"dd.MM.yyyy HH:mm"_s);
    QTRY_COMPARE(logLines().size(), 4);
    QCOMPARE(logLines(), QStringList({u"Message from: \"333\":"_s, u"hello"_s, IcqSession::Rule(),
                                      u"(отправлено, пока вы были не в сети: %1)"_s.arg(when)}));
    // The page sends; the server refuses: the refusal stands beside the message, with no box.
    m_page->contactView()->setCurrentItem(m_page->findContactRow(u"222"_s));
    m_page->messageBox()->setPlainText(u"Ты здесь?"_s);
    m_page->answerAction()->trigger();
    // The refusal below has to carry the request number of the message, which exists only after
    // the server has read it.
    QTRY_COMPARE(m_server->messageRequestIds().size(), 1);
    // The request number is what links the error to the message: the error itself does not name
    // the recipient, yet the log line must name 222. The body's size is given as 2 because its
    // first byte is zero.
    m_server->sendRaw(
        oscar::EncodeFlap(oscar::SnacData, 9,
                          oscar::Snac{0x0004, 0x0001, 0, m_server->messageRequestIds().first(),
                                      QByteArray("\x00\x04", 2)}
                              .encode()));
    QTRY_VERIFY(logLines().contains(u"Не доставлено: \"222\": адресат не в сети"_s));
    QCOMPARE(m_prompter->asked().size(), 0);
}

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestIcq)
#include "tst_icq.moc"
