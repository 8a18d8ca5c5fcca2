// SPDX-License-Identifier: GPL-3.0-or-later
// The Modem and Phone dialogs: what they read at start, what they put in force on the line,
// and what they save.
#include "core/Services.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "telephony/Tune_Modem.h"
#include "telephony/Tune_Phone.h"
#include "telephony/engine/LineSettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// A line whose device selection and voice answer as a test sets them.
struct TestLine : LineService {
    QString offered = QStringLiteral("sip:anna@example.org");
    int port = 0;
    bool voiceAccepted = true;
    int chosen = 0;
    bool SetEnableVoice(bool on) override
    {
        EnableVoice = on && voiceAccepted;
        return EnableVoice == on;
    }
    bool ChooseLineDevice() override
    {
        ++chosen;
        SelectedDevice = offered;
        return true;
    }
    int LineComPortNumber() override { return port; }
};

// A settings file with these contents, a line, the two areas read from it and kept on the line,
// and the two dialogs on them, as at start.
struct BothDialogs {
    explicit BothDialogs(const QByteArray& settings, int port = 0)
        : ini([&] {
            if (!settings.isEmpty())
                folder.write(QStringLiteral("dvorlin.ini"), settings);
            line.port = port;
            return folder.paths().IniFile;
        }())
        , modemSettings(ini)
        , phoneSettings(ini, folder.paths().TelFolder)
        , modem(modemSettings, line)
        , phone(phoneSettings)
    {}
    TestDataFolder folder;
    TestLine line;
    QString ini;
    ModemSettings modemSettings;
    PhoneSettings phoneSettings;
    bool kept = (KeepLineInStep(line, modemSettings, phoneSettings), true);
    Tune_Modem modem;
    Tune_Phone phone;
};

const QByteArray kConfigured = "[MODEM]\nNAME=sip:home@pbx\n";

} // namespace

class TestLineSettings : public QObject {
    Q_OBJECT

private slots:
    void withNoSettingsTheLineIsInertAndTheDefaultsShow();
    void savedSettingsAreInForceAtStart();
    void selectModemShowsTheDeviceAndItsPort_data();
    void selectModemShowsTheDeviceAndItsPort();
    void cancelPutsTheVoiceClassBackOnTheLine();
    void aBoxWithoutANumberKeepsTheLinesSetting();
    void savingStopsAtABoxWithoutANumber();
    void threeAndTwoDigitsAreTaken();
    void aMessageLengthOfNoSecondsIsNeverTaken();
};

void TestLineSettings::withNoSettingsTheLineIsInertAndTheDefaultsShow()
{
    BothDialogs dialogs({});
    Tune_Modem& modem = dialogs.modem;
    const ModemSettings& modemSettings = dialogs.modemSettings;
    QVERIFY(!modemSettings.configured());
    QCOMPARE(modem.deviceBox()->text(), QString());
    QCOMPARE(modem.portBox()->currentIndex(), -1);
    QCOMPARE(modem.faxClass()->checkedId(), 0);
    QCOMPARE(modemSettings.faxClassNumber(), 1);
    QCOMPARE(modem.voiceClass()->checkedId(), 0); // "Yes": a SIP line has voice
    QCOMPARE(modemSettings.values().dialPrefix, QStringLiteral("ATDT"));
    QCOMPARE(dialogs.line.SelectedDevice, QString());

    Tune_Phone& phone = dialogs.phone;
    const PhoneValues& inForce = dialogs.phoneSettings.values();
    QCOMPARE(phone.maxLengthBox()->text(), QStringLiteral("30"));
    QCOMPARE(phone.ringsBox()->text(), QStringLiteral("2"));
    QVERIFY(phone.monitorBox()->isChecked());
    QCOMPARE(inForce.maxSeconds, 30);
    QCOMPARE(dialogs.line.AnswerOnRing, 2);
    QVERIFY(inForce.monitor);
    QCOMPARE(dialogs.phoneSettings.messagesFolder(), dialogs.folder.paths().TelFolder);
    // Without a device, edits change nothing on the line.
    phone.ringsBox()->setText(QString());
    QTest::keyClicks(phone.ringsBox(), QStringLiteral("5"));
    QCOMPARE(inForce.rings, 5);
    QCOMPARE(dialogs.line.AnswerOnRing, 2);
}

