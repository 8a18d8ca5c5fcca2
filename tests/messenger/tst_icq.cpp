// SPDX-License-Identifier: GPL-3.0-or-later
// The "ICQ" page with its session against an OSCAR service of the tests' own: going online with a
// status, the contact view and presence, the server's contact list, messages in the chat log,
// sending, the settings' boxes, and "dvorlin.icq".
#include "messenger/IcqDirectory.h"
#include "messenger/IcqPage.h"
#include "messenger/IcqSession.h"
#include "messenger/IcqStatus.h"
#include "messenger/TTune_ICQ.h"
#include "support/OscarServer.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint32 kUin = 123456;
constexpr int kTimeoutMs = 5000;

} // namespace

class TestIcq : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusNamesAndIcons_data();
    void statusNamesAndIcons();
    void contactsFileRoundTrip();
    void directoryTexts();
    void savedContactsShowOffline();
    void awayWhileOfflineLogsInWithAway();
    void presenceChangesIcons();
    void serverListAddsEachContactOnce();
    void sendAppendsFourLinesAndEmptiesTheBox();
    void sendingOfflineSaysNotConnected();
    void receivedMessagesAndLinksInTheLog();
    void noNumberOrPasswordIsAnError();
    void droppedConnectionShowsEveryoneOffline();
    void removeContactWhileOffline();
    void settingsCloseKeepsCancelRestores();

private:
    bool goOnline(IcqPage::StatusAction action = IcqPage::Online);
    QStringList logLines() const { return m_page->chatLog()->toPlainText().split(u'\n'); }
    int iconOf(const QString& number) const
    {
        const QTreeWidgetItem* row = m_page->findContactRow(number);
        return row ? IcqPage::RowIcon(row) : -1;
    }

    std::unique_ptr<OscarServer> m_server;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<IcqPage> m_page;
    std::unique_ptr<TTune_ICQ> m_settings;
    std::unique_ptr<IcqSession> m_session;
};

void TestIcq::init()
{
    m_server = std::make_unique<OscarServer>(kUin, u"secret"_s);
    QVERIFY(m_server->start());
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<IcqPage>();
    m_settings = std::make_unique<TTune_ICQ>();
    m_settings->uinBox()->setText(QString::number(kUin));
    m_settings->passwordBox()->setText(u"secret"_s);
    m_settings->serverBox()->setText(u"127.0.0.1"_s);
    m_settings->portBox()->setText(QString::number(m_server->loginPort()));
    m_session = std::make_unique<IcqSession>(*m_page, *m_settings);
    m_session->client().setContacts({u"111"_s, u"222"_s, u"333"_s});
    m_session->showOffline();
}

