// SPDX-License-Identifier: GPL-3.0-or-later
// Calls over IP from the "VoIP" page against baresip on 127.0.0.1: calling, hanging up, being
// called with the question answered yes or no, and a call the other side refuses.
#include "ipcall/TTune_VoIP.h"
#include "ipcall/VoipCalls.h"
#include "ipcall/VoipPage.h"
#include "ipcall/engine/VoipSettings.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "ui/SettingsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCallTimeoutMs = 15000;

} // namespace

class TestVoip : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void callConnectsAndHangUpEndsIt();
    void incomingCallAnsweredYesConnects();
    void incomingCallAnsweredNoLeavesThePageIdle();
    void callsAreRefusedUnlessWaitedFor();
    void refusedCallLogsTheFailure();
    void phoneThatCannotStartSaysSoOnCall();

private:
    QStringList log() const { return m_page->logLines(); }
    QString peerAddress() const { return u"peer@127.0.0.1:%1"_s.arg(m_peer->sipPort()); }
    bool logEndsWith(const QStringList& lines) const
    {
        return log().size() >= lines.size() && log().mid(log().size() - lines.size()) == lines;
    }

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<VoipPage> m_page;
    std::unique_ptr<VoipSettings> m_inForce;
    std::unique_ptr<TTune_VoIP> m_settings;
    std::unique_ptr<VoipCalls> m_calls;
    std::unique_ptr<BaresipPeer> m_peer;
};

void TestVoip::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<VoipPage>();
    m_inForce = std::make_unique<VoipSettings>(m_work->filePath(u"dvorlin.ini"_s));
    m_settings = std::make_unique<TTune_VoIP>(*m_inForce);
    m_calls =
        std::make_unique<VoipCalls>(m_work->filePath(u"voip"_s), *m_page, *m_settings, *m_inForce);
    m_calls->start(FreeLocalPort());
    QVERIFY2(m_calls->phone().isStarted(), qPrintable(m_calls->phone().error()));
    m_peer = std::make_unique<BaresipPeer>();
}

void TestVoip::cleanup()
{
    m_peer.reset();
    m_calls.reset();
    m_settings.reset();
    m_inForce.reset();
    m_page.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_work.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestVoip::callConnectsAndHangUpEndsIt()
{
    BaresipPeer::Options options;
    options.autoAnswer = true;
    QVERIFY(m_peer->start(options));
    QCOMPARE(log(), QStringList{u"Ready..."_s});
    QVERIFY(!m_page->connectAction()->isEnabled());
    m_page->addressBox()->setText(peerAddress());
    QVERIFY(m_page->connectAction()->isEnabled());

    m_page->connectAction()->trigger();
    QVERIFY(!m_page->connectAction()->isEnabled());
    QVERIFY(!m_settings->videoBox()->isEnabled());
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(u"Connected"_s), qPrintable(log().join(u" | ")),
                              kCallTimeoutMs);
    QVERIFY(m_peer->waitForEvent(u"CALL_ESTABLISHED"_s, 5000));
    QCOMPARE(log().mid(0, 2), QStringList({u"Ready..."_s, u"Connecting..."_s}));
    QVERIFY(!m_page->addressBox()->isEnabled());
    QVERIFY(!m_page->answerAction()->isEnabled());
    QVERIFY(m_page->disconnectAction()->isEnabled());

    m_page->disconnectAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(logEndsWith({u"Disconnecting..."_s, u"Disconnected"_s, u"Ready..."_s}),
                             kCallTimeoutMs);
    QVERIFY(m_peer->waitForEvent(u"CALL_CLOSED"_s, 5000));
    QVERIFY(m_page->addressBox()->isEnabled());
    QVERIFY(m_page->connectAction()->isEnabled());
    QVERIFY(m_page->answerAction()->isEnabled());
    QVERIFY(!m_page->disconnectAction()->isEnabled());
    QVERIFY(m_settings->videoBox()->isEnabled());
}

void TestVoip::incomingCallAnsweredYesConnects()
{
    QVERIFY(m_peer->start({}));
    m_page->answerAction()->trigger();
    QVERIFY(!m_page->answerAction()->isEnabled());
    QVERIFY(m_page->disconnectAction()->isEnabled());
    m_prompter->pressButton(PromptButton::Yes);
    QVERIFY(m_peer->command(u"dial"_s, u"sip:voip@127.0.0.1:%1"_s.arg(m_calls->phone().sipPort())));
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(u"Connected"_s), qPrintable(log().join(u" | ")),
                              kCallTimeoutMs);
    QVERIFY(m_peer->waitForEvent(u"CALL_ESTABLISHED"_s, 5000));
    const qsizetype from = log().indexOf(QRegularExpression(u"Incoming call from : .*"_s));
    QVERIFY2(from > 0, qPrintable(log().join(u" | ")));
    QVERIFY2(log().at(from).contains(u"127.0.0.1:%1"_s.arg(m_peer->sipPort())),
             qPrintable(log().at(from)));
    QCOMPARE(log().at(from + 1), u"Answering Call..."_s);
    QCOMPARE(m_prompter->lastAsked().text, VoipCalls::IncomingQuestion());
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Information);
    QCOMPARE(m_prompter->lastAsked().buttons, PromptButton::Yes | PromptButton::No);

    // The other side hangs up.
    QVERIFY(m_peer->command(u"hangup"_s));
    QTRY_VERIFY_WITH_TIMEOUT(logEndsWith({u"Disconnected"_s, u"Ready..."_s}), kCallTimeoutMs);
    QVERIFY(m_page->answerAction()->isEnabled());
    QVERIFY(!m_page->disconnectAction()->isEnabled());
}

