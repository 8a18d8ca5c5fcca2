// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/SecretStore.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestSecretStore : public QObject {
    Q_OBJECT

private slots:
    void wrapsAndUnwrapsUnderAKeyMadeOnFirstUse();
    void plainOldValueIsTakenAsItIs();
    void emptySecretStaysEmpty();
    void alteredValueIsRefused_data();
    void alteredValueIsRefused();
    void valueFromAnotherKeyIsRefused();
    void damagedKeyFileIsReportedAndKept();

private:
    static QString keyPath(const TestDataFolder& folder)
    {
        return folder.filePath(QStringLiteral("home/.local/share/MyDvorlin/secret.key"));
    }
};

void TestSecretStore::wrapsAndUnwrapsUnderAKeyMadeOnFirstUse()
{
    TestDataFolder folder;
    SecretStore store(keyPath(folder));
    QVERIFY(!QFileInfo::exists(keyPath(folder)));

    const QString secret = QStringLiteral("пароль 123 ~!@");
    QString wrapped;
    QString error;
    QVERIFY2(store.wrap(secret, &wrapped, &error), qPrintable(error));
    QVERIFY(SecretStore::isWrapped(wrapped));
    QVERIFY(!wrapped.contains(QStringLiteral("123")));

    const QFileInfo key(keyPath(folder));
    QCOMPARE(key.size(), 32);
    QCOMPARE(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(QFileInfo(key.path()).permissions() &
                 (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    // Each wrapping has its own nonce.
    QString again;
    QVERIFY(store.wrap(secret, &again, &error));
    QVERIFY(again != wrapped);

    // A later run reads the key back from its file.
    SecretStore later(keyPath(folder));
    QString plain;
    QVERIFY2(later.unwrap(wrapped, &plain, &error), qPrintable(error));
    QCOMPARE(plain, secret);
    QVERIFY(later.unwrap(again, &plain, &error));
    QCOMPARE(plain, secret);
}

void TestSecretStore::plainOldValueIsTakenAsItIs()
{
    TestDataFolder folder;
    SecretStore store(keyPath(folder));
    QString plain;
    QVERIFY(store.unwrap(QStringLiteral("1234"), &plain));
    QCOMPARE(plain, QStringLiteral("1234"));
    // Reading an old value needs no key.
    QVERIFY(!QFileInfo::exists(keyPath(folder)));
}

void TestSecretStore::emptySecretStaysEmpty()
{
    TestDataFolder folder;
    SecretStore store(keyPath(folder));
    QString wrapped = QStringLiteral("junk");
    QVERIFY(store.wrap(QString(), &wrapped));
    QCOMPARE(wrapped, QString());
}

void TestSecretStore::alteredValueIsRefused_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("one character of the body") << 0;
    QTest::newRow("cut short") << 1;
    QTest::newRow("not base64") << 2;
    QTest::newRow("only the prefix") << 3;
}

void TestSecretStore::alteredValueIsRefused()
{
    QFETCH(int, change);
    TestDataFolder folder;
    SecretStore store(keyPath(folder));
    QString wrapped;
    QVERIFY(store.wrap(QStringLiteral("secret"), &wrapped));

    switch (change) {
    case 0: {
        const qsizetype at = wrapped.size() / 2 + 3;
        wrapped[at] = wrapped.at(at) == u'A' ? u'B' : u'A';
        break;
    }
    case 1:
        wrapped.chop(4);
        break;
    case 2:
        wrapped += QStringLiteral("*!");
        break;
    case 3:
        wrapped = wrapped.left(6);
        break;
    }
    QString plain = QStringLiteral("untouched");
    QString error;
    QVERIFY(!store.unwrap(wrapped, &plain, &error));
    QVERIFY(error.contains(QStringLiteral("cannot be read")));
    QCOMPARE(plain, QStringLiteral("untouched"));
}

void TestSecretStore::valueFromAnotherKeyIsRefused()
{
    TestDataFolder mine;
    TestDataFolder theirs;
    SecretStore myStore(keyPath(mine));
    SecretStore theirStore(keyPath(theirs));
    QString wrapped;
    QVERIFY(theirStore.wrap(QStringLiteral("their secret"), &wrapped));
    QString plain;
    QString error;
    QVERIFY(!myStore.unwrap(wrapped, &plain, &error));
    QVERIFY(error.contains(QStringLiteral("another user's key")));
}

void TestSecretStore::damagedKeyFileIsReportedAndKept()
{
    TestDataFolder folder;
    const QString path = keyPath(folder);
    folder.write(QStringLiteral("home/.local/share/MyDvorlin/secret.key"), "short");
    SecretStore store(path);
    QString wrapped;
    QString error;
    QVERIFY(!store.wrap(QStringLiteral("x"), &wrapped, &error));
    QVERIFY(error.contains(path));
    // Replacing it would lose every password wrapped under it.
    QCOMPARE(folder.read(QStringLiteral("home/.local/share/MyDvorlin/secret.key")),
             QByteArray("short"));
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
