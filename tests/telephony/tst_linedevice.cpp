// SPDX-License-Identifier: GPL-3.0-or-later
// The line devices: the Device Selection dialog keeping SIP accounts, the line opening on the
// device named, and how it stands with its registrar (SIPp playing the registrar).
#include "core/AppState.h"
#include "platform/ini/IniFile.h"
#include "support/DialogAnswers.h"
#include "support/ScriptedPrompter.h"
#include "support/SipPeers.h"
#include "support/TestDataFolder.h"
#include "telephony/DeviceSelection.h"
#include "telephony/SipLineService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Line {
    Line()
        : app(folder.paths(), folder.filePath(u"key/secret.key"_s))
        , line(app)
    {}
    TestDataFolder folder;
    AppState app;
    SipLineService line;
};

void Type(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->setText(text);
}

// A registrar answering each REGISTER in turn with the given status (with a Contact and
// `expires` seconds for 200).
QString Registrar(const QList<int>& answers, int expires)
{
    QString scenario =
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenario name=\"registrar\">\n"_s;
    for (const int status : answers) {
        scenario += u"<recv request=\"REGISTER\"/>\n<send><![CDATA[\n"_s;
        scenario += status == 200 ? u"SIP/2.0 200 OK\n"_s : u"SIP/2.0 %1 Forbidden\n"_s.arg(status);
        scenario += u"[last_Via:]\n[last_From:]\n[last_To:];tag=[pid]SIPpTag01[call_number]\n"
                    "[last_Call-ID:]\n[last_CSeq:]\n"_s;
        if (status == 200)
            scenario += u"[last_Contact:];expires=%1\n"_s.arg(expires);
        scenario += u"Content-Length: 0\n\n]]></send>\n"_s;
    }
    return scenario + u"</scenario>\n"_s;
}

} // namespace

class tst_linedevice : public QObject {
    Q_OBJECT

private slots:
    void accountsAreKeptAndTheChosenOneIsInUse();
    void twoAccountsOfOneNameAreRefused();
    void directIpOpensOnItsPort();
    void aDeviceThatIsNotThereIsSaid();
    void theRegistrarsAnswerIsShown_data();
    void theRegistrarsAnswerIsShown();
};

void tst_linedevice::accountsAreKeptAndTheChosenOneIsInUse()
{
    Line fixture;
    ScriptedPrompter prompter;
    const int port = FreeLocalPort();
    prompter.answerDialog(InDialog<DeviceSelection>([&](DeviceSelection& dialog) {
        QCOMPARE(dialog.windowTitle(), u"Device Selection"_s);
        QCOMPARE(dialog.deviceList()->count(), 1); // "Direct IP" only
        QVERIFY(!dialog.nameBox()->isEnabled());
        dialog.findChild<QPushButton*>(u"AddAccount"_s)->click();
        Type(dialog.nameBox(), u"Дом"_s);
        Type(dialog.registrarBox(), u"127.0.0.1:9"_s);
        Type(dialog.userBox(), u"201"_s);
        Type(dialog.displayNameBox(), u"Квартира"_s);
        Type(dialog.passwordBox(), u"тайна"_s);
        dialog.portBox()->setValue(port);
        QCOMPARE(dialog.deviceList()->item(0)->text(), u"Дом"_s);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }));
    QVERIFY(fixture.line.ChooseLineDevice());
    QVERIFY(prompter.problems().isEmpty());
    QCOMPARE(fixture.line.SelectedDevice, u"Дом"_s);

    const IniFile ini(fixture.folder.paths().IniFile);
    QCOMPARE(ini.readInteger(u"SIPLINE"_s, u"COUNT"_s, 0), 1);
    QCOMPARE(ini.readString(u"SIPLINE"_s, u"NAME1"_s), u"Дом"_s);
    QCOMPARE(ini.readString(u"SIPLINE"_s, u"REGISTRAR1"_s), u"127.0.0.1:9"_s);
    QCOMPARE(ini.readString(u"SIPLINE"_s, u"USER1"_s), u"201"_s);
    QCOMPARE(ini.readString(u"SIPLINE"_s, u"DISPLAY1"_s), u"Квартира"_s);
    QCOMPARE(ini.readInteger(u"SIPLINE"_s, u"PORT1"_s, 0), port);
    const QString stored = ini.readString(u"SIPLINE"_s, u"PASSWORD1"_s);
    QVERIFY(!stored.contains(u"тайна"_s));
    QString password;
    QVERIFY(fixture.app.secrets.unwrap(stored, &password));
    QCOMPARE(password, u"тайна"_s);

    // The line is open on the account and on its port, and says it is registering.
    QVERIFY(fixture.line.line().isOpen());
    QCOMPARE(fixture.line.line().sipPort(), port);
    QCOMPARE(fixture.line.LineState(), u"Дом: регистрация…"_s);
    QCOMPARE(fixture.line.LineComPortNumber(), 0);

    // The dialog shows the accounts again with the device in use marked.
    prompter.answerDialog(InDialog<DeviceSelection>([&](DeviceSelection& dialog) {
        QCOMPARE(dialog.deviceList()->currentItem()->text(), u"Дом"_s);
        QCOMPARE(dialog.passwordBox()->text(), u"тайна"_s);
        QCOMPARE(dialog.passwordBox()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.lineStateLabel()->text(), u"Линия: Дом: регистрация…"_s);
        dialog.reject();
    }));
    QVERIFY(!fixture.line.ChooseLineDevice());
    QCOMPARE(fixture.line.SelectedDevice, u"Дом"_s);
}

