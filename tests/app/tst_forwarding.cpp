// SPDX-License-Identifier: GPL-3.0-or-later
// Messages left on the answering machine reach the owner's mailbox: chosen in the answering
// machine's settings from the window, mailed through a real postfix into a real dovecot with
// the recording compressed, and kept in the outbox while the server is down until it takes them.
#include "app/TMyDvorlin.h"
#include "mail/MailModule.h"
#include "mail/engine/MailMessage.h"
#include "mail/engine/Outbox.h"
#include "platform/audio/SoundCard.h"
#include "platform/dbf/TableLayer.h"
#include "platform/ini/IniFile.h"
#include "support/DialogAnswers.h"
#include "support/MailServers.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/PhonePage.h"
#include "telephony/TelephonyModule.h"
#include "telephony/Tune_Phone.h"
#include "telephony/engine/WaveFile.h"
#include "ui/PageStatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

class TestForwarding : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void messagesReachTheOwnerEvenAfterTheServerWasDown();

private:
    // A caller speaks for a while after the beep, then hangs up.
    void leaveAMessage(BaresipPeer& caller);
    // The length of the audio in an Ogg Opus file, decoded by GStreamer's own tools.
    double oggSeconds(const QByteArray& ogg);

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<DovecotServer> m_dovecot;
    std::unique_ptr<PostfixServer> m_postfix;
    std::unique_ptr<TMyDvorlin> m_window;
    QStringList m_statuses;
    int m_port = 0;
};

void TestForwarding::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_port = FreeLocalPort();
    SoundDevices devices;
    devices.sink = u"fakesink sync=false"_s;
    SoundDevices::install(devices);
    m_dovecot = std::make_unique<DovecotServer>();
    m_postfix = std::make_unique<PostfixServer>();
    QString error;
    QVERIFY2(m_dovecot->start({}, &error), qPrintable(error));
    QVERIFY2(m_postfix->start(*m_dovecot, {}, &error), qPrintable(error));
}

void TestForwarding::cleanup()
{
    m_window.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_postfix.reset();
    m_dovecot.reset();
    m_folder.reset();
    SoundDevices::install(SoundDevices());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestForwarding::leaveAMessage(BaresipPeer& caller)
{
    BaresipPeer::Options options;
    options.user = u"201"_s;
    options.source = m_folder->filePath(u"caller.wav"_s);
    std::vector<int16_t> said(8000);
    const std::vector<int16_t> voice = ToneSamples(440, 3000);
    said.insert(said.end(), voice.begin(), voice.end());
    said.resize(8000 * 60);
    QVERIFY(WriteTestWave(options.source, said));
    QVERIFY(caller.start(options));
    m_statuses.clear();
    QVERIFY(caller.command(u"dial"_s, u"sip:line@127.0.0.1:%1"_s.arg(m_port)));
    QTRY_VERIFY_WITH_TIMEOUT(m_statuses.contains(u"Recording Incoming Message"_s), 15000);
    QTest::qWait(2500);
    QVERIFY(caller.command(u"hangup"_s));
    QTRY_VERIFY_WITH_TIMEOUT(m_statuses.contains(u"Waiting for Call"_s), 10000);
}

double TestForwarding::oggSeconds(const QByteArray& ogg)
{
    const QString in = m_folder->filePath(u"heard.ogg"_s);
    const QString out = m_folder->filePath(u"heard.wav"_s);
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(ogg) != ogg.size())
        return -1;
    file.close();
    const int code = QProcess::execute(
        u"gst-launch-1.0"_s, {u"-q"_s, u"filesrc"_s, u"location="_s + in, u"!"_s, u"oggdemux"_s,
                              u"!"_s, u"opusdec"_s, u"!"_s, u"audioconvert"_s, u"!"_s, u"wavenc"_s,
                              u"!"_s, u"filesink"_s, u"location="_s + out});
    return code == 0 ? WaveSeconds(out) : -1;
}

