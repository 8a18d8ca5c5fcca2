// SPDX-License-Identifier: GPL-3.0-or-later
// The contacts by telephone number: the spellings of one number that meet, short numbers that
// stay whole, edits of the contact table in force at the next lookup, a contact's category and
// photograph, and the categories of the category list.
#include "organizer/ContactNumbers.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickList.h"
#include "organizer/engine/Photo.h"
#include "platform/text/PhoneNumbers.h"
#include "support/TestDataFolder.h"
#include "support/TestOrganizer.h"

#include <QImage>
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
    void contactWithCategory();
    void photoOfTheContact();
    void categoriesOfTheList();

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

void TestContactNumbers::contactWithCategory()
{
    addContact(u"Петров"_s, u"Иван"_s, u"PHONEHOME"_s, u"+7 495 111-11-11"_s);
    addContact(u"Сидорова"_s, u"Анна"_s, u"MOBILEWORK"_s, u"222"_s);
    dbf::DbfTable& table = m_state->TableCntc;
    QVERIFY(table.setRecNo(1));
    QVERIFY(table.edit() && table.setString(u"CATEGORY"_s, u"  Семья "_s) && table.post());
    ContactNumbers numbers(m_state->app, &table);
    const std::optional<ContactCard> ivan = numbers.ContactForNumber(u"sip:84951111111@pbx"_s);
    QVERIFY(ivan);
    QCOMPARE(ivan->name, u"Иван Петров"_s);
    QCOMPARE(ivan->category, u"Семья"_s);
    const std::optional<ContactCard> anna = numbers.ContactForNumber(u"222"_s);
    QVERIFY(anna);
    QCOMPARE(anna->name, u"Анна Сидорова"_s);
    QVERIFY(anna->category.isEmpty());
    QVERIFY(!numbers.ContactForNumber(u"223"_s));
    QVERIFY(!numbers.ContactForNumber(u"anonymous"_s));
    // A new category is in force at the next lookup.
    QVERIFY(table.setRecNo(2));
    QVERIFY(table.edit() && table.setString(u"CATEGORY"_s, u"Работа"_s) && table.post());
    QCOMPARE(numbers.ContactForNumber(u"222"_s)->category, u"Работа"_s);
    QCOMPARE(numbers.ContactNameForNumber(u"222"_s), u"Анна Сидорова"_s);
}

void TestContactNumbers::photoOfTheContact()
{
    addContact(u"Петров"_s, u"Иван"_s, u"PHONEHOME"_s, u"111"_s);
    addContact(u"Сидорова"_s, u"Анна"_s, u"PHONEHOME"_s, u"222"_s);
    addContact(u"Кузнецов"_s, u"Олег"_s, u"PHONEHOME"_s, u"333"_s);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 10));
    picture.setPixelColor(39, 29, QColor(0, 0, 255));
    dbf::DbfTable& table = m_state->TableCntc;
    QVERIFY(table.setRecNo(2));
    QVERIFY(table.edit() && table.setBytes(u"FOTO"_s, EncodePhotoField(picture)) && table.post());
    // A value that is not a stored picture.
    QVERIFY(table.setRecNo(3));
    QVERIFY(table.edit() && table.setBytes(u"FOTO"_s, QByteArray("not a picture")) && table.post());
    ContactNumbers numbers(m_state->app, &table);

    const QImage read = QImage::fromData(numbers.ContactPhoto(u"+222"_s));
    QCOMPARE(read.size(), picture.size());
    QCOMPARE(read.pixelColor(0, 0), QColor(200, 40, 10));
    QCOMPARE(read.pixelColor(39, 29), QColor(0, 0, 255));
    QVERIFY(numbers.ContactPhoto(u"111"_s).isEmpty());
    QVERIFY(numbers.ContactPhoto(u"333"_s).isEmpty());
    QVERIFY(numbers.ContactPhoto(u"444"_s).isEmpty());
    // The photo goes with its contact: a deleted one has none.
    QVERIFY(table.setRecNo(2));
    QVERIFY(table.deleteRecord());
    QVERIFY(numbers.ContactPhoto(u"222"_s).isEmpty());
    QCOMPARE(table.recNo(), 2u);
}

void TestContactNumbers::categoriesOfTheList()
{
    ContactNumbers numbers(m_state->app);
    PickList categories(m_state->app.paths.CategoryTable, CategoryTableLayout(),
                        m_state->app.MainPassword);
    QString error;
    for (const QString& name : {u"Работа  "_s, u" Друзья"_s, u"Аптека"_s, u"Дом"_s})
        QVERIFY2(categories.add(name, {}, &error) == PickList::AddResult::Added, qPrintable(error));
    QCOMPARE(numbers.ContactCategories(),
             (QStringList{u"Аптека"_s, u"Дом"_s, u"Друзья"_s, u"Работа"_s}));
    QStringList shown;
    QVERIFY(categories.load(&shown, &error));
    QCOMPARE(numbers.ContactCategories(), shown);
    // No list: no categories, and none is made.
    QVERIFY(QFile::remove(m_state->app.paths.CategoryTable));
    QVERIFY(numbers.ContactCategories().isEmpty());
    QVERIFY(!QFile::exists(m_state->app.paths.CategoryTable));
}

QTEST_MAIN(TestContactNumbers)
#include "tst_contactnumbers.moc"
