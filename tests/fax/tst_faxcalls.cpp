// SPDX-License-Identifier: GPL-3.0-or-later
// Faxes over the telephone line from the program itself, against a fax machine on a second SIP
// line on 127.0.0.1: a fax sent from the fax page arrives row for row, a fax sent to us is kept
// under the name style, and a fax taken through the answering machine's menu lands in
// "Входящие" with the machine back in menu mode.
#include "app/TMyDvorlin.h"
#include "fax/FaxMachine.h"
#include "fax/FaxModule.h"
#include "fax/FaxPage.h"
#include "homecontrol/PadPage.h"
#include "platform/ini/IniFile.h"
#include "support/FaxPages.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "support/TestDataFolder.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/PhonePage.h"
#include "telephony/SipLineService.h"
#include "telephony/TelephonyModule.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fax machine at the other end, as a process.
class FaxPeer {
public:
    // The list is taken by value, so adding the media ports to the first argument, the peer's own
    // port, does not touch the caller's list. Returns true only once the peer has printed READY,
    // so a test does not call it too early.
    bool start(QStringList arguments)
    {
        // The peer's call sound keeps to ports of its own, apart from the program's line.
        arguments[0] += u':' + TestPeerMediaPorts();
        // Errors go into the same buffer as the results, so output() shows both when a check
        // fails.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(FAXPEER), arguments);
        return m_process.waitForStarted(5000) && waitFor("READY", 10000);
    }
    // "ok 2 OK" and the like; empty when it gave no result in time.
    QString result(int timeoutMs)
    {
        if (!waitFor("RESULT ", timeoutMs))
            return QString();
        const qsizetype at = m_output.indexOf("RESULT ");
        // Cuts out what stands between the seven characters of "RESULT " and the end of the line.
        // For "RESULT ok 2 OK" at 0 the line ends at 14, and 14 - 0 - 7 leaves the seven
        // characters "ok 2 OK".
        return QString::fromUtf8(m_output.mid(at + 7, m_output.indexOf('\n', at) - at - 7));
    }
    QString output() const { return QString::fromUtf8(m_output); }
    // Ends the peer even when a check has left the test early, so that no process keeps its ports.
    // The wait lets it be gone before QProcess is destroyed.
    ~FaxPeer()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    // Handles events while it waits, because the program's end of the call runs on this same
    // thread and would stand still otherwise. The output is only added to, so a text printed
    // before the call is found at once.
    bool waitFor(const char* text, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_output.contains(text) && waited.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process.waitForReadyRead(20);
            m_output += m_process.readAll();
            // The peer may write and end between the read above and this check, so the rest is
            // read once more.
            if (m_process.state() == QProcess::NotRunning)
                m_output += m_process.readAll();
        }
        return m_output.contains(text) && m_output.contains('\n');
    }

    QProcess m_process;
    QByteArray m_output;
};

// Rows of a received page below the sender's header line are the page as sent.
int DifferingRows(const FaxImage& got, const FaxImage& sent)
{
    // A page with fewer rows than were sent counts as wrong in every row, which also keeps the
    // index below within range.
    if (got.rows.size() < sent.rows.size())
        return int(sent.rows.size());
    // The extra rows are taken to be on top. With 200 rows sent and 223 received the skip is 23.
    const qsizetype skip = got.rows.size() - sent.rows.size();
    int differing = 0;
    // The first 40 rows sent are not compared. In the same example rows 40 to 199 are held against
    // received rows 63 to 222.
    for (qsizetype r = 40; r < sent.rows.size(); ++r)
        differing += got.rows[r + skip] != sent.rows[r] ? 1 : 0;
    return differing;
}

} // namespace

class TestFaxCalls : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TMyDvorlin> m_window;
    // Outlives every window it is offered to, and is withdrawn from each before that window goes.
    RecordingNotifications m_notifications;
    int m_port = 0;

    FaxModule& fax() { return *m_window->module<FaxModule>(); }
    FaxPage& faxPage() { return *m_window->findChild<FaxPage*>(); }

    // Starts the program on the folder of this test. A test writes the ini keys it needs before
    // calling this, so that the window finds them when it is built.
    void startWindow(const QString& device)
    {
        QVERIFY(PrepareTelephoneFolder(m_folder->paths().IniFile, m_folder->paths().WavFolder,
                                       device, m_port));
        m_window = std::make_unique<TMyDvorlin>(m_folder->paths(),
                                                m_folder->filePath(u"key/secret.key"_s));
        QVERIFY(fax().machine());
        // Drops the notices of the test before, since this member is not made anew for each test.
        m_notifications = RecordingNotifications();
        m_window->services().offer<NotificationService>(m_notifications);
    }

