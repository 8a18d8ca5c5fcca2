// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/OwnerPage.h"
#include "core/ConfigTable.h"
#include "mail/MailModule.h"
#include "organizer/OrganizerTables.h"
#include "platform/dbf/TableLayer.h"
#include "platform/ini/IniFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace dbf;

class TestOwnerPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mismatchesChangeNothing_data();
    void mismatchesChangeNothing();
    void unchangedPasswordsReKeyNothing();
    void aNewPasswordReKeysEveryTableAndIsAskedNextTime();
    void gaugeShowsTheReKeyTableByTable();
    void anUnreadableTelephonePasswordIsSaidAndKept();
    void clearingThePasswordLeavesPlainTables();
    void aCancelledReKeyLeavesEveryTableAsItWas();
    void theStoredPasswordGoesOverWithTheKeyEvenWhenThePageGoes();
    void nothingElseOpensTheTablesWhileTheyAreReKeyed();
    void passwordEditsTakeNoBlanksAndTheTelephoneOneDigitsOnly();
    void settingsKeepTheirOrderAndNewOnesFollowThePage();

private:
    bool saveAndWait();
    void addContactsWithPhotos(int count);
    QHash<QString, QByteArray> tableFiles();
    QString storedMainPassword(const QString& password);
    QString contactSurname(const QString& password);
    void setPasswords(const QString& main1, const QString& main2, const QString& phone1,
                      const QString& phone2);

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<TestOrganizer> m_state;
    std::unique_ptr<MailModule> m_mail; // for the mail account table among the protected ones
    std::unique_ptr<OwnerPage> m_page;
};

void TestOwnerPage::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_state = std::make_unique<TestOrganizer>(m_folder->paths(),
                                              m_folder->filePath(QStringLiteral("key")));
    m_mail = std::make_unique<MailModule>(m_state->app, m_state->services);
    m_state->app.paths.createStartupFolders();
    QString error;
    QVERIFY2(ConfigTable::EnsureExists(m_state->app, &error), qPrintable(error));
    QVERIFY(OpenOrganizerTables(*m_state, &error));
    QVERIFY(m_state->TableCntc.append() &&
            m_state->TableCntc.setString(QStringLiteral("SURNAME"), QStringLiteral("Климов")) &&
            m_state->TableCntc.post());
    m_page = std::make_unique<OwnerPage>();
    m_page->attach(m_state->app);
}

void TestOwnerPage::cleanup()
{
    m_page.reset();
    m_mail.reset();
    m_state.reset();
}

// Saves as the button does; a changed main password is re-enciphered on a worker, and the save
// ends when it has.
bool TestOwnerPage::saveAndWait()
{
    QSignalSpy finished(m_page.get(), &OwnerPage::saveFinished);
    if (!m_page->save())
        return false;
    if (finished.isEmpty() && !finished.wait(20000))
        return false;
    return finished.first().first().toBool();
}

// Enough contacts that the copies take a while.
void TestOwnerPage::addContactsWithPhotos(int count)
{
    const QByteArray photo(150 * 1024, 'f');
    for (int i = 0; i < count; ++i)
        QVERIFY(m_state->TableCntc.append() &&
                m_state->TableCntc.setString(QStringLiteral("SURNAME"), QStringLiteral("Климов")) &&
                m_state->TableCntc.setBytes(QStringLiteral("FOTO"), photo) &&
                m_state->TableCntc.post());
}

// Every file of the protected tables, by name.
QHash<QString, QByteArray> TestOwnerPage::tableFiles()
{
    QHash<QString, QByteArray> files;
    for (const ProtectedTable& table : m_state->app.protectedTables()) {
        for (const QString& path : {table.path, MemoPathFor(table.path)}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files.insert(path, file.readAll());
        }
    }
    return files;
}

QString TestOwnerPage::storedMainPassword(const QString& password)
{
    QHash<QString, QString> values;
    ConfigTable::Read(m_state->app, password, {QStringLiteral("FMAINPWD")}, &values, nullptr);
    return values.value(QStringLiteral("FMAINPWD")).trimmed();
}

QString TestOwnerPage::contactSurname(const QString& password)
{
    DbfTable table;
    if (!table.open(m_state->app.paths.ContactTable, password) || !table.first())
        return QStringLiteral("(unreadable)");
    return table.asString(QStringLiteral("SURNAME"));
}

void TestOwnerPage::setPasswords(const QString& main1, const QString& main2, const QString& phone1,
                                 const QString& phone2)
{
    m_page->mainPassword1()->setText(main1);
    m_page->mainPassword2()->setText(main2);
    m_page->phonePassword1()->setText(phone1);
    m_page->phonePassword2()->setText(phone2);
}

