// SPDX-License-Identifier: GPL-3.0-or-later
// The "VoIP" page's controls and its settings without a call: the address box and "Connect IP",
// the video and preview switches, the terminal list, the device choice, and the addresses typed.
#include "ipcall/TTune_VoIP.h"
#include "ipcall/VoipCalls.h"
#include "ipcall/VoipPage.h"
#include "ipcall/engine/IpPhone.h"
#include "ipcall/engine/VoipSettings.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

class TestVoipSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectFollowsTheAddressBox();
    void videoOffUnticksAndDisablesPreview();
    void terminalsAreListedWithTheirFiveLines();
    void chosenDevicesShowInTheSettings();
    void typedAddresses_data();
    void typedAddresses();
    void callLogKeepsItsLastLines();

private:
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<VoipPage> m_page;
    std::unique_ptr<VoipSettings> m_inForce;
    std::unique_ptr<TTune_VoIP> m_settings;
    std::unique_ptr<VoipCalls> m_calls;
};

void TestVoipSettings::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_page = std::make_unique<VoipPage>();
    m_inForce = std::make_unique<VoipSettings>(m_work->filePath(u"dvorlin.ini"_s));
    m_settings = std::make_unique<TTune_VoIP>(*m_inForce);
    m_calls =
        std::make_unique<VoipCalls>(m_work->filePath(u"voip"_s), *m_page, *m_settings, *m_inForce);
    m_calls->start(0);
    QVERIFY2(m_calls->phone().isStarted(), qPrintable(m_calls->phone().error()));
}

void TestVoipSettings::cleanup()
{
    m_calls.reset();
    m_settings.reset();
    m_inForce.reset();
    m_page.reset();
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_work.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestVoipSettings::connectFollowsTheAddressBox()
{
    QVERIFY(!m_page->connectAction()->isEnabled());
    QVERIFY(!m_page->disconnectAction()->isEnabled());
    QVERIFY(m_page->answerAction()->isEnabled());
    QTest::keyClick(m_page->addressBox(), Qt::Key_1);
    QVERIFY(m_page->connectAction()->isEnabled());
    QTest::keyClick(m_page->addressBox(), Qt::Key_Backspace);
    QVERIFY(!m_page->connectAction()->isEnabled());

    // Waiting for a call locks the video switches until Hang up.
    m_page->addressBox()->setText(u"10.0.0.1"_s);
    m_page->answerAction()->trigger();
    QVERIFY(!m_page->connectAction()->isEnabled());
    QVERIFY(!m_settings->videoBox()->isEnabled());
    QVERIFY(!m_settings->previewBox()->isEnabled());
    m_page->disconnectAction()->trigger();
    QVERIFY(m_page->connectAction()->isEnabled());
    QVERIFY(m_settings->videoBox()->isEnabled());
    QVERIFY(m_settings->previewBox()->isEnabled());
    QCOMPARE(m_page->logLines(), QStringList({u"Ready..."_s, u"Disconnecting..."_s}));
}

void TestVoipSettings::videoOffUnticksAndDisablesPreview()
{
    QCheckBox* video = m_settings->videoBox();
    QCheckBox* preview = m_settings->previewBox();
    QVERIFY(video->isChecked());
    QVERIFY(preview->isChecked());
    video->click();
    QVERIFY(!video->isChecked());
    QVERIFY(!preview->isChecked());
    QVERIFY(!preview->isEnabled());
    QVERIFY(!m_calls->phone().videoEnabled());
    QVERIFY(!m_calls->phone().previewEnabled());
    video->click();
    QVERIFY(m_calls->phone().videoEnabled());
    QVERIFY(preview->isEnabled());
    QVERIFY(!preview->isChecked());
    preview->click();
    QVERIFY(m_calls->phone().previewEnabled());
    QVERIFY(video->isChecked());
}

void TestVoipSettings::terminalsAreListedWithTheirFiveLines()
{
    m_settings->listTerminalsButton()->click();
    QTreeWidget* tree = m_page->terminalTree();
    const QList<MediaTerminal> terminals = m_calls->phone().terminals();
    QCOMPARE(tree->topLevelItemCount(), terminals.size());
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QCOMPARE(tree->topLevelItem(i)->text(0), terminals.at(i).name);
        QCOMPARE(tree->topLevelItem(i)->childCount(), 5);
    }
    // The window the remote picture goes to is always there, last.
    QTreeWidgetItem* window = tree->topLevelItem(tree->topLevelItemCount() - 1);
    QStringList lines;
    for (int i = 0; i < window->childCount(); ++i)
        lines << window->child(i)->text(0);
    QCOMPARE(lines, QStringList({u"DeviceClass: VideoWindow"_s, u"MediaDirection: Render"_s,
                                 u"MediaType: Video"_s, u"TerminalType: Dynamic"_s,
                                 u"TerminalState: Not in use"_s}));
    // Listing again replaces the list.
    m_settings->listTerminalsButton()->click();
    QCOMPARE(tree->topLevelItemCount(), terminals.size());
}

void TestVoipSettings::chosenDevicesShowInTheSettings()
{
    const QStringList cameras = m_calls->phone().videoInputs();
    QVERIFY(!cameras.isEmpty()); // at least the engine's still picture
    QCOMPARE(m_settings->videoInLine(), m_calls->phone().videoInput());
    m_prompter->answerDialog([&](QDialog& dialog) {
        auto& devices = dynamic_cast<VoipDevicesDialog&>(dialog);
        devices.box(2)->setCurrentIndex(int(cameras.size()) - 1);
        return int(QDialog::Accepted);
    });
    m_settings->selectDevicesButton()->click();
    QCOMPARE(m_calls->phone().videoInput(), cameras.last());
    QCOMPARE(m_settings->videoInLine(), cameras.last());
    QCOMPARE(m_settings->audioInLine(), m_calls->phone().audioInput());
    QCOMPARE(m_settings->audioOutLine(), m_calls->phone().audioOutput());
}

void TestVoipSettings::typedAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::newRow("IP address") << u" 192.168.1.5 "_s << u"sip:192.168.1.5"_s;
    QTest::newRow("host and port") << u"pc.home:5070"_s << u"sip:pc.home:5070"_s;
    QTest::newRow("user at host") << u"anna@pc.home"_s << u"sip:anna@pc.home"_s;
    QTest::newRow("SIP address") << u"SIP:anna@pc.home"_s << u"SIP:anna@pc.home"_s;
    QTest::newRow("secure") << u"sips:anna@pc.home"_s << u"sips:anna@pc.home"_s;
    QTest::newRow("IPv6") << u"[::1]:5062"_s << u"sip:[::1]:5062"_s;
    QTest::newRow("blank") << u"   "_s << QString();
    QTest::newRow("spaces inside") << u"pc home"_s << QString();
    QTest::newRow("header injection") << u"a>\r\nX: y"_s << QString();
}

void TestVoipSettings::typedAddresses()
{
    QFETCH(QString, typed);
    QTEST(IpCallAddress(typed), "address");
}

void TestVoipSettings::callLogKeepsItsLastLines()
{
    for (int i = 0; i < VoipPage::kLogLines + 5; ++i)
        m_page->appendLog(QString::number(i));
    const QStringList lines = m_page->logLines();
    QCOMPARE(lines.size(), VoipPage::kLogLines);
    QCOMPARE(lines.last(), QString::number(VoipPage::kLogLines + 4));
}

QTEST_MAIN(TestVoipSettings)
#include "tst_voipsettings.moc"
