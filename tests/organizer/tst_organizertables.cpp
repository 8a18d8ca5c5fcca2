// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ConfigTable.h"
#include "mail/MailModule.h"
#include "organizer/OrganizerTables.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTest>

#include <memory>

using namespace dbf;

namespace {

// Checks the organizer's tables on disk: that opening creates missing ones from their layouts,
// that the configuration table keeps a single record and wraps its secrets, and that a change of
// the main password carries every record over or leaves every file as it was. Each test works in a
// data folder of its own, set up by init. The password tests write known records with fillTables
// and read them back with checkTables, so the names, lengths and record numbers in those two
// methods must change together. Between them the shared TableCfg serves as the handle for several
// files, one after another.
QByteArray picture(int size)
{
    // The bytes can start uninitialized because the loop below writes each one.
    QByteArray bytes(size, Qt::Uninitialized);
    // Multiplying by 31 alone would repeat every 256 bytes, so the block number is added: byte 0
    // is 0, while byte 256 is (7936 + 1) & 0xFF = 1. Blocks that are swapped or written twice in a
    // large field therefore show up in a comparison.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + (i >> 8)) & 0xFF);
    return bytes;
}

// The whole content of every file under the folder, by relative path.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // A QMap is sorted by key, so two snapshots compare equal whatever order the folder is walked
    // in.
    QMap<QString, QByteArray> files;
    // Hidden files are listed too, so a leftover with a hidden name still makes two snapshots
    // differ. Folders themselves are not recorded.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

} // namespace

class TestOrganizerTables : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void missingTablesAreCreatedWithTheirLayouts();
    void tableWithoutLayoutMustExist();
    void configTableKeepsOneRecordAndWrapsSecrets();
    void configTableLackingAFieldFails();
    void mainPasswordChangesReEncipherEveryTable();
    void failureWhileCopyingLeavesEverythingAsItWas();

private:
    void fillTables();
    void checkTables(const QString& password);

    // Declared first and so destroyed last: the organizer state and the mail module are built on
    // paths inside this folder.
    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<TestOrganizer> m_state;
    std::unique_ptr<MailModule> m_mail; // for the mail account table among the protected ones
};

// Runs before each test. The folder supplies the paths for the state, and the state supplies the
// app and services for the mail module, so the three are built in this order.
void TestOrganizerTables::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_state = std::make_unique<TestOrganizer>(m_folder->paths(),
                                              m_folder->filePath(QStringLiteral("key/secret.key")));
    m_mail = std::make_unique<MailModule>(m_state->app, m_state->services);
    // The tests create tables in subfolders such as BASE, so the folders are made before a test
    // starts.
    m_state->app.paths.createStartupFolders();
}

void TestOrganizerTables::cleanup()
{
    // Torn down in the reverse of the order in init, the mail module before the state it was built
    // on. The folder stays until the next init replaces it or the test object is destroyed.
    m_mail.reset();
    m_state.reset();
}

void TestOrganizerTables::missingTablesAreCreatedWithTheirLayouts()
{
    QString error;
    QVERIFY2(OpenOrganizerTables(*m_state, &error), qPrintable(error));
    const QList<QPair<DbfTable*, const TableLayout*>> open = {
        {&m_state->TableEvent, &EventTableLayout()},
        {&m_state->TableTask, &TaskTableLayout()},
        {&m_state->TableCntc, &ContactTableLayout()}};
    for (const auto& [table, layout] : open) {
        QVERIFY(table->isOpen());
        QCOMPARE(table->level(), Level::Dbase7);
        QCOMPARE(table->fields().size(), layout->fields.size());
        // The cast compares each field of the table as a plain FieldDef, the type the layout
        // holds.
        for (int i = 0; i < layout->fields.size(); ++i)
            QCOMPARE(static_cast<const FieldDef&>(table->fields().at(i)), layout->fields.at(i));
    }
    // The loop above compares the tables with the layouts themselves and would pass if a layout
    // changed. These three literal checks pin a name, a type and a number of decimals
    // independently of it.
    QCOMPARE(m_state->TableEvent.fields().at(0).name, QStringLiteral("DATE"));
    QCOMPARE(m_state->TableCntc.fields().last().type, 'G');
    QCOMPARE(m_state->TableTask.fields().at(7).decimals, 2);
    for (const char* memo : {"BASE/event.dbt", "BASE/task.dbt", "BASE/contact.dbt"})
        QVERIFY(m_folder->exists(QString::fromLatin1(memo)));

    // A local handle on a fourth table. Its layout gives a dBASE III file, unlike the three above,
    // so the level follows the layout and is not fixed by OpenTable.
    DbfTable pickList;
    QVERIFY(OpenTable(pickList, m_state->app.paths.CategoryTable, QString(), &CategoryTableLayout(),
                      &error));
    QCOMPARE(pickList.level(), Level::Dbase3);
    QCOMPARE(pickList.fields().at(0).width, 30);
    CloseTable(pickList);
    CloseTable(pickList); // closing a closed table does nothing
    QVERIFY(!pickList.isOpen());
}