void TestForwarding::messagesReachTheOwnerEvenAfterTheServerWasDown()
{
    TestClock clock(QDateTime::currentDateTime());
    // One mailbox, sending through the test's postfix, which has no TLS.
    const DataPaths paths = m_folder->paths();
    QVERIFY(PrepareTelephoneFolder(paths.IniFile, paths.WavFolder, u"Direct IP"_s, m_port));
    IniFile(paths.IniFile).writeString(u"MAIL"_s, u"OUT:owner@test"_s, u"NONE"_s);
    {
        dbf::DbfTable table;
        QString error;
        QVERIFY2(
            dbf::OpenTable(table, paths.MailCfgTable, QString(), &MailConfigTableLayout(), &error),
            qPrintable(error));
        QVERIFY(table.append() && table.setString(u"EMAIL"_s, u"owner@test"_s) &&
                table.setString(u"HOSTOUT"_s, u"127.0.0.1"_s) &&
                table.setString(u"PORTOUT"_s, QString::number(m_postfix->port())) && table.post());
        dbf::CloseTable(table);
    }
    m_window = std::make_unique<TMyDvorlin>(paths, m_folder->filePath(u"key/secret.key"_s));
    TelephonyModule& telephony = *m_window->module<TelephonyModule>();
    connect(telephony.machine(), &AnsweringMachine::statusChanged, this,
            [this](const QString& status) { m_statuses << status; });

    // The owner chooses forwarding in the answering machine's settings.
    m_prompter->answerDialog(InDialog<Tune_Phone>([](Tune_Phone& dialog) {
        QCOMPARE(dialog.forwardAccountBox()->currentText(), u"owner@test"_s);
        dialog.forwardAddressBox()->setText(u"owner@test"_s);
        dialog.forwardVoiceBox()->setChecked(true);
        QVERIFY(dialog.save());
    }));
    m_window->findChild<QToolButton*>(u"ToolButtonTunePhone"_s)->click();
    QCOMPARE(IniFile(paths.IniFile).readString(u"FORWARD"_s, u"ADDRESS"_s), u"owner@test"_s);

    m_window->findChild<PhonePage*>()->recordAction()->trigger();
    {
        BaresipPeer caller;
        leaveAMessage(caller);
    }
    QVERIFY2(m_dovecot->waitForMessages(1, 30000), qPrintable(m_postfix->log()));
    const QByteArray mail = m_dovecot->messages().first();
    const MailHeaders headers = ParseMailHeaders(mail);
    const QString when = clock.now().toString(u"dd.MM.yyyy HH:mm"_s);
    QVERIFY2(headers.subject.startsWith(u"Сообщение от 201, "_s + when + u", 0:0"_s),
             qPrintable(headers.subject));
    const QStringList saved = QDir(paths.TelFolder).entryList({u"Call*.wav"_s}, QDir::Files);
    QCOMPARE(saved.size(), 1);
    const double recorded = WaveSeconds(paths.TelFolder + saved.first());
    QByteArray ogg;
    for (const MailPart& part : ParseMailMessage(mail))
        if (part.attachment && part.fileName.endsWith(u".ogg"_s))
            ogg = part.content;
    QVERIFY(!ogg.isEmpty());
    // Small, and as long as the message.
    QVERIFY(ogg.size() < QFileInfo(paths.TelFolder + saved.first()).size() / 3);
    const double heard = oggSeconds(ogg);
    QVERIFY2(std::abs(heard - recorded) < 0.1,
             qPrintable(u"%1 s mailed, %2 s recorded"_s.arg(heard).arg(recorded)));

    // The server is down for the next message: it waits in the outbox, and goes once the
    // server is back and the next attempt has come.
    m_postfix->stop();
    {
        BaresipPeer caller;
        leaveAMessage(caller);
    }
    const QDir outbox(paths.MailFolder + u"outbox"_s);
    QTRY_COMPARE_WITH_TIMEOUT(outbox.entryList({u"*.ini"_s}, QDir::Files).size(), 1, 10000);
    MailModule& mailModule = *m_window->module<MailModule>();
    QTRY_VERIFY(mailModule.outbox().entries().value(0).attempts == 1);
    QString error;
    QVERIFY2(m_postfix->start(*m_dovecot, {}, &error), qPrintable(error));
    mailModule.sendOutbox(); // before its time: nothing is tried
    QCOMPARE(mailModule.outbox().entries().value(0).attempts, 1);
    clock.advanceSeconds(61);
    mailModule.sendOutbox();
    if (!m_dovecot->waitForMessages(2, 30000)) {
        // What the outbox made of the attempt, and what the server logged beyond its start.
        QStringList said;
        for (const QString& line : m_postfix->log().split(u'\n'))
            if (!line.contains(u"not owned by root"_s))
                said << line;
        const auto entries = mailModule.outbox().entries();
        QFAIL(qPrintable(u"outbox: %1 attempts, %2\n%3"_s.arg(entries.value(0).attempts)
                             .arg(entries.value(0).lastError, said.join(u'\n').right(3000))));
    }
    // The server may hand the mail on before the outbox has read its acceptance.
    QTRY_VERIFY_WITH_TIMEOUT(outbox.entryList(QDir::Files).isEmpty(), 10000);
    // The messages themselves stay where they are.
    QCOMPARE(QDir(paths.TelFolder).entryList({u"Call*.wav"_s}, QDir::Files).size(), 2);
}

QTEST_MAIN(TestForwarding)
#include "tst_forwarding.moc"