void TestOwnerPage::mismatchesChangeNothing_data()
{
    QTest::addColumn<QString>("main2");
    QTest::addColumn<QString>("phone2");
    QTest::addColumn<QString>("message");
    QTest::newRow("main") << "другой"
                          << "123"
                          << "Главные пароли не совпадают. Введите снова!";
    QTest::newRow("telephone") << "секрет"
                               << "124"
                               << "Телефонные пароли не совпадают. Введите снова!";
}

void TestOwnerPage::mismatchesChangeNothing()
{
    QFETCH(QString, main2);
    QFETCH(QString, phone2);
    QFETCH(QString, message);
    const QByteArray contacts = m_folder->read(QStringLiteral("BASE/contact.dbf"));
    const QByteArray config = m_folder->read(QStringLiteral("dvorlin.dbf"));
    setPasswords(QStringLiteral("секрет"), main2, QStringLiteral("123"), phone2);
    m_page->dataEdit(QStringLiteral("FAMILY"))->setText(QStringLiteral("Иванов"));
    ScriptedPrompter prompter;
    prompter.pressButton(PromptButton::Ok);
    QSignalSpy rekeys(&m_state->app, &AppState::rekeyStarted);
    QVERIFY(!m_page->save());
    QCOMPARE(prompter.lastAsked().text, message);
    QCOMPARE(rekeys.count(), 0);
    QCOMPARE(m_state->app.MainPassword, QString());
    QCOMPARE(m_folder->read(QStringLiteral("BASE/contact.dbf")), contacts);
    QCOMPARE(m_folder->read(QStringLiteral("dvorlin.dbf")), config);
    QVERIFY(!m_folder->exists(QStringLiteral("dvorlin.ini"))); // the data is not written either
}

void TestOwnerPage::unchangedPasswordsReKeyNothing()
{
    const QByteArray contacts = m_folder->read(QStringLiteral("BASE/contact.dbf"));
    setPasswords(QString(), QString(), QStringLiteral("4711"), QStringLiteral("4711"));
    QSignalSpy rekeys(&m_state->app, &AppState::rekeyStarted);
    QVERIFY(m_page->save());
    QCOMPARE(rekeys.count(), 0);
    QCOMPARE(m_folder->read(QStringLiteral("BASE/contact.dbf")), contacts);
    QString phone;
    QVERIFY(ConfigTable::ReadText(m_state->app, QStringLiteral("FPHONEPWD"), &phone, nullptr));
    QCOMPARE(phone.trimmed(), QStringLiteral("4711"));
    // Every data key is written, empty ones too.
    const IniFile ini(m_state->app.paths.IniFile);
    QCOMPARE(ini.readString(QStringLiteral("MAIN"), QStringLiteral("JOBWWW"),
                            QStringLiteral("(missing)")),
             QString());
}

void TestOwnerPage::aNewPasswordReKeysEveryTableAndIsAskedNextTime()
{
    setPasswords(QStringLiteral("секрет"), QStringLiteral("секрет"), QString(), QString());
    QSignalSpy finished(&m_state->app, &AppState::rekeyFinished);
    QVERIFY(saveAndWait());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(m_state->app.MainPassword, QStringLiteral("секрет"));
    QCOMPARE(contactSurname(QStringLiteral("секрет")), QStringLiteral("Климов"));
    QVERIFY(contactSurname(QString()) != QStringLiteral("Климов"));
    // The next start: read without a password the stored one is not blank, so it is asked for;
    // read with it, it is the password itself.
    QVERIFY(!storedMainPassword(QString()).isEmpty());
    QCOMPARE(storedMainPassword(QStringLiteral("секрет")), QStringLiteral("секрет"));
    for (const QString& path : {m_state->app.paths.MailCfgTable, m_state->app.paths.TaskTable,
                                m_state->app.paths.EventTable, m_state->app.paths.CategoryTable,
                                m_state->app.paths.ProjectTable}) {
        DbfTable table;
        QVERIFY(table.open(path, QStringLiteral("секрет")));
        QVERIFY2(table.isWritable(), qPrintable(path)); // the key check passes: enciphered
    }
}