private slots:
    void init()
    {
        // Folder and prompter come before any window and outlive it; the window itself is left to
        // startWindow, because some tests write settings first.
        m_folder = std::make_unique<TestDataFolder>();
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_port = FreeLocalPort();
    }
    void cleanup()
    {
        // There is no window when a test failed before startWindow.
        if (m_window)
            m_window->services().withdraw<NotificationService>(m_notifications);
        // The window goes first, while its folder and the prompter are still there. The problems
        // are read after that, so those from closing the window count too.
        m_window.reset();
        const QStringList problems = m_prompter->problems();
        m_prompter.reset();
        m_folder.reset();
        // Checked last, because a failed QVERIFY returns at once and would leave the resets above
        // undone.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void aFaxSentFromThePageArrivesRowForRow()
    {
        const int peerPort = FreeLocalPort();
        const QString arrived = m_folder->filePath(u"arrived.tif"_s);
        FaxPeer peer;
        // The peer is up before the program starts, since the line set up below names it as its
        // registrar.
        QVERIFY(peer.start({QString::number(peerPort), u"receive"_s, arrived}));
        IniFile ini(m_folder->paths().IniFile);
        ini.writeInteger(u"SIPLINE"_s, u"COUNT"_s, 1);
        // The name of the line is the device that startWindow is given below; the two must agree.
        ini.writeString(u"SIPLINE"_s, u"NAME1"_s, u"Peer"_s);
        ini.writeString(u"SIPLINE"_s, u"REGISTRAR1"_s, u"127.0.0.1:%1"_s.arg(peerPort));
        ini.writeInteger(u"SIPLINE"_s, u"PORT1"_s, FreeLocalPort());
        startWindow(u"Peer"_s);

        const QList<FaxImage> pages = PatternPages(2);
        const QString sent = m_folder->paths().FaxOutFolder + u"letter.tif"_s;
        QVERIFY(WriteFaxTiff(sent, pages));
        faxPage().showFaxFile(sent);
        faxPage().numberBox()->setText(u"5551234"_s);
        // Watching begins before the send, so that the end of the transfer cannot be missed.
        QSignalSpy ended(fax().machine(), &FaxMachine::transferEnded);
        faxPage().sendAction()->trigger();
        // The line is taken before the action returns, with no event handled in between. This is
        // what makes the second send below fall into the transfer.
        QVERIFY(m_window->module<TelephonyModule>()->State().LineInUse);
        // A second send during the transfer only beeps.
        faxPage().sendAction()->trigger();

        QVERIFY2(ended.wait(90000), qPrintable(peer.output()));
        // The second argument of the signal is the result; the third, used by the receiving test,
        // is the file that was kept.
        const FaxResult result = ended.at(0).at(1).value<FaxResult>();
        QVERIFY2(result.ok, qPrintable(result.text + u"\n"_s + peer.output()));
        QCOMPARE(result.pages, 2);
        QCOMPARE(result.remoteId, u"PEER"_s);
        // The peer's own word on the two pages, beside the program's result above.
        QVERIFY2(peer.result(10000).startsWith(u"ok 2"_s), qPrintable(peer.output()));
        const QList<FaxImage> got = ReadFaxTiff(arrived);
        QCOMPARE(got.size(), 2);
        for (int p = 0; p < 2; ++p)
            QCOMPARE(DifferingRows(got[p], pages[p]), 0);
        // The line may be given back a little after the transfer has ended, so this is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->module<TelephonyModule>()->State().LineInUse, 5000);
        QVERIFY(QFile(m_folder->paths().FaxFolder + u"history.log"_s).size() > 0);
    }

    // With the answering machine on, a fax goes out from the fax page; whether it went through or
    // not, the next caller is answered and leaves a message.
    void aCallAfterASentFaxIsAnswered()
    {
        startWindow(u"Direct IP"_s);
        AnsweringMachine* machine = m_window->module<TelephonyModule>()->machine();
        QStringList statuses;
        connect(machine, &AnsweringMachine::statusChanged, this,
                [&](const QString& status) { statuses << status; });
        // Turns the answering machine on before the fax is sent, so that the fax has to borrow a
        // line that is waiting for calls.
        m_window->findChild<PhonePage*>()->recordAction()->trigger();

        const int peerPort = FreeLocalPort();
        FaxPeer peer;
        QVERIFY(peer.start(
            {QString::number(peerPort), u"receive"_s, m_folder->filePath(u"arrived.tif"_s)}));
        const QString sent = m_folder->paths().FaxOutFolder + u"note.tif"_s;
        QVERIFY(WriteFaxTiff(sent, PatternPages(1, 200)));
        faxPage().showFaxFile(sent);
        // With no line set up for the peer, the number box takes its whole SIP address, port
        // included, in place of digits.
        faxPage().numberBox()->setText(u"sip:fax@127.0.0.1:%1"_s.arg(peerPort));
        QSignalSpy ended(fax().machine(), &FaxMachine::transferEnded);
        faxPage().sendAction()->trigger();
        QVERIFY2(ended.wait(90000), qPrintable(peer.output()));
        // The line comes back after a fax however it went: a transfer that the modems break off
        // now and then over the network is not what is tested here.
        const FaxResult sentResult = ended.at(0).at(1).value<FaxResult>();
        if (!sentResult.ok)
            qInfo("the fax did not go through: %s", qPrintable(sentResult.text));
        // The caller may dial only once the line waits for calls again.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->module<TelephonyModule>()->line().line().armed(), 5000);

        // Forgets the statuses up to here, so that the wait below can only be met by the new call.
        statuses.clear();
        BaresipPeer::Options options;
        options.user = u"201"_s;
        options.source = m_folder->filePath(u"speech.wav"_s);
        QVERIFY(WriteTestWave(options.source, ToneSamples(440, 30000)));
        BaresipPeer caller;
        QVERIFY(caller.start(options));
        // m_port is the program's own port, the one startWindow put into its settings.
        QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(m_port)));
        QVERIFY2(caller.waitForEvent(u"CALL_ESTABLISHED"_s, 15000), qPrintable(caller.log()));
        // The caller hangs up only after the recording has begun, otherwise there would be no
        // message to keep.
        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(u"Recording Incoming Message"_s), 10000);
        QVERIFY(caller.command(u"hangup"_s));
        // The file is looked for until it appears, since it need not be there the moment the
        // caller hangs up. Exactly one is expected, as the folder is new.
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(m_folder->paths().TelFolder).entryList({u"Call*.wav"_s}, QDir::Files).size(), 1,
            10000);
    }

    void aFaxSentToUsIsKeptUnderTheNameStyle()
    {
        // Has to be in the ini file before the window starts. Style 1 names a fax by month, day
        // and a number, as checked below.
        IniFile(m_folder->paths().IniFile).writeInteger(u"FAX"_s, u"rfNameStyle"_s, 1);
        // Faxes are mailed to the owner.
        IniFile(m_folder->paths().IniFile).writeString(u"FORWARD"_s, u"ADDRESS"_s, u"me@test"_s);
        IniFile(m_folder->paths().IniFile).writeBool(u"FORWARD"_s, u"FAX"_s, true);
        startWindow(u"Direct IP"_s);
        RecordingOutbox outbox;
        m_window->services().offer<MailOutboxService>(outbox);
        QSignalSpy ended(fax().machine(), &FaxMachine::transferEnded);
        // The program is set to receive before the peer is started, because the peer calls by
        // itself.
        faxPage().receiveAction()->trigger();

        const QString sent = m_folder->filePath(u"from peer.tif"_s);
        const QList<FaxImage> pages = PatternPages(2, 200);
        QVERIFY(WriteFaxTiff(sent, pages));
        FaxPeer peer;
        QVERIFY(peer.start({QString::number(FreeLocalPort()), u"send"_s, sent,
                            u"sip:fax@127.0.0.1:%1"_s.arg(m_port)}));
        QVERIFY2(ended.wait(90000), qPrintable(peer.output()));
        const QString file = ended.at(0).at(2).toString();
        const FaxResult received = ended.at(0).at(1).value<FaxResult>();
        // The file name comes first: when it is empty, the message tells what the transfer said
        // and how many pages came.
        QVERIFY2(!file.isEmpty(),
                 qPrintable(u"nothing was kept (%1, %2 pages): %3"_s.arg(
                     received.text, QString::number(received.pages), peer.output())));
        // On 5 March this is 03050001.tif: the month and day, then the first number in a new
        // folder.
        const QString expected = m_folder->paths().FaxInFolder +
                                 QDate::currentDate().toString(u"MMdd"_s) + u"0001.tif"_s;
        QCOMPARE(QDir::cleanPath(file), QDir::cleanPath(expected));
        const QList<FaxImage> got = ReadFaxTiff(file);
        QCOMPARE(got.size(), 2);
        for (int p = 0; p < 2; ++p)
            QCOMPARE(DifferingRows(got[p], pages[p]), 0);
        QCOMPARE(m_notifications.notices, QStringList{u"Принят факс: От: PEER, страниц: 2"_s});

        // The mail to the owner: the fax as it came, and a PDF of its two pages (made on a
        // worker, so the mail follows a moment later).
        QTRY_COMPARE(outbox.kept.size(), 1);
        // The outbox is a local and would be gone before cleanup closes the window, so it is taken
        // back here.
        m_window->services().withdraw<MailOutboxService>(outbox);
        QCOMPARE(outbox.kept.size(), 1);
        const MailToSend& mail = outbox.kept.first().mail;
        QCOMPARE(mail.to, u"me@test"_s);
        QCOMPARE(mail.account, u"owner@test"_s);
        QVERIFY2(mail.subject.startsWith(u"Факс от PEER, "_s) &&
                     mail.subject.endsWith(u", страниц: 2"_s),
                 qPrintable(mail.subject));
        QCOMPARE(mail.attachments.size(), 2);
        QCOMPARE(QFileInfo(mail.attachments.at(0)).fileName(), QFileInfo(file).fileName());
        // Compares bytes with bytes: the first attachment must be the fax file itself, not a copy
        // coded anew.
        QCOMPARE(outbox.kept.first().attachments.at(0),
                 m_folder->read(QDir(m_folder->path()).relativeFilePath(file)));
        // The bytes the outbox kept are used, because the PDF file is deleted after the mail is
        // handed over. They are written out again for pdfinfo to read.
        const QByteArray pdf = outbox.kept.first().attachments.at(1);
        QVERIFY(pdf.startsWith("%PDF"));
        const QString pdfFile = m_folder->write(u"mailed.pdf"_s, pdf);
        QProcess info;
        info.start(u"pdfinfo"_s, {pdfFile});
        QVERIFY(info.waitForFinished(10000));
        // The error output is added so that a failed check shows why pdfinfo refused the file.
        const QByteArray described = info.readAllStandardOutput() + info.readAllStandardError();
        // The line breaks on both sides make the whole line match, so 20 pages do not pass for 2.
        QVERIFY2(QString::fromUtf8(described).contains(QRegularExpression(u"\\nPages:\\s+2\\n"_s)),
                 described.constData());
        // The temporary PDF is gone; the fax stays in incoming.
        QVERIFY(!QFile::exists(mail.attachments.at(1)));
        QVERIFY(QFile::exists(file));
    }

    void aFaxThroughTheMenuLandsInIncoming()
    {
        startWindow(u"Direct IP"_s);
        // Puts the machine into menu mode, to which it has to return after the fax.
        m_window->findChild<PadPage*>()->phoneMenuAction()->trigger();
        AnsweringMachine* machine = m_window->module<TelephonyModule>()->machine();
        QStringList statuses;
        connect(machine, &AnsweringMachine::statusChanged, this,
                [&](const QString& status) { statuses << status; });

        const QString sent = m_folder->filePath(u"menu.tif"_s);
        QVERIFY(WriteFaxTiff(sent, PatternPages(1, 200)));
        const QString key = m_folder->filePath(u"key2.wav"_s);
        // The tone of key 2, which the peer is given to play so that the menu goes over to the
        // fax.
        QVERIFY(WriteTestWave(key, KeySamples('2', 200)));
        QSignalSpy ended(fax().machine(), &FaxMachine::transferEnded);
        FaxPeer peer;
        QVERIFY(peer.start({QString::number(FreeLocalPort()), u"menu"_s, sent,
                            u"sip:fax@127.0.0.1:%1"_s.arg(m_port), key}));
        QVERIFY2(ended.wait(90000), qPrintable(peer.output()));
        QVERIFY(ended.at(0).at(1).value<FaxResult>().ok);
        // The last status is compared, not any of them, since what counts is the mode the machine
        // settles in. It may follow the end of the transfer by a moment.
        QTRY_COMPARE_WITH_TIMEOUT(statuses.last(), u"Menu Auto Answer"_s, 5000);
        // Nothing of this call's choice may be left over for the next caller.
        QVERIFY(!machine->state().FaxMode);
        QCOMPARE(machine->state().menuChoice, MenuChoice::None);
        const QStringList incoming =
            QDir(m_folder->paths().FaxInFolder).entryList({u"*.tif"_s}, QDir::Files);
        // Without a name style in the settings the first fax is called fax0001.tif, with no date
        // in it.
        QCOMPARE(incoming, QStringList{u"fax0001.tif"_s});
    }
};

QTEST_MAIN(TestFaxCalls)
#include "tst_faxcalls.moc"