void TestOrganizerTables::tableWithoutLayoutMustExist()
{
    QString error;
    // A null layout leaves OpenTable nothing to create the file from, so a missing table is an
    // error here. The check on the folder below makes sure that the failed attempt left no empty
    // file behind.
    QVERIFY(!OpenTable(m_state->app.TableCfg, m_state->app.paths.MailCfgTable, QString(), nullptr,
                       &error));
    QVERIFY(error.contains(QStringLiteral("Таблицы")));
    QVERIFY(!m_folder->exists(QStringLiteral("mailcfg.dbf")));
}

void TestOrganizerTables::configTableKeepsOneRecordAndWrapsSecrets()
{
    QString error;
    QVERIFY2(ConfigTable::EnsureExists(m_state->app, &error), qPrintable(error));
    // Three kinds of value in one call: a password, a text with blanks around it and a Cyrillic
    // letter. Reading gives the server name back without its blanks.
    QVERIFY(
        ConfigTable::Write(m_state->app,
                           {{QStringLiteral("FPHONEPWD"), QStringLiteral("1234")},
                            {QStringLiteral("ICQSERVER"), QStringLiteral("  login.example.org  ")},
                            {QStringLiteral("CNTCFILTA"), QStringLiteral("Ж")}},
                           &error));
    QString value;
    QVERIFY(ConfigTable::ReadText(m_state->app, QStringLiteral("ICQSERVER"), &value, &error));
    QCOMPARE(value, QStringLiteral("login.example.org"));
    QVERIFY(ConfigTable::ReadText(m_state->app, QStringLiteral("FPHONEPWD"), &value, &error));
    QCOMPARE(value, QStringLiteral("1234"));

    // Opens the file directly, past ConfigTable, to see what is really stored: the phone password
    // is wrapped, while the filter letter is kept as plain text.
    DbfTable raw;
    QVERIFY(raw.open(m_state->app.paths.CfgTable, QString()));
    QCOMPARE(raw.recordCount(), 1u);
    QVERIFY(SecretStore::isWrapped(raw.asString(QStringLiteral("FPHONEPWD"))));
    QCOMPARE(raw.asString(QStringLiteral("CNTCFILTA")), QStringLiteral("Ж"));
    // A value stored plain before wrapping existed is still read.
    QVERIFY(raw.edit() && raw.setString(QStringLiteral("ICQPWD"), QStringLiteral(" old ")) &&
            raw.post());
    // Closed before ConfigTable opens the same file again. The plain value " old " then comes back
    // as "old", so trimming applies to unwrapped values as well.
    raw.close();
    QVERIFY(ConfigTable::ReadText(m_state->app, QStringLiteral("ICQPWD"), &value, &error));
    QCOMPARE(value, QStringLiteral("old"));

    m_state->CntcFilterCategory = QStringLiteral("Друзья");
    m_state->CntcFilterLetter = QStringLiteral("Я");
    m_state->TaskFilterArchive = 2;
    QVERIFY(WriteListFilters(*m_state, &error));
    // The values in memory are wiped between writing and reading, so the comparisons below can
    // only succeed with what came from the table.
    m_state->CntcFilterCategory.clear();
    m_state->CntcFilterLetter.clear();
    m_state->TaskFilterArchive = 0;
    QVERIFY(ReadListFilters(*m_state, &error));
    QCOMPARE(m_state->CntcFilterCategory, QStringLiteral("Друзья"));
    QCOMPARE(m_state->CntcFilterLetter, QStringLiteral("Я"));
    QCOMPARE(m_state->TaskFilterArchive, 2);
    // The configuration calls must leave the shared handle closed, because other code opens
    // different tables through it.
    QVERIFY(!m_state->app.TableCfg.isOpen());
}