void TestOwnerPage::gaugeShowsTheReKeyTableByTable()
{
    m_page->show();
    bool shownWhileReKeying = false;
    QObject::connect(&m_state->app, &AppState::rekeyStarted, m_page.get(),
                     [&] { shownWhileReKeying = m_page->gauge()->isVisible(); });
    QList<int> values;
    QObject::connect(m_page->gauge(), &QProgressBar::valueChanged, m_page.get(),
                     [&values](int value) { values << value; });
    setPasswords(QStringLiteral("секрет"), QStringLiteral("секрет"), QString(), QString());
    QVERIFY(saveAndWait());
    QVERIFY(shownWhileReKeying);
    QVERIFY(!m_page->gauge()->isVisible());
    // It rises through the tables and reaches the end before it is put back.
    QVERIFY(values.size() > 2);
    QVERIFY(std::is_sorted(values.begin(), values.end() - 1));
    QCOMPARE(values.at(values.size() - 2), 100);
}

void TestOwnerPage::anUnreadableTelephonePasswordIsSaidAndKept()
{
    // Wrapped under another user's key: this user's key cannot unwrap it.
    SecretStore other(m_folder->filePath(QStringLiteral("other.key")));
    QString wrapped;
    QVERIFY(other.wrap(QStringLiteral("4711"), &wrapped));
    auto storedPhone = [this] {
        DbfTable raw;
        if (!raw.open(m_state->app.paths.CfgTable, QString()) || !raw.first())
            return QStringLiteral("(unreadable)");
        return raw.asString(QStringLiteral("FPHONEPWD")).trimmed();
    };
    {
        DbfTable raw;
        QVERIFY(raw.open(m_state->app.paths.CfgTable, QString()) && raw.first() && raw.edit() &&
                raw.setString(QStringLiteral("FPHONEPWD"), wrapped) && raw.post());
    }
    QVERIFY(ConfigTable::Write(m_state->app, {{QStringLiteral("FMAINPWD"), QString()}}, nullptr));
    OwnerPage page;
    QString error;
    QVERIFY(!page.attach(m_state->app, &error));
    QVERIFY2(error.contains(QStringLiteral("пароль пульта")), qPrintable(error));
    QCOMPARE(page.phonePassword1()->text(), QString());
    // Saving the page for something else keeps the stored value as it was.
    page.dataEdit(QStringLiteral("FAMILY"))->setText(QStringLiteral("Иванов"));
    QVERIFY(page.save());
    QCOMPARE(storedPhone(), wrapped);
    // A new one typed twice replaces it.
    page.phonePassword1()->setText(QStringLiteral("2468"));
    page.phonePassword2()->setText(QStringLiteral("2468"));
    QVERIFY(page.save());
    QString phone;
    QVERIFY(ConfigTable::ReadText(m_state->app, QStringLiteral("FPHONEPWD"), &phone, nullptr));
    QCOMPARE(phone, QStringLiteral("2468"));
}

void TestOwnerPage::clearingThePasswordLeavesPlainTables()
{
    setPasswords(QStringLiteral("секрет"), QStringLiteral("секрет"), QString(), QString());
    QVERIFY(saveAndWait());
    setPasswords(QString(), QString(), QString(), QString());
    QVERIFY(saveAndWait());
    QCOMPARE(m_state->app.MainPassword, QString());
    QCOMPARE(contactSurname(QString()), QStringLiteral("Климов"));
    QCOMPARE(storedMainPassword(QString()), QString()); // no prompt at the next start
}

void TestOwnerPage::aCancelledReKeyLeavesEveryTableAsItWas()
{
    addContactsWithPhotos(300);
    const QHash<QString, QByteArray> before = tableFiles();
    QVERIFY(before.contains(MemoPathFor(m_state->app.paths.ContactTable)));
    setPasswords(QStringLiteral("секрет"), QStringLiteral("секрет"), QString(), QString());
    m_page->dataEdit(QStringLiteral("FAMILY"))->setText(QStringLiteral("Иванов"));
    QSignalSpy finished(m_page.get(), &OwnerPage::saveFinished);
    QVERIFY(m_page->save());
    QTRY_VERIFY(m_page->gauge()->value() > 0);
    QVERIFY(m_page->cancelButton()->isEnabled());
    QTest::mouseClick(m_page->cancelButton(), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), false);
    // Nothing changed, nothing was said, and the rest of the save did not follow.
    QCOMPARE(m_state->app.MainPassword, QString());
    const QHash<QString, QByteArray> after = tableFiles();
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        QVERIFY2(after.value(file.key()) == file.value(), qPrintable(file.key()));
    QCOMPARE(QDir(m_state->app.paths.TempFolder).entryList(QDir::Files), QStringList());
    QVERIFY(!m_folder->exists(QStringLiteral("dvorlin.ini")));
    QVERIFY(m_page->saveButton()->isEnabled());
    QVERIFY(m_page->gauge()->isHidden());
}

