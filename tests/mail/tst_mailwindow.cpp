// SPDX-License-Identifier: GPL-3.0-or-later
// The "E-Mail" page reached from the main window, as the user clicks, while it lists 2 000
// headers from a slow POP3 server: the window answers every click within 200 ms meanwhile and the
// list fills as the headers come; "Прервать" ends the listing and leaves the connection usable.
// The server is a small one of the test's own that answers like a real one (in the order the
// commands came, pipelined or not, refusing what a real server refuses) with a pause before
// each header.
#include "app/TMyDvorlin.h"
#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "mail/MailAccounts.h"
#include "mail/MailPage.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "ui/PageStatusBar.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QQueue>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <limits>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMessages = 2000;
// Longer than this between a click and its answer is a window that hangs.
constexpr qint64 kLongestAnswerMs = 200;

QByteArray Message(int n)
{
    return "From: Sender <sender@example.org>\r\nTo: owner@test\r\nSubject: Bulk " +
           QByteArray::number(n) + "\r\nDate: Tue, 15 Dec 2026 10:20:30 +0000\r\nMessage-ID: <" +
           QByteArray::number(n) + "@example.org>\r\n\r\nText of " + QByteArray::number(n) +
           "\r\n.dot line\r\n";
}

// A POP3 server (RFC 1939) for one mailbox, user "owner", password "secret". It reads commands as
// they come, pipelined or not, and answers them one after another in their order; the answer to
// each TOP goes out `topPauseMs` after the answer before it, as from a busy server far away.
// Before the login it takes only USER, PASS, CAPA and QUIT; it refuses unknown commands, numbers
// of messages it does not have or has marked, and a second DELE of a message; RSET forgets the
// marks, QUIT deletes the marked messages.
class SlowPop3Server : public QObject {
public:
    SlowPop3Server(QList<QByteArray> messages, int topPauseMs)
        : m_messages(std::move(messages))
        , m_topPauseMs(topPauseMs)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_pause.setSingleShot(true);
        connect(&m_pause, &QTimer::timeout, this, [this] { answerNext(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    // Every command line taken, in order.
    const QList<QByteArray>& received() const { return m_received; }
    int commandsCalled(const QByteArray& verb) const
    {
        int count = 0;
        for (const QByteArray& line : m_received)
            count += line.split(' ').first().toUpper() == verb;
        return count;
    }
    qsizetype messagesLeft() const { return m_messages.size(); }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            if (m_peer) {
                socket->write("-ERR mailbox in use\r\n");
                socket->disconnectFromHost();
                continue;
            }
            m_peer = socket;
            m_quit = false;
            m_loggedIn = false;
            m_user.clear();
            m_marked.clear();
            m_commands.clear();
            connect(socket, &QTcpSocket::readyRead, this, [this] { take(); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write("+OK POP3 ready\r\n");
        }
    }

    void take()
    {
        while (m_peer && m_peer->canReadLine()) {
            const QByteArray line = m_peer->readLine().trimmed();
            m_received << line;
            m_commands.enqueue(line);
        }
        if (!m_pause.isActive())
            answerNext();
    }

    void answerNext()
    {
        while (m_peer && !m_commands.isEmpty()) {
            const QByteArray line = m_commands.head();
            if (line.toUpper().startsWith("TOP ") && !m_paused) {
                // Each header waits its turn.
                m_paused = true;
                m_pause.start(m_topPauseMs);
                return;
            }
            m_paused = false;
            m_commands.dequeue();
            const QByteArray reply = answer(line);
            m_peer->write(reply);
            if (m_quit) {
                m_peer->disconnectFromHost();
                m_peer = nullptr;
            }
        }
    }

    // The message n (from 1) when there is one and it is not marked.
    const QByteArray* message(const QByteArray& number) const
    {
        bool ok = false;
        const int n = number.toInt(&ok);
        if (!ok || n < 1 || n > m_messages.size() || m_marked.count(n))
            return nullptr;
        return &m_messages.at(n - 1);
    }

    // A multi-line answer: the status, the lines dot-stuffed, the "." line.
    static QByteArray MultiLine(const QByteArray& status, const QByteArray& text)
    {
        QList<QByteArray> lines = text.split('\n');
        if (lines.constLast().isEmpty())
            lines.removeLast();
        QByteArray out = status + "\r\n";
        for (const QByteArray& line : std::as_const(lines)) {
            const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
            out += (bare.startsWith('.') ? "." : "") + bare + "\r\n";
        }
        return out + ".\r\n";
    }

    QByteArray answer(const QByteArray& line)
    {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray verb = words.first().toUpper();
        const QByteArray argument = words.value(1);
        if (verb == "CAPA")
            return MultiLine("+OK", "USER\r\nTOP\r\nUIDL\r\nPIPELINING\r\n");
        if (verb == "QUIT") {
            if (m_loggedIn) {
                // The marked messages go, the last first so that the numbers hold.
                for (auto n = m_marked.crbegin(); n != m_marked.crend(); ++n)
                    m_messages.removeAt(*n - 1);
            }
            m_quit = true;
            return "+OK bye\r\n";
        }
        if (!m_loggedIn) {
            if (verb == "USER") {
                m_user = argument;
                return "+OK\r\n";
            }
            if (verb == "PASS" && !m_user.isEmpty()) {
                m_loggedIn = m_user == "owner" && argument == "secret";
                return m_loggedIn ? "+OK logged in\r\n" : "-ERR authentication failed\r\n";
            }
            return "-ERR not logged in\r\n";
        }
        if (verb == "STAT" || (verb == "LIST" && words.size() == 1)) {
            QByteArray list;
            qint64 total = 0;
            int count = 0;
            for (int n = 1; n <= m_messages.size(); ++n) {
                if (m_marked.count(n))
                    continue;
                ++count;
                total += m_messages.at(n - 1).size();
                list += QByteArray::number(n) + ' ' +
                        QByteArray::number(m_messages.at(n - 1).size()) + "\r\n";
            }
            const QByteArray status =
                "+OK " + QByteArray::number(count) + ' ' + QByteArray::number(total);
            return verb == "STAT" ? status + "\r\n" : MultiLine(status, list);
        }
        if (verb == "NOOP")
            return "+OK\r\n";
        if (verb == "RSET") {
            m_marked.clear();
            return "+OK\r\n";
        }
        if (verb != "LIST" && verb != "TOP" && verb != "RETR" && verb != "DELE")
            return "-ERR unknown command\r\n";
        const QByteArray* found = message(argument);
        if (!found)
            return "-ERR no such message\r\n";
        if (verb == "LIST")
            return "+OK " + argument + ' ' + QByteArray::number(found->size()) + "\r\n";
        if (verb == "RETR")
            return MultiLine("+OK", *found);
        if (verb == "DELE") {
            m_marked.insert(argument.toInt());
            return "+OK marked\r\n";
        }
        bool ok = false;
        const int lines = words.value(2).toInt(&ok);
        if (words.size() != 3 || !ok || lines < 0)
            return "-ERR syntax\r\n";
        const qsizetype end = found->indexOf("\r\n\r\n");
        return MultiLine("+OK", found->left(end + 2) + "\r\n");
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QList<QByteArray> m_messages;
    QList<QByteArray> m_received;
    QQueue<QByteArray> m_commands;
    QByteArray m_user;
    std::set<int> m_marked;
    bool m_loggedIn = false;
    bool m_paused = false;
    bool m_quit = false;
    int m_topPauseMs = 0;
    QTimer m_pause;
};

// Clicks the tab as the user does.
void ClickTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

QToolButton* ButtonOf(MailPage& page, QAction* action)
{
    return qobject_cast<QToolButton*>(page.toolBar()->widgetForAction(action));
}

} // namespace

class TestMailWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answersClicksWhileListing();
    void stopLeavesTheConnectionUsable();

private:
    // Starts the window on a mailbox at the server's port, and clicks through to the "E-Mail" page.
    void openMailPage();
    // Runs the window's event loop until the page's command has ended.
    bool runUntilEnded(int timeoutMs);
    // A command under way: the stop button is enabled just then.
    bool busy() const { return m_page->stopAction()->isEnabled(); }
    int rows() const { return m_page->headerList()->model()->rowCount(); }
    QString cell(int row, int column) const
    {
        return m_page->headerList()->model()->index(row, column).data().toString();
    }

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<SlowPop3Server> m_server;
    std::unique_ptr<TMyDvorlin> m_window;
    MailPage* m_page = nullptr;
    int m_mailTab = -1;
};

void TestMailWindow::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    QList<QByteArray> messages;
    for (int n = 1; n <= kMessages; ++n)
        messages << Message(n);
    m_server = std::make_unique<SlowPop3Server>(messages, 2);
}

void TestMailWindow::cleanup()
{
    m_window.reset();
    m_page = nullptr;
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_server.reset();
    m_folder.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestMailWindow::openMailPage()
{
    // One mailbox, reading from the test's server, which has no TLS, saved as the mail settings
    // save it.
    const DataPaths paths = m_folder->paths();
    paths.createStartupFolders();
    {
        AppState app(paths, m_folder->filePath(u"key/secret.key"_s));
        MailAccounts accounts(app);
        MailAccount account;
        account.email = u"owner@test"_s;
        account.hostIn = u"127.0.0.1"_s;
        account.portIn = QString::number(m_server->port());
        account.userIn = u"owner"_s;
        account.passwordIn = u"secret"_s;
        account.securityIn = MailSecurity::None;
        QString error;
        QVERIFY2(ConfigTable::EnsureExists(app, &error) && accounts.append(account.email, &error) &&
                     accounts.save(0, account, &error),
                 qPrintable(error));
    }
    m_window = std::make_unique<TMyDvorlin>(paths, m_folder->filePath(u"key/secret.key"_s));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTabWidget* top = m_window->topPages();
    for (int index = 0; index < top->count(); ++index)
        if (top->tabText(index) == u"Связь"_s)
            ClickTab(top, index);
    QTabWidget* pages = m_window->subPages(top->currentIndex());
    for (int index = 0; index < pages->count(); ++index)
        if (pages->tabText(index) == u"E-Mail"_s)
            m_mailTab = index;
    QVERIFY(m_mailTab >= 0 && pages->count() > 1);
    ClickTab(pages, m_mailTab);
    m_page = qobject_cast<MailPage*>(pages->currentWidget());
    QVERIFY(m_page && m_page->isVisible());
}

bool TestMailWindow::runUntilEnded(int timeoutMs)
{
    QEventLoop loop;
    QTimer look;
    connect(&look, &QTimer::timeout, &loop, [this, &loop] {
        if (!busy())
            loop.quit();
    });
    look.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (busy())
        loop.exec();
    return !busy();
}

void TestMailWindow::answersClicksWhileListing()
{
    openMailPage();
    QTabWidget* pages = m_window->subPages(m_window->topPages()->currentIndex());
    const int otherTab = m_mailTab == 0 ? 1 : 0;

    // Every 50 ms the user clicks the tab that is not in front: how late the click is taken
    // (the window was busy elsewhere) and how long it takes are its answer time.
    constexpr int kClickEveryMs = 50;
    qint64 longestAnswer = 0;
    int clicksWhileListing = 0;
    QList<int> rowsSeen;
    QStringList statusSeen;
    QElapsedTimer since;
    qint64 due = 0;
    QTimer clicker;
    clicker.setSingleShot(true);
    clicker.setTimerType(Qt::PreciseTimer);
    connect(&clicker, &QTimer::timeout, this, [&] {
        const qint64 late = since.elapsed() - due;
        const int next = pages->currentIndex() == m_mailTab ? otherTab : m_mailTab;
        ClickTab(pages, next);
        const qint64 answered = since.elapsed() - due;
        longestAnswer = std::max(longestAnswer, pages->currentIndex() == next ? answered : late);
        if (pages->currentIndex() != next)
            longestAnswer = std::numeric_limits<qint64>::max();
        clicksWhileListing += busy();
        rowsSeen << rows();
        statusSeen << m_page->statusBar()->panel(2);
        due = since.elapsed() + kClickEveryMs;
        clicker.start(kClickEveryMs);
    });

    QToolButton* connectButton = ButtonOf(*m_page, m_page->connectAction());
    QVERIFY(connectButton && connectButton->isEnabled());
    QElapsedTimer clicking;
    clicking.start();
    QTest::mouseClick(connectButton, Qt::LeftButton);
    const qint64 connectClick = clicking.elapsed();
    since.start();
    due = kClickEveryMs;
    clicker.start(kClickEveryMs);
    const bool ended = runUntilEnded(120000);
    clicker.stop();

    QVERIFY2(connectClick < kLongestAnswerMs,
             qPrintable(u"the click on «Подключиться» took %1 ms"_s.arg(connectClick)));
    QVERIFY(ended);
    QVERIFY2(clicksWhileListing >= 10,
             qPrintable(u"%1 clicks taken while the headers came"_s.arg(clicksWhileListing)));
    QVERIFY2(longestAnswer < kLongestAnswerMs,
             qPrintable(u"a click was answered after %1 ms"_s.arg(longestAnswer)));
    // The list grew while the headers came, with the progress in the status bar.
    QVERIFY(std::any_of(rowsSeen.cbegin(), rowsSeen.cend(),
                        [](int rows) { return rows > 0 && rows < kMessages; }));
    QVERIFY(std::any_of(statusSeen.cbegin(), statusSeen.cend(), [](const QString& text) {
        return text.startsWith(u"Messsage "_s) && text.endsWith(u" of 2000"_s);
    }));
    QCOMPARE(rows(), kMessages);
    QCOMPARE(cell(0, ColSubject), u"Bulk 1"_s);
    QCOMPARE(cell(kMessages - 1, ColSubject), u"Bulk 2000"_s);
    QVERIFY(m_page->statusBar()->panel(2).startsWith(u"Mail takes up "_s));
    QVERIFY(!m_page->statusBar()->gauge()->isVisible());
}

void TestMailWindow::stopLeavesTheConnectionUsable()
{
    openMailPage();
    // "Прервать" is clicked once a hundred headers are in the list.
    QToolButton* stop = ButtonOf(*m_page, m_page->stopAction());
    QVERIFY(!stop->isEnabled());
    bool stopped = false;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        if (stopped || rows() < 100)
            return;
        stopped = true;
        QVERIFY(stop->isEnabled());
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    look.start(5);
    QTest::mouseClick(ButtonOf(*m_page, m_page->connectAction()), Qt::LeftButton);
    QVERIFY(runUntilEnded(60000));
    look.stop();
    QVERIFY(stopped);
    const int listed = rows();
    QVERIFY(listed < kMessages);
    QCOMPARE(m_page->statusBar()->panel(2), u"Прервано"_s);
    // No header is asked for any more, and none is added.
    const int asked = m_server->commandsCalled("TOP");
    QTest::qWait(500);
    QCOMPARE(rows(), listed);
    QCOMPARE(m_server->commandsCalled("TOP"), asked);
    QVERIFY(asked < kMessages);

    // Still connected: a listed message opens, its own and not a header still on its way.
    QVERIFY(m_page->isConnected());
    QVERIFY(!m_page->connectAction()->isEnabled());
    QVERIFY(m_page->openAction()->isEnabled());
    QAbstractItemView* list = m_page->headerList();
    const QModelIndex fiftieth = list->model()->index(49, ColSubject);
    list->scrollTo(fiftieth);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(fiftieth).center());
    QTest::mouseClick(ButtonOf(*m_page, m_page->openAction()), Qt::LeftButton);
    QVERIFY(runUntilEnded(10000));
    QCOMPARE(m_page->textView()->toPlainText(), u"Text of 50\n.dot line"_s);
    QVERIFY(m_server->received().contains("RETR 50"));

    // And it ends as any other: nothing deleted, the server told.
    QTest::mouseClick(ButtonOf(*m_page, m_page->disconnectAction()), Qt::LeftButton);
    QVERIFY(runUntilEnded(10000));
    QCOMPARE(m_page->statusBar()->panel(2), u"Not connected"_s);
    QVERIFY(!m_page->isConnected());
    QCOMPARE(m_server->received().mid(m_server->received().size() - 2),
             QList<QByteArray>({"RSET", "QUIT"}));
    QCOMPARE(m_server->messagesLeft(), kMessages);
}

QTEST_MAIN(TestMailWindow)
#include "tst_mailwindow.moc"