void TestVoip::incomingCallAnsweredNoLeavesThePageIdle()
{
    QVERIFY(m_peer->start({}));
    m_page->addressBox()->setText(u"somewhere"_s);
    m_page->answerAction()->trigger();
    m_prompter->pressButton(PromptButton::No);
    QVERIFY(m_peer->command(u"dial"_s, u"sip:voip@127.0.0.1:%1"_s.arg(m_calls->phone().sipPort())));
    QVERIFY(m_peer->waitForEvent(u"CALL_CLOSED"_s, kCallTimeoutMs));
    QTRY_VERIFY(log().last() == u"Ready..."_s && log().size() >= 3);
    QVERIFY(log().at(log().size() - 2).startsWith(u"Incoming call from : "_s));
    QVERIFY(!log().contains(u"Disconnected"_s));
    QVERIFY(m_page->answerAction()->isEnabled());
    QVERIFY(m_page->connectAction()->isEnabled());
    QVERIFY(!m_page->disconnectAction()->isEnabled());
}

void TestVoip::callsAreRefusedUnlessWaitedFor()
{
    QVERIFY(m_peer->start({}));
    QVERIFY(m_peer->command(u"dial"_s, u"sip:voip@127.0.0.1:%1"_s.arg(m_calls->phone().sipPort())));
    QVERIFY(m_peer->waitForEvent(u"CALL_CLOSED"_s, kCallTimeoutMs));
    QTest::qWait(200);
    QCOMPARE(log(), QStringList{u"Ready..."_s});
    QVERIFY(m_prompter->asked().isEmpty());
}

void TestVoip::refusedCallLogsTheFailure()
{
    QVERIFY(m_peer->start({}));
    m_page->addressBox()->setText(peerAddress());
    m_page->connectAction()->trigger();
    QVERIFY(m_peer->waitForEvent(u"CALL_INCOMING"_s, kCallTimeoutMs));
    QVERIFY(m_peer->command(u"hangup"_s));
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(u"Fail : 486"_s), qPrintable(log().join(u" | ")),
                              kCallTimeoutMs);
    // What the code means follows it, in words.
    QCOMPARE(log().value(log().indexOf(u"Fail : 486"_s) + 1), u"Причина: абонент занят"_s);
    QVERIFY(!log().contains(u"Connected"_s));
}

void TestVoip::phoneThatCannotStartSaysSoOnCall()
{
    // A second phone on the same port cannot have it.
    VoipPage page;
    const QString ini = m_work->filePath(u"dvorlin.ini"_s);
    VoipSettings inForce(ini);
    TTune_VoIP settings(inForce);
    VoipCalls second(m_work->filePath(u"second"_s), page, settings, inForce);
    second.start(m_calls->phone().sipPort());
    QVERIFY(!second.phone().isStarted());
    // The log says it at once, with where the port is changed.
    const QString taken = page.logLines().value(0);
    QVERIFY2(taken.contains(QString::number(m_calls->phone().sipPort())) &&
                 taken.contains(u"«Настройка VoIP»"_s) && taken.contains(u"«Порт SIP:»"_s),
             qPrintable(taken));
    page.addressBox()->setText(u"127.0.0.1"_s);
    m_prompter->pressButton(PromptButton::Ok);
    page.connectAction()->trigger();
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Error);
    QCOMPARE(m_prompter->lastAsked().text, taken);
    QCOMPARE(page.logLines(),
             QStringList({taken, u"Ready..."_s, u"Connecting..."_s, u"Ready..."_s}));
    QVERIFY(page.connectAction()->isEnabled());

    // Another port in the settings starts the phone there, and saved is kept for the next run.
    const int free = FreeLocalPort();
    m_prompter->answerDialog([free](QDialog& dialog) {
        auto* box = dialog.findChild<QSpinBox*>(u"SipPortBox"_s);
        box->setValue(free);
        dynamic_cast<SettingsDialog&>(dialog).saveButton()->click();
        return dialog.result();
    });
    page.settingsButton()->click();
    QVERIFY(second.phone().isStarted());
    QCOMPARE(second.phone().sipPort(), free);
    QCOMPARE(page.logLines().last(), u"Телефон IP принимает звонки на порту SIP %1."_s.arg(free));
    QCOMPARE(IniFile(ini).readInteger(u"VOIP"_s, u"SipPort"_s, 0), free);
}

QTEST_MAIN(TestVoip)
#include "tst_voip.moc"