void TestOwnerPage::theStoredPasswordGoesOverWithTheKeyEvenWhenThePageGoes()
{
    // The window closes while the tables are re-enciphered: the re-key runs to its end, and the
    // password stored with the tables is the one they are under, so the next start opens them.
    addContactsWithPhotos(100);
    setPasswords(QStringLiteral("секрет"), QStringLiteral("секрет"), QString(), QString());
    QVERIFY(m_page->save());
    m_page.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(storedMainPassword(QStringLiteral("секрет")), QStringLiteral("секрет"));
    QCOMPARE(contactSurname(QStringLiteral("секрет")), QStringLiteral("Климов"));
    QVERIFY(!storedMainPassword(QString()).isEmpty()); // the next start asks for it
}

void TestOwnerPage::nothingElseOpensTheTablesWhileTheyAreReKeyed()
{
    addContactsWithPhotos(200);
    setPasswords(QStringLiteral("секрет"), QStringLiteral("секрет"), QString(), QString());
    QSignalSpy finished(m_page.get(), &OwnerPage::saveFinished);
    QVERIFY(m_page->save());
    QTRY_VERIFY(m_page->gauge()->value() > 0);
    // Settings saved from another page meanwhile would go into a file about to be replaced by
    // its copy, and be lost: they are refused, and so is reading a table halfway.
    QString error;
    QVERIFY(!ConfigTable::Write(m_state->app, {{QStringLiteral("ICQUIN"), QStringLiteral("42")}},
                                &error));
    QVERIFY2(error.contains(QStringLiteral("главный пароль")), qPrintable(error));
    DbfTable contacts;
    QVERIFY(!OpenTable(contacts, m_state->app.paths.ContactTable, QString(), nullptr, &error));
    QVERIFY(finished.wait(20000));
    QVERIFY(finished.first().first().toBool());
    // Afterwards they open under the new password.
    QVERIFY2(ConfigTable::Write(m_state->app, {{QStringLiteral("ICQUIN"), QStringLiteral("42")}},
                                &error),
             qPrintable(error));
    QString uin;
    QVERIFY(ConfigTable::ReadText(m_state->app, QStringLiteral("ICQUIN"), &uin, nullptr));
    QCOMPARE(uin, QStringLiteral("42"));
}

void TestOwnerPage::passwordEditsTakeNoBlanksAndTheTelephoneOneDigitsOnly()
{
    m_page->show();
    m_page->mainPassword1()->clear();
    QTest::keyClicks(m_page->mainPassword1(), QStringLiteral("ab c"));
    QCOMPARE(m_page->mainPassword1()->text(), QStringLiteral("abc"));
    m_page->mainPassword2()->setText(QStringLiteral(" x y "));
    QCOMPARE(m_page->mainPassword2()->text(), QStringLiteral("xy"));
    m_page->phonePassword1()->clear();
    QTest::keyClicks(m_page->phonePassword1(), QStringLiteral("1a2 #3"));
    QCOMPARE(m_page->phonePassword1()->text(), QStringLiteral("123"));
    QCOMPARE(m_page->phonePassword(), QStringLiteral("123"));
    // Three digits are too few to keep a caller out: the page says so until a fourth comes.
    QVERIFY(!m_page->phonePasswordWarning()->isHidden());
    QTest::keyClicks(m_page->phonePassword1(), QStringLiteral("4"));
    QVERIFY(m_page->phonePasswordWarning()->isHidden());
    m_page->phonePassword1()->clear();
    QVERIFY(m_page->phonePasswordWarning()->isHidden());
}

void TestOwnerPage::settingsKeepTheirOrderAndNewOnesFollowThePage()
{
    m_folder->write(QStringLiteral("dvorlin.ini"),
                    "[MAIN]\r\nJOB=Завод\r\nOTHER=1\r\nFAMILY=Климов\r\n[SOUND]\r\nA=1\r\n");
    QVERIFY(m_page->save());
    const QByteArray first = m_folder->read(QStringLiteral("dvorlin.ini"));
    QStringList keys;
    for (const QByteArray& line : first.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(u'['))
            keys << text;
        else if (text.contains(u'='))
            keys << text.section(u'=', 0, 0);
    }
    QCOMPARE(keys.join(u' '),
             QStringLiteral("[MAIN] JOB OTHER FAMILY NAME SURNAME HOMEADRES HOMEPHONE HOMEFAX "
                            "HOMEMOBIL HOMEEMAIL HOMEWWW JOBADRES JOBPHONE JOBFAX JOBEMAIL JOBWWW "
                            "[SOUND] A"));
    // A second save writes the same file.
    QVERIFY(m_page->save());
    QCOMPARE(m_folder->read(QStringLiteral("dvorlin.ini")), first);
}

QTEST_MAIN(TestOwnerPage)

#include "tst_ownerpage.moc"