void TestOrganizerTables::configTableLackingAFieldFails()
{
    // A configuration table with one field and no record. The test meets the two failures in turn:
    // first the record is missing, and once one is appended, only the field that the layout lacks
    // is refused.
    QVERIFY(DbfTable::create(m_state->app.paths.CfgTable, Level::Dbase7,
                             {{QStringLiteral("FMAINPWD"), 'C', 40, 0}}, QString(), nullptr));
    QString error;
    QString value;
    QVERIFY(!ConfigTable::ReadText(m_state->app, QStringLiteral("FMAINPWD"), &value, &error));
    QVERIFY(error.contains(QStringLiteral("нет записи")));
    {
        // The inner scope ends this handle's life before ReadText opens the same file.
        DbfTable table;
        QVERIFY(table.open(m_state->app.paths.CfgTable, QString()));
        QVERIFY(table.append() && table.post());
    }
    // A blank record is enough: a field that exists reads successfully even though nothing was
    // ever written to it.
    QVERIFY(ConfigTable::ReadText(m_state->app, QStringLiteral("FMAINPWD"), &value, &error));
    QVERIFY(!ConfigTable::ReadText(m_state->app, QStringLiteral("FPHONEPWD"), &value, &error));
    QVERIFY(error.contains(QStringLiteral("нет поля FPHONEPWD")));
}

// Writes known records into the protected tables under the current main password, so a caller that
// wants them enciphered sets MainPassword first. On return the contact, task and event tables are
// still open and TableCfg is closed.
void TestOrganizerTables::fillTables()
{
    QString error;
    QVERIFY2(ConfigTable::EnsureExists(m_state->app, &error), qPrintable(error));
    QVERIFY(ConfigTable::Write(m_state->app,
                               {{QStringLiteral("FMAINPWD"), m_state->app.MainPassword},
                                {QStringLiteral("FPHONEPWD"), QStringLiteral("777")}},
                               &error));
    // The handle is borrowed for the mail accounts here and for the two pick lists at the end, and
    // closed after each use.
    DbfTable& mail = m_state->app.TableCfg;
    QVERIFY(OpenTable(mail, m_state->app.paths.MailCfgTable, m_state->app.MainPassword,
                      &MailConfigTableLayout(), &error));
    QVERIFY(mail.append() &&
            mail.setString(QStringLiteral("EMAIL"), QStringLiteral("me@example.org")) &&
            mail.post());
    CloseTable(mail);

    QVERIFY2(OpenOrganizerTables(*m_state, &error), qPrintable(error));
    DbfTable& contacts = m_state->TableCntc;
    // Record numbers start at 1, so index i becomes record i + 1. The notes are 600 to 604
    // characters long, which makes each memo text different in length and a mix-up between records
    // visible.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(contacts.append());
        QVERIFY(contacts.setString(QStringLiteral("SURNAME"), QStringLiteral("Иванов %1").arg(i)));
        QVERIFY(contacts.setString(QStringLiteral("NOTE"), QString(600 + i, u'з')));
        // Only the third record has a picture. At 102400 bytes it is far larger than the notes, so
        // copying must cope with one big memo among small ones and with records that have none.
        if (i == 2)
            QVERIFY(contacts.setBytes(QStringLiteral("FOTO"), picture(100 * 1024)));
        QVERIFY(contacts.post());
    }
    DbfTable& events = m_state->TableEvent;
    for (int i = 0; i < 4; ++i)
        QVERIFY(events.append() && events.setInteger(QStringLiteral("DATE"), 20261210 + i) &&
                events.setString(QStringLiteral("TEMA"), QStringLiteral("событие %1").arg(i)) &&
                events.post());
    // Record 2 is only marked as deleted and stays in the file. checkTables expects the mark, and
    // all four records, after a password change.
    QVERIFY(events.setRecNo(2) && events.deleteRecord());
    DbfTable& tasks = m_state->TableTask;
    QVERIFY(tasks.append() && tasks.setString(QStringLiteral("TEMA"), QStringLiteral("задача")) &&
            tasks.post());
    // Both pick lists have a NAME field, so one loop fills them, with one record each.
    for (const auto& [path, layout, name] :
         {std::tuple{m_state->app.paths.CategoryTable, &CategoryTableLayout(),
                     QStringLiteral("Семья")},
          std::tuple{m_state->app.paths.ProjectTable, &ProjectTableLayout(),
                     QStringLiteral("Дача")}}) {
        QVERIFY(OpenTable(m_state->app.TableCfg, path, m_state->app.MainPassword, layout, &error));
        QVERIFY(m_state->app.TableCfg.append() &&
                m_state->app.TableCfg.setString(QStringLiteral("NAME"), name) &&
                m_state->app.TableCfg.post());
        CloseTable(m_state->app.TableCfg);
    }
}