void TestIcq::cleanup()
{
    m_session.reset();
    m_settings.reset();
    m_page.reset();
    m_server.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

bool TestIcq::goOnline(IcqPage::StatusAction action)
{
    m_page->statusAction(action)->trigger();
    return QTest::qWaitFor(
        [&] { return m_session->client().loggedIn() && m_server->clientReady(); }, kTimeoutMs);
}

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

void TestIcq::statusNamesAndIcons()
{
    QFETCH(int, status);
    QFETCH(QString, name);
    QCOMPARE(IcqStatusName(uint16_t(status)), name);
    QTEST(IcqStatusIcon(name), "icon");
    QCOMPARE(IcqStatusIcon(u"offline"_s), 27);
}

void TestIcq::contactsFileRoundTrip()
{
    TestDataFolder folder;
    const QString path = folder.filePath(u"dvorlin.icq"_s);
    QStringList numbers;
    QString error;
    QVERIFY(ReadIcqContacts(path, &numbers, &error));
    QVERIFY(numbers.isEmpty());
    QVERIFY(WriteIcqContacts(path, {u"111"_s, u"222"_s}, &error));
    QCOMPARE(folder.read(u"dvorlin.icq"_s), QByteArray("111\r\n222\r\n"));
    folder.write(u"dvorlin.icq"_s, "333\n\n 444 \r\n");
    QVERIFY(ReadIcqContacts(path, &numbers, &error));
    QCOMPARE(numbers, QStringList({u"333"_s, u"444"_s}));
}

void TestIcq::directoryTexts()
{
    const struct {
        int gender, age;
        const char* text;
    } genderAge[] = {{2, 0, "M"}, {0, 31, "31"}, {1, 25, "F-25"}, {0, 0, ""}, {7, 0, ""}};
    for (const auto& c : genderAge)
        QCOMPARE(IcqGenderAge(c.gender, c.age), QString::fromLatin1(c.text));
    QCOMPARE(IcqGenderName(2), u"Male"_s);
    QCOMPARE(IcqGenderName(1), u"Female"_s);
    QCOMPARE(IcqGenderName(0), u"Not specified"_s);
    QCOMPARE(IcqTimezoneText(-6), u"+3:0"_s);
    QCOMPARE(IcqTimezoneText(5), u"-2:30"_s);
    QCOMPARE(IcqTimezoneText(0), u"0:0"_s);
    QCOMPARE(IcqTimezoneText(-7), u"+3:30"_s);
    QCOMPARE(IcqEntry(u"Music=Jazz=Blues"_s),
             std::optional(std::pair{u"Music"_s, u"Jazz=Blues"_s}));
    QVERIFY(!IcqEntry(u"no equals sign"_s));
    QVERIFY(!IcqEntry(u"=value"_s));
    QVERIFY(!IcqEntry(u"name="_s));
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
    m_server->serverList = {{u"444"_s, 0}, {u"444"_s, 0}, {u"111"_s, 0},
                            {u"555"_s, 2}, {u"666"_s, 3}, {u"General"_s, 1}};
    QVERIFY(goOnline());
    QTRY_COMPARE(m_page->contactView()->topLevelItemCount(), 4);
    QVERIFY(m_page->findContactRow(u"444"_s));
    QVERIFY(!m_page->findContactRow(u"555"_s));
    QCOMPARE(m_session->client().contacts(), QStringList({u"111"_s, u"222"_s, u"333"_s, u"444"_s}));
}

void TestIcq::sendAppendsFourLinesAndEmptiesTheBox()
{
    QVERIFY(goOnline());
    m_page->contactView()->setCurrentItem(m_page->findContactRow(u"222"_s));
    m_page->messageBox()->setPlainText(u"Как дела?"_s);
    m_page->answerAction()->trigger();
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
    m_server->sendOldStyleMessage(222, 0x04, "Site\xFEhttp://example.org/");
    QTRY_COMPARE(logLines().size(), 10);
    QCOMPARE(logLines(),
             QStringList({u"Message from: \"111\":"_s, u"первая строка"_s, u"вторая строка"_s,
                          IcqSession::Rule(), QString(), u"URL from: \"222\":"_s, u"Site:"_s,
                          u"http://example.org/"_s, IcqSession::Rule()}) +
                 QStringList{QString()});
}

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
    m_server->sendPresence(u"111"_s, 0x0000);
    QTRY_COMPARE(iconOf(u"111"_s), 25);
    m_server->dropClient();
    QTRY_COMPARE(m_page->statusLine(), u"Connection failed"_s);
    QCOMPARE(iconOf(u"111"_s), 27);
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 3);
}

void TestIcq::removeContactWhileOffline()
{
    m_page->contactView()->setCurrentItem(m_page->findContactRow(u"222"_s));
    m_page->contactAction(IcqPage::RemoveContact)->trigger();
    QVERIFY(!m_page->findContactRow(u"222"_s));
    QCOMPARE(m_session->client().contacts(), QStringList({u"111"_s, u"333"_s}));
    // Nothing selected: nothing removed.
    m_page->contactView()->clearSelection();
    m_page->contactView()->setCurrentItem(nullptr);
    m_page->contactAction(IcqPage::RemoveContact)->trigger();
    QCOMPARE(m_page->contactView()->topLevelItemCount(), 2);
}

void TestIcq::settingsCloseKeepsCancelRestores()
{
    m_settings->show();
    QVERIFY(QTest::qWaitForWindowActive(m_settings.get()));
    m_settings->uinBox()->setText(u"777"_s);
    m_settings->cancel();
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

QTEST_MAIN(TestIcq)
#include "tst_icq.moc"