void TestLineSettings::savedSettingsAreInForceAtStart()
{
    TestDataFolder folder;
    folder.write(QStringLiteral("dvorlin.ini"),
                 "[MODEM]\nNAME=sip:home@pbx\nCOMPORT=COM3\nFAXCLASS=2\nVOICECLASS=0\n"
                 "sfDialPrefix=ATDP\n[PHONE]\nMAXRECORD=90\nANSWERRINGS=4\nMONITOR=0\n"
                 "DIRTELIN=/srv/messages\nNUMBER=+7 495 123\n");
    TestLine line;
    ModemSettings modemSettings(folder.paths().IniFile);
    PhoneSettings phoneSettings(folder.paths().IniFile, folder.paths().TelFolder);
    KeepLineInStep(line, modemSettings, phoneSettings);
    Tune_Modem modem(modemSettings, line);
    QVERIFY(modemSettings.configured());
    QCOMPARE(line.SelectedDevice, QStringLiteral("sip:home@pbx"));
    QVERIFY(line.EnableVoice);
    QCOMPARE(modem.portBox()->currentText(), QStringLiteral("COM3"));
    QCOMPARE(modemSettings.faxClassNumber(), 3);
    QCOMPARE(modemSettings.values().dialPrefix, QStringLiteral("ATDP"));
    QCOMPARE(phoneSettings.values().maxSeconds, 90);
    QCOMPARE(line.AnswerOnRing, 4);
    QVERIFY(!phoneSettings.values().monitor);
    // The folder is used with its separator; the file keeps what it holds.
    QCOMPARE(phoneSettings.messagesFolder(), QStringLiteral("/srv/messages/"));
    QCOMPARE(IniFile(folder.paths().IniFile)
                 .readString(QStringLiteral("PHONE"), QStringLiteral("DIRTELIN")),
             QStringLiteral("/srv/messages"));
    QCOMPARE(phoneSettings.lastNumber(), QStringLiteral("+7 495 123"));
}

void TestLineSettings::selectModemShowsTheDeviceAndItsPort_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("shown"); // the entry of the port list; empty for none
    QTest::newRow("no serial port") << 0 << "";
    QTest::newRow("COM2") << 2 << "COM2";
    QTest::newRow("above COM4") << 5 << "";
}

void TestLineSettings::selectModemShowsTheDeviceAndItsPort()
{
    QFETCH(int, port);
    QFETCH(QString, shown);
    BothDialogs dialogs({}, port);
    TestDataFolder& folder = dialogs.folder;
    TestLine& line = dialogs.line;
    Tune_Modem& modem = dialogs.modem;
    modem.voiceClass()->button(0)->click();
    modem.findChild<QPushButton*>(QStringLiteral("SelectComPortVoice"))->click();
    QCOMPARE(line.chosen, 1);
    QVERIFY(line.EnableVoice);
    QCOMPARE(modem.deviceBox()->text(), line.offered);
    QCOMPARE(modem.portBox()->currentText(), shown);
    // Nothing is written before Save; Save writes the port as shown.
    QVERIFY(!QFile::exists(folder.paths().IniFile));
    QVERIFY(modem.save());
    const IniFile ini(folder.paths().IniFile);
    QCOMPARE(ini.readString(QStringLiteral("MODEM"), QStringLiteral("NAME")), line.offered);
    QCOMPARE(
        ini.readString(QStringLiteral("MODEM"), QStringLiteral("COMPORT"), QStringLiteral("-")),
        shown);
    QCOMPARE(ini.readInteger(QStringLiteral("MODEM"), QStringLiteral("VOICECLASS"), -1), 0);
    QCOMPARE(ini.readString(QStringLiteral("MODEM"), QStringLiteral("sfDialPrefix")),
             QStringLiteral("ATDT"));
}

void TestLineSettings::cancelPutsTheVoiceClassBackOnTheLine()
{
    BothDialogs dialogs("[MODEM]\nNAME=sip:home@pbx\nVOICECLASS=0\n");
    TestLine& line = dialogs.line;
    Tune_Modem& modem = dialogs.modem;
    QVERIFY(line.EnableVoice);
    modem.show();
    modem.voiceClass()->button(1)->click();
    QVERIFY(!line.EnableVoice);
    modem.dialPrefixBox()->setText(QStringLiteral("ATD"));
    modem.findChild<QToolButton*>(QStringLiteral("ToolButton2"))->click();
    QVERIFY(!modem.isVisible());
    QCOMPARE(modem.voiceClass()->checkedId(), 0);
    QVERIFY(line.EnableVoice);
    QCOMPARE(dialogs.modemSettings.values().dialPrefix, QStringLiteral("ATDT"));

    // A line that refuses voice keeps it off, without a word.
    ScriptedPrompter prompter;
    line.voiceAccepted = false;
    modem.voiceClass()->button(1)->click();
    modem.voiceClass()->button(0)->click();
    QVERIFY(!line.EnableVoice);
    QVERIFY(prompter.asked().isEmpty());
}

void TestLineSettings::aBoxWithoutANumberKeepsTheLinesSetting()
{
    BothDialogs dialogs(kConfigured);
    Tune_Phone& phone = dialogs.phone;
    phone.show();
    // Retyped: applied at each key, the box empty in between said nothing.
    ScriptedPrompter prompter;
    phone.maxLengthBox()->setFocus();
    phone.maxLengthBox()->selectAll();
    QTest::keyClick(phone.maxLengthBox(), Qt::Key_Backspace);
    QCOMPARE(dialogs.phoneSettings.values().maxSeconds, 30);
    QTest::keyClicks(phone.maxLengthBox(), QStringLiteral("45"));
    QCOMPARE(phone.maxLengthBox()->text(), QStringLiteral("45"));
    QCOMPARE(dialogs.phoneSettings.values().maxSeconds, 45);
    QVERIFY(prompter.asked().isEmpty());
    // Left empty: said, and the line keeps 45.
    prompter.pressButton(PromptButton::Ok);
    phone.maxLengthBox()->selectAll();
    QTest::keyClick(phone.maxLengthBox(), Qt::Key_Backspace);
    QTest::keyClick(phone.maxLengthBox(), Qt::Key_Return);
    QCOMPARE(dialogs.phoneSettings.values().maxSeconds, 45);
    QCOMPARE(prompter.pending(), 0);
    QVERIFY(prompter.problems().isEmpty());
    // The check box goes to the line at once; cancel puts everything back.
    phone.monitorBox()->click();
    QVERIFY(!dialogs.phoneSettings.values().monitor);
    phone.findChild<QToolButton*>(QStringLiteral("ToolButton2"))->click();
    QCOMPARE(phone.maxLengthBox()->text(), QStringLiteral("30"));
    QCOMPARE(dialogs.phoneSettings.values().maxSeconds, 30);
    QVERIFY(dialogs.phoneSettings.values().monitor);
}