// Reads back what fillTables wrote, using the given password. It leaves the contact, task and
// event tables open, so a caller that goes on to copy or compare files closes them first.
void TestOrganizerTables::checkTables(const QString& password)
{
    QString error;
    // Set before anything is read, since OpenOrganizerTables is given no password of its own.
    m_state->app.MainPassword = password;
    QString value;
    QVERIFY2(ConfigTable::ReadText(m_state->app, QStringLiteral("FPHONEPWD"), &value, &error),
             qPrintable(error));
    QCOMPARE(value, QStringLiteral("777"));
    QVERIFY2(OpenOrganizerTables(*m_state, &error), qPrintable(error));

    DbfTable& contacts = m_state->TableCntc;
    QCOMPARE(contacts.recordCount(), 5u);
    // The records count from 1 and the values from 0: record 5 must hold "Иванов 4" and a note of
    // 604 characters.
    for (std::uint32_t i = 1; i <= 5; ++i) {
        QVERIFY(contacts.setRecNo(i));
        QCOMPARE(contacts.asString(QStringLiteral("SURNAME")),
                 QStringLiteral("Иванов %1").arg(i - 1));
        QCOMPARE(contacts.asString(QStringLiteral("NOTE")), QString(600 + int(i) - 1, u'з'));
    }
    QVERIFY(contacts.setRecNo(3));
    QCOMPARE(contacts.asBytes(QStringLiteral("FOTO")), picture(100 * 1024));

    DbfTable& events = m_state->TableEvent;
    QCOMPARE(events.recordCount(), 4u);
    // Copying that skipped deleted records would give a count of 3 and move the later ones up.
    // Here record 2 still carries its mark and record 4 still holds the last event, with index 3.
    QVERIFY(events.setRecNo(2));
    QVERIFY(events.isDeleted());
    QVERIFY(events.setRecNo(4));
    QCOMPARE(events.asString(QStringLiteral("TEMA")), QStringLiteral("событие 3"));
    QCOMPARE(events.asInteger(QStringLiteral("DATE")), 20261213);
    QVERIFY(m_state->TableTask.first());
    QCOMPARE(m_state->TableTask.asString(QStringLiteral("TEMA")), QStringLiteral("задача"));

    QVERIFY(OpenTable(m_state->app.TableCfg, m_state->app.paths.ProjectTable, password, nullptr,
                      &error));
    QCOMPARE(m_state->app.TableCfg.asString(QStringLiteral("NAME")), QStringLiteral("Дача"));
    // The handle still has the project table open. OpenTable is expected to switch it to the new
    // file without a CloseTable in between.
    QVERIFY(OpenTable(m_state->app.TableCfg, m_state->app.paths.MailCfgTable, password, nullptr,
                      &error));
    QCOMPARE(m_state->app.TableCfg.asString(QStringLiteral("EMAIL")),
             QStringLiteral("me@example.org"));
    CloseTable(m_state->app.TableCfg);
}