void tst_linedevice::twoAccountsOfOneNameAreRefused()
{
    Line fixture;
    ScriptedPrompter prompter;
    prompter.answerDialog(InDialog<DeviceSelection>([&](DeviceSelection& dialog) {
        for (int i = 0; i < 2; ++i) {
            dialog.addAccount();
            Type(dialog.nameBox(), u"Офис"_s);
        }
        prompter.pressButton(PromptButton::Ok);
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompter.lastAsked().text, u"Название «Офис» уже занято."_s);
        QCOMPARE(dialog.deviceList()->currentRow(), 1);
    }));
    QVERIFY(!fixture.line.ChooseLineDevice());
    QVERIFY(!fixture.folder.read(u"dvorlin.ini"_s).contains("Офис"));
}

void tst_linedevice::directIpOpensOnItsPort()
{
    Line fixture;
    const int port = FreeLocalPort();
    fixture.folder.write(u"dvorlin.ini"_s, "[SIPLINE]\nDIRECTPORT=" + QByteArray::number(port) +
                                               "\nMEDIAPORTS=" + TestMediaPorts().toLatin1() +
                                               "\n");
    QSignalSpy states(&fixture.line, &LineService::LineStateChanged);
    fixture.line.SetSelectedDevice(kDirectIpDevice);
    QCOMPARE(fixture.line.line().sipPort(), port);
    QCOMPARE(fixture.line.LineState(), u"Direct IP: прямые вызовы, порт %1"_s.arg(port));
    QCOMPARE(states.count(), 1);
    LineUser user;
    std::unique_ptr<LineLease> lease = fixture.line.take(user, LineHolder::Fax);
    QVERIFY(lease->answerNextCall());
    QVERIFY(fixture.line.line().armed());
}

void tst_linedevice::aDeviceThatIsNotThereIsSaid()
{
    Line fixture;
    fixture.line.SetSelectedDevice(u"COM2 Modem"_s);
    const QString said = u"COM2 Modem: устройства «COM2 Modem» нет среди учётных записей SIP"_s;
    QCOMPARE(fixture.line.LineState(), said);
    LineUser user;
    std::unique_ptr<LineLease> lease = fixture.line.take(user, LineHolder::Dialer);
    QString why;
    QVERIFY(!lease->answerNextCall(&why));
    QCOMPARE(why, said);
    why.clear();
    QVERIFY(!lease->dial(u"ATDT123"_s, &why));
    QVERIFY(!why.isEmpty());
}

void tst_linedevice::theRegistrarsAnswerIsShown_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("registered") << QList<int>{200} << QStringList{u"зарегистрирована"_s};
    QTest::newRow("refused")
        << QList<int>{403}
        << QStringList{u"регистрация не удалась: неверное имя пользователя или пароль"_s};
    QTest::newRow("lost later")
        << QList<int>{200, 403}
        << QStringList{u"зарегистрирована"_s,
                       u"регистрация не удалась: неверное имя пользователя или пароль"_s};
}

void tst_linedevice::theRegistrarsAnswerIsShown()
{
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, shown);
    SippPeer registrar;
    QVERIFY(registrar.start(Registrar(answers, 2), 0));
    Line fixture;
    SipAccount account;
    account.name = u"Дом"_s;
    account.registrar = u"127.0.0.1:%1"_s.arg(registrar.localPort());
    account.user = u"201"_s;
    account.localPort = FreeLocalPort();
    QString error;
    QVERIFY(
        SaveSipAccounts(fixture.folder.paths().IniFile, fixture.app.secrets, {account}, &error));
    QStringList states;
    connect(&fixture.line, &LineService::LineStateChanged, this,
            [&](const QString& state) { states << state; });
    fixture.line.SetSelectedDevice(u"Дом"_s);
    QStringList expected{u"Дом: регистрация…"_s};
    for (const QString& state : shown)
        expected << u"Дом: "_s + state;
    QTRY_COMPARE_WITH_TIMEOUT(states, expected, 15000);
}

QTEST_MAIN(tst_linedevice)
#include "tst_linedevice.moc"