void TestLineSettings::savingStopsAtABoxWithoutANumber()
{
    BothDialogs dialogs({});
    Tune_Phone& phone = dialogs.phone;
    phone.show();
    phone.maxLengthBox()->setText(QStringLiteral("120"));
    phone.ringsBox()->setText(QString());
    ScriptedPrompter prompter;
    prompter.pressButton(PromptButton::Ok);
    QVERIFY(!phone.save());
    QVERIFY(phone.isVisible());
    QVERIFY(prompter.problems().isEmpty());
    const IniFile ini(dialogs.ini);
    QCOMPARE(ini.readInteger(QStringLiteral("PHONE"), QStringLiteral("MAXRECORD"), -1), 120);
    QCOMPARE(ini.readInteger(QStringLiteral("PHONE"), QStringLiteral("ANSWERRINGS"), -1), -1);
    QCOMPARE(
        ini.readString(QStringLiteral("PHONE"), QStringLiteral("MONITOR"), QStringLiteral("-")),
        QStringLiteral("-"));
    phone.ringsBox()->setText(QStringLiteral("3"));
    QVERIFY(phone.save());
    QCOMPARE(ini.readInteger(QStringLiteral("PHONE"), QStringLiteral("ANSWERRINGS"), -1), 3);
    QVERIFY(ini.readBool(QStringLiteral("PHONE"), QStringLiteral("MONITOR"), false));
}

void TestLineSettings::threeAndTwoDigitsAreTaken()
{
    BothDialogs dialogs(kConfigured);
    TestLine& line = dialogs.line;
    Tune_Phone& phone = dialogs.phone;
    phone.maxLengthBox()->clear();
    QTest::keyClicks(phone.maxLengthBox(), QStringLiteral("9999"));
    QCOMPARE(phone.maxLengthBox()->text(), QStringLiteral("999"));
    QCOMPARE(dialogs.phoneSettings.values().maxSeconds, 999);
    phone.ringsBox()->clear();
    QTest::keyClicks(phone.ringsBox(), QStringLiteral("99x9"));
    QCOMPARE(phone.ringsBox()->text(), QStringLiteral("99"));
    QCOMPARE(line.AnswerOnRing, 99);
}

void TestLineSettings::aMessageLengthOfNoSecondsIsNeverTaken()
{
    // Stored as 0, it would make every message empty: the default stands in, and says so.
    BothDialogs dialogs(kConfigured + "[PHONE]\nMAXRECORD=0\n");
    Tune_Phone& phone = dialogs.phone;
    QCOMPARE(phone.maxLengthBox()->text(), QStringLiteral("30"));
    QCOMPARE(dialogs.phoneSettings.values().maxSeconds, 30);
    QVERIFY2(dialogs.phoneSettings.startupWarning().contains(QStringLiteral("«0»")),
             qPrintable(dialogs.phoneSettings.startupWarning()));
    // Typed, it is not taken by the line, and neither Close nor Save lets the dialog go.
    phone.show();
    ScriptedPrompter prompter;
    phone.maxLengthBox()->setText(QStringLiteral("0"));
    QCOMPARE(dialogs.phoneSettings.values().maxSeconds, 30);
    prompter.pressButton(PromptButton::Ok);
    phone.findChild<QToolButton*>(QStringLiteral("ToolButton1"))->click();
    QVERIFY(phone.isVisible());
    QVERIFY(prompter.lastAsked().text.startsWith(QStringLiteral("«0» — не длина сообщения")));
    prompter.pressButton(PromptButton::Ok);
    QVERIFY(!phone.save());
    QVERIFY(phone.isVisible());
    QCOMPARE(
        IniFile(dialogs.ini).readInteger(QStringLiteral("PHONE"), QStringLiteral("MAXRECORD"), -1),
        0);
    phone.maxLengthBox()->setText(QStringLiteral("20"));
    phone.findChild<QToolButton*>(QStringLiteral("ToolButton1"))->click();
    QVERIFY(!phone.isVisible());
    QCOMPARE(dialogs.phoneSettings.values().maxSeconds, 20);
    QVERIFY(prompter.problems().isEmpty());
}

QTEST_MAIN(TestLineSettings)
#include "tst_linesettings.moc"
