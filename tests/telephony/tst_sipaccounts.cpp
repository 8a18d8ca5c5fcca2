// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/SecretStore.h"
#include "support/TestDataFolder.h"
#include "telephony/engine/SipAccounts.h"

#include "platform/ini/IniFile.h"

#include <QTest>

// Checks that SIP accounts survive the trip through the settings file, and that the sound port
// range is taken from that file when it is usable. The tests save the same two accounts through a
// SecretStore into an ini, load them back and compare, once with the key that saved them and once
// with another. The port test writes its range into the ini after the accounts are saved, then
// loads. Each run makes its own folder and key store, so nothing carries over between tests and
// they don't depend on their order.
class TestSipAccounts : public QObject {
    Q_OBJECT

private slots:
    void accountsComeBackAsSavedAndPasswordsNeverInTheClear();
    void aPasswordUnderAnotherKeyIsSaidAndTheAccountsStay();
    void theSoundPortsAreTheSettingsWhenTheyAreARange_data();
    void theSoundPortsAreTheSettingsWhenTheyAreARange();
};

namespace {

// The two differ on purpose: the first has a password and a port in its address, the second leaves
// two texts empty, the password among them. The tests pick accounts by position, so the order
// matters.
const QList<SipAccount> kAccounts = {
    {QStringLiteral("Домашняя АТС"), QStringLiteral("pbx.home:5070"), QStringLiteral("201"),
     QStringLiteral("Анна"), QStringLiteral("тайна-201"), 5062},
    {QStringLiteral("Провайдер"), QStringLiteral("sip.example.org"), QStringLiteral("74951234567"),
     QString(), QString(), 5060},
};

} // namespace

void TestSipAccounts::accountsComeBackAsSavedAndPasswordsNeverInTheClear()
{
    TestDataFolder folder;
    const QString ini = folder.filePath(QStringLiteral("dvorlin.ini"));
    SecretStore secrets(folder.filePath(QStringLiteral("secret.key")));
    QList<SipAccount> loaded;
    QString error;
    // None kept yet.
    QVERIFY(LoadSipAccounts(ini, secrets, &loaded, &error));
    // An ini without accounts is a success with an empty list, not an error.
    QVERIFY(loaded.isEmpty());

    QVERIFY2(SaveSipAccounts(ini, secrets, kAccounts, &error), qPrintable(error));
    // The needle is the start of the one password that isn't empty, so finding it would mean the
    // password was stored as typed.
    QVERIFY(!folder.read(QStringLiteral("dvorlin.ini")).contains("тайна"));
    QVERIFY2(LoadSipAccounts(ini, secrets, &loaded, &error), qPrintable(error));
    QCOMPARE(loaded, kAccounts);

    // Fewer accounts saved: only they are listed.
    QVERIFY(SaveSipAccounts(ini, secrets, {kAccounts.at(1)}, &error));
    // The list still holds two accounts from the load before, so this also shows that loading
    // replaces its contents instead of adding to them.
    QVERIFY(LoadSipAccounts(ini, secrets, &loaded, &error));
    QCOMPARE(loaded, QList<SipAccount>{kAccounts.at(1)});
}

void TestSipAccounts::aPasswordUnderAnotherKeyIsSaidAndTheAccountsStay()
{
    TestDataFolder folder;
    const QString ini = folder.filePath(QStringLiteral("dvorlin.ini"));
    SecretStore mine(folder.filePath(QStringLiteral("mine.key")));
    QString error;
    QVERIFY(SaveSipAccounts(ini, mine, kAccounts, &error));
    // Another user's key (a copied settings file).
    SecretStore theirs(folder.filePath(QStringLiteral("theirs.key")));
    QList<SipAccount> loaded;
    // False here doesn't mean an empty list: the accounts are filled in all the same, and the
    // error names the one whose password could not be read.
    QVERIFY(!LoadSipAccounts(ini, theirs, &loaded, &error));
    QVERIFY2(error.contains(QStringLiteral("Домашняя АТС")), qPrintable(error));
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded.at(0).password, QString());
    QCOMPARE(loaded.at(0).user, QStringLiteral("201"));
    QCOMPARE(loaded.at(1), kAccounts.at(1)); // an empty password stays empty
}

QTEST_GUILESS_MAIN(TestSipAccounts)
#include "tst_sipaccounts.moc"

void TestSipAccounts::theSoundPortsAreTheSettingsWhenTheyAreARange_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Rows with an unusable setting expect these constants, so a change of the defaults needs no
    // change here.
    const int first = SipAccount::kMediaPortFirst;
    const int last = SipAccount::kMediaPortLast;
    QTest::newRow("a range") << QStringLiteral("30000-30100") << 30000 << 30100;
    QTest::newRow("blanks around") << QStringLiteral(" 40000 - 40001 ") << 40000 << 40001;
    // A null string tells the test to write no setting at all.
    QTest::newRow("none") << QString() << first << last;
    QTest::newRow("one port") << QStringLiteral("30000") << first << last;
    // The last port must be above the first, so two ports, as in 40000-40001 above, is the
    // smallest range accepted here.
    QTest::newRow("one port twice") << QStringLiteral("30000-30000") << first << last;
    QTest::newRow("backwards") << QStringLiteral("30100-30000") << first << last;
    QTest::newRow("ports of the system") << QStringLiteral("80-1000") << first << last;
    // 65000 is a valid port but 70000 is beyond 65535, and the whole setting is dropped rather
    // than cut to fit.
    QTest::newRow("past the last port") << QStringLiteral("65000-70000") << first << last;
    QTest::newRow("not numbers") << QStringLiteral("a-b") << first << last;
}

void TestSipAccounts::theSoundPortsAreTheSettingsWhenTheyAreARange()
{
    QFETCH(QString, setting);
    QFETCH(int, first);
    QFETCH(int, last);
    TestDataFolder folder;
    const QString ini = folder.filePath(QStringLiteral("dvorlin.ini"));
    SecretStore secrets(folder.filePath(QStringLiteral("key/secret.key")));
    QString error;
    QVERIFY(SaveSipAccounts(ini, secrets, kAccounts, &error));
    // Written after the save, so the save cannot touch the value under test.
    if (!setting.isNull())
        QVERIFY(IniFile(ini).writeString(QStringLiteral("SIPLINE"), QStringLiteral("MEDIAPORTS"),
                                         setting, &error));
    QList<SipAccount> accounts;
    QVERIFY(LoadSipAccounts(ini, secrets, &accounts, &error));
    // The direct device isn't among the saved accounts but takes its range from the same ini, so
    // the loop checks three accounts.
    accounts.append(LoadDirectIpDevice(ini));
    for (const SipAccount& account : accounts) {
        QCOMPARE(account.mediaPortFirst, first);
        QCOMPARE(account.mediaPortLast, last);
    }
}