// Takes the tables through three changes: from no password to one, back to none, and then to
// another. The first change runs with the three organizer tables still open from fillTables, the
// later ones with them closed.
void TestOrganizerTables::mainPasswordChangesReEncipherEveryTable()
{
    fillTables();
    const QStringList passwords = {QStringLiteral("старый"), QString(), QStringLiteral("новый 2")};
    // Starts empty because no main password is set before filling. After each round it holds the
    // password that the next change replaces.
    QString previous;
    for (const QString& password : passwords) {
        QList<int> tablesSeen;
        RekeyProgress progress;
        progress.record = [&](int table, std::uint32_t recno, std::uint32_t count) {
            // A number is added only when it differs from the last one, so a run of records from
            // one table counts once. A table that was visited again later would appear twice and
            // fail the comparison below.
            if (tablesSeen.isEmpty() || tablesSeen.last() != table)
                tablesSeen << table;
            // Returning false stops the change, so a record number outside 1 to count makes
            // ChangeMainPassword itself fail.
            return recno >= 1 && recno <= count;
        };
        int yields = 0;
        progress.yield = [&] {
            ++yields;
        };
        QString error;
        // The password is passed with two blanks in front. The stored one is compared without
        // them, so the change must trim it.
        QVERIFY2(
            ChangeMainPassword(m_state->app, QStringLiteral("  ") + password, progress, &error),
            qPrintable(error));
        QCOMPARE(m_state->app.MainPassword, password);
        // Every table with records reported its progress, in the fixed order.
        QCOMPARE(tablesSeen, QList<int>({0, 1, 2, 3, 4, 5, 6}));
        QVERIFY(yields > 10);
        checkTables(password);

        for (const ProtectedTable& item : m_state->app.protectedTables()) {
            DbfTable table;
            // Opening with the wrong password still succeeds. What shows the mismatch is that the
            // table is not writable, which is checked below.
            QVERIFY(table.open(item.path, previous));
            // Each protected table is at dBASE 7 after every change, including the one that
            // removes the password.
            QCOMPARE(table.level(), Level::Dbase7);
            QCOMPARE(table.isEncrypted(), !password.isEmpty());
            // Skipped in the round with the empty password: the tables are then plain and there is
            // no cipher for the old password to fail on.
            if (!password.isEmpty()) {
                // The password before no longer opens it.
                QVERIFY(!table.isWritable());
            }
        }
        QCOMPARE(QDir(m_state->app.paths.TempFolder).entryList(QDir::Files), QStringList());
        previous = password;
        // checkTables opened these three, and they are closed so that the next round starts
        // without open handles.
        CloseTable(m_state->TableCntc);
        CloseTable(m_state->TableTask);
        CloseTable(m_state->TableEvent);
    }
    // No staged or kept-aside files anywhere.
    for (const QString& name : snapshot(m_folder->path()).keys())
        QVERIFY2(!name.contains(QStringLiteral(".new.")) && !name.endsWith(QStringLiteral(".old")),
                 qPrintable(name));
}

void TestOrganizerTables::failureWhileCopyingLeavesEverythingAsItWas()
{
    // Set before fillTables so that the tables are created under this password from the start.
    m_state->app.MainPassword = QStringLiteral("старый");
    fillTables();
    // Closed so that the snapshot is taken of files that no handle is still writing.
    CloseTable(m_state->TableCntc);
    CloseTable(m_state->TableTask);
    CloseTable(m_state->TableEvent);
    const auto before = snapshot(m_folder->path());

    RekeyProgress progress;
    // Stops at the first record of table 3, when tables 0 to 2 have already reported their
    // records. A change that replaced each file as soon as it was copied would be caught here. The
    // error must name task.dbf, the table where it stopped.
    progress.record = [](int table, std::uint32_t recno, std::uint32_t) {
        return !(table == 3 && recno == 1);
    };
    QString error;
    QVERIFY(!ChangeMainPassword(m_state->app, QStringLiteral("новый"), progress, &error));
    QVERIFY(error.contains(QStringLiteral("task.dbf")));
    QCOMPARE(m_state->app.MainPassword, QStringLiteral("старый"));
    // Compares names as well as contents, so a staged copy left behind fails the test just as a
    // changed table would. It comes before checkTables, which opens the files again.
    QCOMPARE(snapshot(m_folder->path()), before);
    checkTables(QStringLiteral("старый"));
}

QTEST_GUILESS_MAIN(TestOrganizerTables)
#include "tst_organizertables.moc"
