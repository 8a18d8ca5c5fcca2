// SPDX-License-Identifier: GPL-3.0-or-later
// The contacts by telephone number: the spellings of one number that meet, short numbers that
// stay whole, and edits of the contact table in force at the next lookup.
#include "organizer/ContactNumbers.h"
#include "organizer/OrganizerTables.h"
#include "platform/text/PhoneNumbers.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestContactNumbers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void numberForms_data();
    void numberForms();
    void editsAreInForceAtTheNextLookup();

private:
    // Appends a contact with the field set to the number.
    void addContact(const QString& surname, const QString& name, const QString& field,
                    const QString& number);

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<TestOrganizer> m_state;
};

void TestContactNumbers::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_state = std::make_unique<TestOrganizer>(m_folder->paths(), m_folder->filePath(u"key"_s));
    // Enciphered, as a table under a main password is.
    m_state->app.paths.createStartupFolders();
    m_state->app.MainPassword = u"пароль"_s;
    QString error;
    QVERIFY2(OpenOrganizerTables(*m_state, &error), qPrintable(error));
}

void TestContactNumbers::cleanup()
{
    m_state.reset();
    m_folder.reset();
}

void TestContactNumbers::addContact(const QString& surname, const QString& name,
                                    const QString& field, const QString& number)
{
    dbf::DbfTable& table = m_state->TableCntc;
    QVERIFY(table.append());
    QVERIFY(table.setString(u"SURNAME"_s, surname) && table.setString(u"NAME"_s, name) &&
            table.setString(field, number));
    QVERIFY(table.post());
}

void TestContactNumbers::numberForms_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("calling");
    QTest::addColumn<bool>("meets");
    const QString moscow = u"+7 (495) 123-45-67"_s;
    QTest::newRow("trunk prefix 8") << u"PHONEHOME"_s << moscow << u"8 495 123-45-67"_s << true;
    QTest::newRow("ten digits") << u"MOBILEWORK"_s << moscow << u"4951234567"_s << true;
    QTest::newRow("SIP address") << u"FAXHOME"_s << moscow << u"sip:+74951234567@host"_s << true;
    QTest::newRow("SIP with parameters") << u"PHONEWORK"_s << u"8-495-1234567"_s
                                         << u"<sip:74951234567@10.0.0.1;user=phone>"_s << true;
    QTest::newRow("stored as SIP") << u"MOBILEHOME"_s << u"sip:201@pbx.local"_s << u"201"_s << true;
    QTest::newRow("short numbers whole") << u"PHONEWORK"_s << u"201"_s << u"201"_s << true;
    QTest::newRow("short is not the end of a long")
        << u"PHONEWORK"_s << u"201"_s << u"+7 495 123-42-01"_s << false;
    QTest::newRow("long is not a short's end")
        << u"PHONEWORK"_s << u"1234567"_s << u"+7 495 1234567"_s << false;
    QTest::newRow("another number") << u"PHONEHOME"_s << moscow << u"+7 495 123-45-68"_s << false;
    QTest::newRow("no digits") << u"PHONEHOME"_s << moscow << u"anonymous"_s << false;
    QTest::newRow("e-mail is no number")
        << u"EMAILHOME"_s << u"4951234567@x.ru"_s << u"4951234567"_s << false;
}

void TestContactNumbers::numberForms()
{
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(QString, calling);
    QFETCH(bool, meets);
    addContact(u"Петров"_s, u"Иван"_s, field, stored);
    ContactNumbers numbers(m_state->app);
    const std::optional<QString> name = numbers.ContactNameForNumber(calling);
    QCOMPARE(name.has_value(), meets);
    if (meets)
        QCOMPARE(*name, u"Иван Петров"_s);
    // Both spellings have one key exactly when they meet.
    if (field != u"EMAILHOME"_s)
        QCOMPARE(PhoneNumberKey(stored) == PhoneNumberKey(calling), meets);
}

void TestContactNumbers::editsAreInForceAtTheNextLookup()
{
    addContact(u"Петров"_s, u"Иван"_s, u"PHONEHOME"_s, u"+7 495 111-11-11"_s);
    addContact(u""_s, u""_s, u"PHONEWORK"_s, u"222"_s);
    dbf::DbfTable& table = m_state->TableCntc;
    QVERIFY(table.setRecNo(2));
    QVERIFY(table.edit() && table.setString(u"FIRMA"_s, u"ООО Ромашка"_s) && table.post());
    ContactNumbers numbers(m_state->app, &table);
    QCOMPARE(numbers.ContactNameForNumber(u"84951111111"_s), u"Иван Петров"_s);
    // Without a name, the organisation.
    QCOMPARE(numbers.ContactNameForNumber(u"222"_s), u"ООО Ромашка"_s);

    // A new number for the contact: the old one is nobody's any more.
    QVERIFY(table.setRecNo(1));
    QVERIFY(table.edit() && table.setString(u"PHONEHOME"_s, u"333"_s) && table.post());
    QCOMPARE(numbers.ContactNameForNumber(u"333"_s), u"Иван Петров"_s);
    QVERIFY(!numbers.ContactNameForNumber(u"84951111111"_s));
    // A deleted contact is nobody.
    QVERIFY(table.setRecNo(2));
    QVERIFY(table.deleteRecord());
    QVERIFY(!numbers.ContactNameForNumber(u"222"_s));
    // The contact list's current record stays where it was.
    QCOMPARE(table.recNo(), 2u);
}

QTEST_MAIN(TestContactNumbers)
#include "tst_contactnumbers.moc"
