// SPDX-License-Identifier: GPL-3.0-or-later
// vCard and iCalendar read and written, imports planned and written as one step, birthdays.
#include "organizer/OrganizerTables.h"
#include "organizer/engine/Birthdays.h"
#include "organizer/engine/ContactCards.h"
#include "organizer/engine/Exchange.h"
#include "organizer/engine/ICalendar.h"
#include "organizer/engine/Photo.h"
#include "organizer/engine/VCard.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/TableLayer.h"
#include "support/TestDataFolder.h"
#include "support/TestImages.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <ctime>
#include <sys/resource.h>

using namespace dbf;

namespace {

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(EXCHANGE_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray crlf(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace("\n", "\r\n");
    return bytes;
}

// The contacts of a file, as an import would add them.
QList<ImportItem> contactsOf(const QByteArray& bytes)
{
    return ReadImportFile(ExchangeKind::Contacts, bytes, QDateTime()).items;
}

const QDateTime kNow(QDate(2024, 3, 14), QTime(10, 0));

ImportTarget contactTarget(const TestDataFolder& folder, const QString& password = QString())
{
    ImportTarget target;
    target.tablePath = folder.filePath(QStringLiteral("BASE/contact.dbf"));
    target.layout = &ContactTableLayout();
    target.pickListPath = folder.filePath(QStringLiteral("DICT/category.dbf"));
    target.pickLayout = &CategoryTableLayout();
    target.password = password;
    return target;
}

QStringList namesOf(const QString& path, const QString& password = QString())
{
    DbfTable table;
    QStringList names;
    if (!table.open(path, password))
        return names;
    for (bool ok = table.first(); ok; ok = table.next())
        names << table.asString(QStringLiteral("NAME")) + u' ' +
                     table.asString(QStringLiteral("SURNAME"));
    return names;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void contactsFromTheExportForms_data();
    void contactsFromTheExportForms();
    void photosAreTakenInlineAndLeftOutByAddress();
    void theCodecUnfoldsDecodesAndUnescapes_data();
    void theCodecUnfoldsDecodesAndUnescapes();
    void aBrokenFileIsRefusedWhole_data();
    void aBrokenFileIsRefusedWhole();
    void aBadCardIsSkippedWithItsLine();
    void writtenLinesAreFoldedAt75Octets();
    void whatCameInGoesOutAndComesBack_data();
    void whatCameInGoesOutAndComesBack();
    void aContactComesBackFromItsCard_data();
    void aContactComesBackFromItsCard();
    void eventsFromACalendar();
    void tasksFromACalendar();
    void anExportedCalendarReadsBackHereAndInPython();
    void duplicatesAreFoundInTheTableAndInTheFile();
    void charactersOutsideTheCodePageAreReplacedAndCounted();
    void aFailingWriteTakesBackEverything();
    void anEncipheredTableStaysEncipheredAndThePickListGrows();
    void theSummaryTellsWhatWasLeftOut();
    void russianWordForms_data();
    void russianWordForms();
    void birthdaysOfADay();
};

void TestExchange::initTestCase()
{
    // Times are converted to the local time of Moscow (UTC+3 all year).
    qputenv("TZ", "Europe/Moscow");
    tzset();
}

void TestExchange::contactsFromTheExportForms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    const QString android = QStringLiteral("android-2.1.vcf");
    QTest::newRow("2.1 utf-8 surname") << android << 0 << "SURNAME"
                                       << "Петров";
    QTest::newRow("2.1 utf-8 name") << android << 0 << "NAME"
                                    << "Иван";
    QTest::newRow("2.1 CELL") << android << 0 << "MOBILEHOME"
                              << "+7 916 123-45-67";
    QTest::newRow("2.1 HOME") << android << 0 << "PHONEHOME"
                              << "+7 495 111-22-33";
    QTest::newRow("2.1 WORK") << android << 0 << "PHONEWORK"
                              << "+7 495 444-55-66";
    QTest::newRow("2.1 second mobile in the notes") << android << 0 << "NOTE"
                                                    << "Телефон (cell): +7 903 765-43-21";
    QTest::newRow("2.1 birthday") << android << 0 << "DATEBEG"
                                  << "1984-03-15";
    QTest::newRow("2.1 soft line break")
        << android << 1 << "NOTE"
        << "Позвонить вечером после семи, спросить про дачу\nТелефон (x-dacha): +7 (4822) "
           "12-34-56";

    const QString outlook = QStringLiteral("outlook-2.1-cp1251.vcf");
    QTest::newRow("cp1251 surname") << outlook << 0 << "SURNAME"
                                    << "Кузнецов";
    QTest::newRow("cp1251 ё") << outlook << 0 << "NAME"
                              << "Пётр";
    QTest::newRow("cp1251 patronymic") << outlook << 0 << "PATRONYMIC"
                                       << "Алексеевич";
    QTest::newRow("cp1251 ORG and unit") << outlook << 0 << "FIRMA"
                                         << "ЗАО «Вектор», Отдел снабжения";
    QTest::newRow("cp1251 TITLE") << outlook << 0 << "POSITION"
                                  << "Начальник отдела";
    QTest::newRow("cp1251 work fax") << outlook << 0 << "FAXWORK"
                                     << "(812) 333-22-12";
    QTest::newRow("cp1251 work address") << outlook << 0 << "ADRESSWORK"
                                         << "Невский пр., 28, Санкт-Петербург, 191186, Россия";
    QTest::newRow("cp1251 e-mail without a place") << outlook << 0 << "EMAILHOME"
                                                   << "kuznetsov@vector.example.ru";
    QTest::newRow("cp1251 note with a line break")
        << outlook << 0 << "NOTE"
        << "Рабочий телефон по будням.\nВ субботу звонить на сотовый.";
    QTest::newRow("cp1251 work URL") << outlook << 0 << "URLWORK"
                                     << "http://www.vector.example.ru/";

    const QString google = QStringLiteral("google-3.0.vcf");
    QTest::newRow("3.0 patronymic") << google << 0 << "PATRONYMIC"
                                    << "Игоревна";
    QTest::newRow("3.0 work e-mail") << google << 0 << "EMAILWORK"
                                     << "m.sokolova@romashka.example.ru";
    QTest::newRow("3.0 escaped commas in ADR") << google << 0 << "ADRESSHOME"
                                               << "ул. Ленина, 5, кв. 12, Москва, 101000, Россия";
    QTest::newRow("3.0 grouped URL, escaped colon") << google << 0 << "URLHOME"
                                                    << "http://maria.example.com";
    QTest::newRow("3.0 first category") << google << 0 << "CATEGORY"
                                        << "Друзья";
    QTest::newRow("3.0 note, the other categories")
        << google << 0 << "NOTE"
        << "Любит чай, не кофе.\nДень рождения отмечает на даче.\nКатегории: myContacts";
    QTest::newRow("3.0 first name only") << google << 1 << "NAME"
                                         << "Олег";
    QTest::newRow("3.0 birthday without a year") << google << 1 << "DATEBEG"
                                                 << "1604-02-29";

    const QString rfc = QStringLiteral("rfc6350-4.0.vcf");
    QTest::newRow("4.0 RFC example ORG") << rfc << 0 << "FIRMA"
                                         << "Viagenie";
    QTest::newRow("4.0 tel: URI, work") << rfc << 0 << "PHONEWORK"
                                        << "+1-418-656-9254;ext=102";
    QTest::newRow("4.0 quoted type list") << rfc << 0 << "MOBILEWORK"
                                          << "+1-418-262-6501";
    QTest::newRow("4.0 folded ADR") << rfc << 0 << "ADRESSWORK"
                                    << "2875 Laurier, Suite D2-630, Quebec, QC, G1V 2M2, Canada";
    QTest::newRow("4.0 home URL") << rfc << 0 << "URLHOME"
                                  << "http://nomis80.org";
    QTest::newRow("4.0 birthday --MMDD") << rfc << 0 << "DATEBEG"
                                         << "1604-02-03";
    QTest::newRow("4.0 cyrillic, cell") << rfc << 1 << "MOBILEHOME"
                                        << "+7 999 000-11-22";
    QTest::newRow("4.0 birthday yyyymmdd") << rfc << 1 << "DATEBEG"
                                           << "1975-11-30";
    QTest::newRow("4.0 address") << rfc << 1 << "ADRESSHOME"
                                 << "Тверская ул., 7, Москва, Россия";
}

void TestExchange::contactsFromTheExportForms()
{
    QFETCH(QString, file);
    QFETCH(int, card);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const QList<ImportItem> items = contactsOf(fixture(file));
    QVERIFY(card < items.size());
    const ImportItem& item = items.at(card);
    QCOMPARE(item.status, ImportItem::Status::Add);
    const QVariant got = item.values.value(field);
    if (got.typeId() == QMetaType::QDate)
        QCOMPARE(got.toDate().toString(Qt::ISODate), value);
    else
        QCOMPARE(got.toString(), value);
}

void TestExchange::photosAreTakenInlineAndLeftOutByAddress()
{
    // Inline as base64 (2.1), ENCODING=b (3.0) and a data: URI (4.0): the same kind of picture.
    for (const auto& [file, card, format] :
         {std::tuple{"android-2.1.vcf", 0, "jpeg"}, std::tuple{"google-3.0.vcf", 0, "jpeg"},
          std::tuple{"rfc6350-4.0.vcf", 1, "png"}}) {
        const QList<ImportItem> items = contactsOf(fixture(QString::fromLatin1(file)));
        QImage photo;
        QVERIFY2(photo.loadFromData(items.at(card).photo, format), file);
        QCOMPARE(photo.size(), QSize(12, 16));
    }
    // By address: not fetched; the address is kept in the notes and the import says so.
    const ImportPlan plan = ReadImportFile(ExchangeKind::Contacts,
                                           crlf(QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Иван\n"
                                                               "PHOTO;VALUE=uri:https://example."
                                                               "com/ivan.jpg\nEND:VCARD\n")),
                                           kNow);
    QVERIFY(plan.items.at(0).photo.isEmpty());
    QVERIFY(plan.items.at(0)
                .values.value(QStringLiteral("NOTE"))
                .toString()
                .contains(QStringLiteral("https://example.com/ivan.jpg")));
    QCOMPARE(plan.notes.size(), 1);
    QVERIFY(plan.notes.at(0).startsWith(QStringLiteral("Строка 4: фото по ссылке")));
    // Too big: left out, with a note.
    const QByteArray big(int(kMaxPhotoBytes) + 10, 'x');
    const ImportPlan large = ReadImportFile(
        ExchangeKind::Contacts,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Big\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + big.toBase64() +
            "\r\nEND:VCARD\r\n",
        kNow);
    QVERIFY(large.items.at(0).photo.isEmpty());
    QVERIFY(large.notes.value(0).contains(QStringLiteral("больше 4 МБ")));
}

void TestExchange::theCodecUnfoldsDecodesAndUnescapes_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");

    QTest::newRow("3.0 fold drops one blank") << QByteArray("NOTE:ab\r\n  cd") << "ab cd";
    QTest::newRow("escapes") << QByteArray("NOTE:a\\,b\\;c\\\\d\\ne") << "a,b;c\\d\ne";
    QTest::newRow("quoted-printable soft break")
        << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE:=D0=94=D0=B0 =\r\n=D0=BD=D0=B5=D1=82")
        << "Да нет";
    QTest::newRow("charset windows-1251")
        << QByteArray("NOTE;CHARSET=windows-1251:\xcf\xf0\xe8\xe2\xe5\xf2") << "Привет";
    QTest::newRow("raw windows-1251 without a charset")
        << QByteArray("NOTE:\xcf\xf0\xe8\xe2\xe5\xf2") << "Привет";
    QTest::newRow("colon inside a quoted parameter")
        << QByteArray("NOTE;X-A=\"a:b\":value") << "value";
    QTest::newRow("LF line ends") << QByteArray("NOTE:one\n two") << "onetwo";
    QTest::newRow("control characters are no text")
        << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE:a=00b\x0c"
                      "=08\x0c"
                      "c")
        << "abc";
}

void TestExchange::theCodecUnfoldsDecodesAndUnescapes()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    const QByteArray file = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\n" + line + "\r\nEND:VCARD\r\n";
    const VCardFile read = ReadVCards(file);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.cards.size(), 1);
    const VCardProperty* note = read.cards.at(0).first(QStringLiteral("NOTE"));
    QVERIFY(note);
    QCOMPARE(note->value(), value);
}

void TestExchange::aBrokenFileIsRefusedWhole_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const int contacts = int(ExchangeKind::Contacts);
    const int events = int(ExchangeKind::Events);
    QTest::newRow("cut short inside a card")
        << contacts
        << crlf(QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Иван\nEND:VCARD\n"
                               "BEGIN:VCARD\nVERSION:3.0\nFN:Пётр\nTEL:12"))
        << "Файл обрывается";
    QTest::newRow("not a vCard") << contacts << QByteArray("Имя;Телефон\r\nИван;123\r\n")
                                 << "это не файл vCard";
    QTest::newRow("binary") << contacts << QByteArray("BEGIN:VCARD\0\x01\x02", 14)
                            << "двоичные данные";
    QTest::newRow("no card at all") << contacts << QByteArray("\r\n\r\n") << "нет ни одной";
    QTest::newRow("calendar cut short")
        << events
        << crlf(QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\n"
                               "DTSTART:20240315T100000Z\nSUMMARY:Обед\n"))
        << "Файл обрывается";
    QTest::newRow("END of another BEGIN")
        << events
        << crlf(QStringLiteral("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20240315\n"
                               "END:VCALENDAR\n"))
        << "не закрывает";
    QTest::newRow("not a calendar")
        << events << QByteArray("BEGIN:VCARD\r\nEND:VCARD\r\n") << "это не файл iCalendar";
}

void TestExchange::aBrokenFileIsRefusedWhole()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const ImportPlan plan = ReadImportFile(ExchangeKind(kind), bytes, kNow);
    QVERIFY2(plan.error.contains(reason), qPrintable(plan.error));
    QVERIFY(plan.items.isEmpty());
}

void TestExchange::aBadCardIsSkippedWithItsLine()
{
    const ImportPlan plan = ReadImportFile(
        ExchangeKind::Contacts,
        crlf(QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Иван Петров\nEND:VCARD\n"
                            "BEGIN:VCARD\nVERSION:3.0\nTEL:+7 495 000-00-00\nEND:VCARD\n"
                            "BEGIN:VCARD\nVERSION:3.0\nFN:Анна\nэто не строка vCard\nEND:VCARD\n"
                            "BEGIN:VCARD\nVERSION:3.0\nFN:Пётр\n"
                            "BEGIN:VCARD\nVERSION:3.0\nFN:Олег\nEND:VCARD\n")),
        kNow);
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QStringList got;
    for (const ImportItem& item : plan.items)
        got << (item.status == ImportItem::Status::Add ? item.title : item.reason);
    QCOMPARE(got, QStringList({QStringLiteral("Иван Петров"),
                               QStringLiteral("строка 5: у карточки нет ни имени, ни организации"),
                               QStringLiteral("строка 12: строка не по правилам vCard"),
                               QStringLiteral("строка 14: у карточки нет конца (END:VCARD)"),
                               QStringLiteral("Олег")}));
}

void TestExchange::writtenLinesAreFoldedAt75Octets()
{
    const QString note = QString(120, u'ж') + QStringLiteral(", конец; и \\ ещё\nстрока");
    const QByteArray written = VCardLine(QStringLiteral("NOTE"), EscapeVCardText(note));
    for (const QByteArray& line : written.split('\n')) {
        QVERIFY(line.size() <= 76); // 75 octets and the CR
        // No character is cut: each line is whole UTF-8 by itself.
        QCOMPARE(QString::fromUtf8(line).toUtf8(), line);
    }
    const VCardFile read = ReadVCards("BEGIN:VCARD\r\nVERSION:3.0\r\n" + written + "END:VCARD\r\n");
    QCOMPARE(read.cards.value(0).first(QStringLiteral("NOTE"))->value(), note);
}

void TestExchange::whatCameInGoesOutAndComesBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Found by fuzz_vcard: a control character between blanks of a surname once left two blanks
    // behind, which the card written from it no longer gave back.
    QTest::newRow("a control character among blanks")
        << QByteArray("BEGIN:VCARD\rN:r\x0c\x08\x0cg\nEND:VCARD");
    // Found by fuzz_vcard: a value of many tabs, folded, gave a line of blanks alone, which
    // was taken for an empty line: the card written from it did not read.
    QTest::newRow("a value of blanks, folded") << QByteArray("BEGIN:VCARD\nN:Петров\nTEL:1") +
                                                      QByteArray(200, '\t') +
                                                      QByteArray("2\nEND:VCARD");
    // Found by fuzz_vcard: the card of an organisation came back as a person of its name.
    QTest::newRow("an organisation") << QByteArray("BEGIN:VCARD\nORG:=\nEND:VCARD");
    // Found by fuzz_vcard: N with nothing but the patronymic came back as a first name.
    QTest::newRow("a patronymic alone")
        << QByteArray("BEGIN:VCARD\nN:;;Сергеевич;;\nORG:0\nEND:VCARD");
    QTest::newRow("an organisation with its unit")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nORG:ЗАО «Вектор»;Отдел снабжения\nEND:VCARD");
}

void TestExchange::whatCameInGoesOutAndComesBack()
{
    QFETCH(QByteArray, bytes);
    const QList<ImportItem> items = contactsOf(bytes);
    QVERIFY(!items.isEmpty());
    for (const ImportItem& item : items) {
        for (const VCardVersion version : {VCardVersion::V30, VCardVersion::V40}) {
            const QList<ImportItem> back = contactsOf(ContactVCard(item.values, version));
            QCOMPARE(back.size(), 1);
            for (const char* field : {"SURNAME", "NAME", "PATRONYMIC", "FIRMA", "PHONEHOME"})
                QCOMPARE(back.at(0).values.value(QString::fromLatin1(field)).toString(),
                         item.values.value(QString::fromLatin1(field)).toString());
        }
    }
}

void TestExchange::aContactComesBackFromItsCard_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("3.0") << int(VCardVersion::V30);
    QTest::newRow("4.0") << int(VCardVersion::V40);
}

void TestExchange::aContactComesBackFromItsCard()
{
    QFETCH(int, version);
    QImage photo;
    QString error;
    QVERIFY(DecodeJpeg(MakeTestJpeg(40, 30), &photo, &error));
    RecordValues contact{
        {QStringLiteral("SURNAME"), QStringLiteral("Петров-Водкин")},
        {QStringLiteral("NAME"), QStringLiteral("Кузьма")},
        {QStringLiteral("PATRONYMIC"), QStringLiteral("Сергеевич")},
        {QStringLiteral("DATEBEG"), QDate(1878, 11, 5)},
        {QStringLiteral("PHONEHOME"), QStringLiteral("+7 495 111-11-11")},
        {QStringLiteral("FAXHOME"), QStringLiteral("+7 495 111-11-12")},
        {QStringLiteral("MOBILEHOME"), QStringLiteral("+7 916 111-11-13")},
        {QStringLiteral("EMAILHOME"), QStringLiteral("kuzma@example.ru")},
        {QStringLiteral("URLHOME"), QStringLiteral("http://kuzma.example.ru")},
        {QStringLiteral("ADRESSHOME"), QStringLiteral("Хвалынск, ул. Советская; дом 1")},
        {QStringLiteral("FIRMA"), QStringLiteral("Академия художеств")},
        {QStringLiteral("PHONEWORK"), QStringLiteral("+7 812 222-22-21")},
        {QStringLiteral("FAXWORK"), QStringLiteral("+7 812 222-22-22")},
        {QStringLiteral("MOBILEWORK"), QStringLiteral("+7 921 222-22-23")},
        {QStringLiteral("EMAILWORK"), QStringLiteral("pv@academy.example.ru")},
        {QStringLiteral("URLWORK"), QStringLiteral("http://academy.example.ru")},
        {QStringLiteral("ADRESSWORK"), QStringLiteral("Университетская наб., 17")},
        {QStringLiteral("POSITION"), QStringLiteral("Профессор")},
        {QStringLiteral("CATEGORY"), QStringLiteral("Художники, живопись")},
        {QStringLiteral("ARCHIVE"), qint64(1)},
        {QStringLiteral("NOTE"), QStringLiteral("«Купание красного коня», 1912.\nВторая строка.")},
        {QStringLiteral("FOTO"), EncodePhotoField(photo)},
    };
    const QByteArray card = ContactVCard(contact, VCardVersion(version));
    const ImportPlan plan = ReadImportFile(ExchangeKind::Contacts, card, kNow);
    QCOMPARE(plan.items.size(), 1);
    const ImportItem& item = plan.items.at(0);
    for (auto it = contact.cbegin(); it != contact.cend(); ++it) {
        if (it.key() == u"FOTO")
            continue;
        QCOMPARE(item.values.value(it.key()), it.value());
    }
    QImage back;
    QVERIFY(back.loadFromData(item.photo, "PNG"));
    QCOMPARE(back.convertToFormat(QImage::Format_RGB888),
             photo.convertToFormat(QImage::Format_RGB888));
    QCOMPARE(item.pickName, QStringLiteral("Художники, живопись"));
    // A birthday without its year goes out without one.
    contact.insert(QStringLiteral("DATEBEG"), QDate(kUnknownBirthYear, 2, 29));
    const QByteArray yearless = ContactVCard(contact, VCardVersion(version));
    QVERIFY(yearless.contains(version == int(VCardVersion::V30) ? "BDAY:--02-29" : "BDAY:--0229"));
    QCOMPARE(contactsOf(yearless).at(0).values.value(QStringLiteral("DATEBEG")).toDate(),
             QDate(kUnknownBirthYear, 2, 29));
}

void TestExchange::eventsFromACalendar()
{
    const ImportPlan plan =
        ReadImportFile(ExchangeKind::Events, fixture(QStringLiteral("calendar.ics")), kNow);
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QStringList got;
    for (const ImportItem& item : plan.items) {
        const RecordValues& v = item.values;
        got << (item.status == ImportItem::Status::Skipped
                    ? item.reason
                    : QStringList({QString::number(item.line),
                                   v.value(QStringLiteral("DATE")).toString(),
                                   v.value(QStringLiteral("TIME")).toString(),
                                   v.value(QStringLiteral("TEMA")).toString(),
                                   v.value(QStringLiteral("LONG")).toString(),
                                   v.value(QStringLiteral("BEEP")).toString(),
                                   v.value(QStringLiteral("IMPORTANT")).toString(),
                                   v.value(QStringLiteral("PROJECT")).toString()})
                          .join(u'|'));
    }
    const QStringList expected = {
        // 12:00 at UTC+5 is 10:00 in Moscow; the alarm 15 minutes before.
        QStringLiteral("15|20240315|10:00|Планёрка по проекту|01:30|00:15|1|Работа"),
        // 07:00 UTC; the alarm a day before is beyond the diary's lead time, the next one taken.
        QStringLiteral("31|20240316|10:00|Звонок поставщику|00:45|01:30|3|"),
        QStringLiteral("48|20240320||Субботник||||"),
        // Ten Mondays, less the one excluded and the one moved.
        QStringLiteral("55|20240318|09:00|Летучка|00:30|||"),
        QStringLiteral("55|20240325|09:00|Летучка|00:30|||"),
        QStringLiteral("55|20240415|09:00|Летучка|00:30|||"),
        QStringLiteral("55|20240422|09:00|Летучка|00:30|||"),
        QStringLiteral("55|20240429|09:00|Летучка|00:30|||"),
        QStringLiteral("55|20240506|09:00|Летучка|00:30|||"),
        QStringLiteral("55|20240513|09:00|Летучка|00:30|||"),
        QStringLiteral("55|20240520|09:00|Летучка|00:30|||"),
        QStringLiteral("64|20240409|11:00|Летучка (перенесена)|00:30|||"),
        QStringLiteral("строка 72: у события нет даты начала (DTSTART)"),
    };
    QCOMPARE(got, expected);
    QCOMPARE(plan.items.at(0).values.value(QStringLiteral("PLACE")).toString(),
             QStringLiteral("Переговорная 3"));
    QCOMPARE(plan.items.at(0).values.value(QStringLiteral("NOTE")).toString(),
             QStringLiteral("Повестка:\n1. Сроки\n2. Бюджет, смета\nКатегории: Важное"));
    QCOMPARE(plan.notes,
             QStringList({QStringLiteral("Строка 55: повторяющееся событие «Летучка» внесено как 8 "
                                         "событий на ближайшие 12 месяцев."),
                          QStringLiteral("В файле ещё 2 задачи: их импортируют на странице "
                                         "«Задачи».")}));
}

void TestExchange::tasksFromACalendar()
{
    const ImportPlan plan =
        ReadImportFile(ExchangeKind::Tasks, fixture(QStringLiteral("calendar.ics")), kNow);
    QCOMPARE(plan.items.size(), 2);
    const RecordValues& report = plan.items.at(0).values;
    QCOMPARE(report.value(QStringLiteral("TEMA")).toString(),
             QStringLiteral("Сдать квартальный отчёт"));
    QCOMPARE(report.value(QStringLiteral("DATEBEG")).toDate(), QDate(2024, 3, 1));
    QCOMPARE(report.value(QStringLiteral("DATEEND")).toDate(), QDate(2024, 3, 29));
    QCOMPARE(report.value(QStringLiteral("IMPORTANT")).toString(), QStringLiteral("2"));
    QCOMPARE(report.value(QStringLiteral("PREPARE")).toString(), QStringLiteral("40"));
    QCOMPARE(report.value(QStringLiteral("ARCHIVE")).toLongLong(), 0LL);
    QCOMPARE(report.value(QStringLiteral("PROJECT")).toString(), QStringLiteral("Отчёты"));
    QCOMPARE(report.value(QStringLiteral("NOTE")).toString(),
             QStringLiteral("Взять цифры у бухгалтерии"));
    const RecordValues& done = plan.items.at(1).values;
    QCOMPARE(done.value(QStringLiteral("ARCHIVE")).toLongLong(), 1LL);
    QCOMPARE(done.value(QStringLiteral("PREPARE")).toString(), QStringLiteral("100"));
    QCOMPARE(done.value(QStringLiteral("DATEEND")).toDate(), QDate(2024, 3, 10));
    QVERIFY(plan.notes.value(0).contains(QStringLiteral("6 событий")));
}

void TestExchange::anExportedCalendarReadsBackHereAndInPython()
{
    const QList<RecordValues> events = {
        {{QStringLiteral("DATE"), qint64(20240315)},
         {QStringLiteral("TIME"), QStringLiteral("10:00")},
         {QStringLiteral("TEMA"), QStringLiteral("Планёрка, отдел; «Север»")},
         {QStringLiteral("PROJECT"), QStringLiteral("Работа")},
         {QStringLiteral("CONTACT"), QStringLiteral("Иван Петров")},
         {QStringLiteral("PLACE"), QStringLiteral("Переговорная 3")},
         {QStringLiteral("LONG"), QStringLiteral("01:30")},
         {QStringLiteral("BEEP"), QStringLiteral("00:15")},
         {QStringLiteral("IMPORTANT"), QStringLiteral("2")},
         {QStringLiteral("PREPARE"), QStringLiteral("50")},
         {QStringLiteral("NOTE"), QStringLiteral("Первая строка\nвторая")}},
        {{QStringLiteral("DATE"), qint64(20240320)},
         {QStringLiteral("TIME"), QString()},
         {QStringLiteral("TEMA"), QStringLiteral("Субботник")},
         {QStringLiteral("PREPARE"), QStringLiteral("0")}},
        {{QStringLiteral("DATE"), qint64(0)}, {QStringLiteral("TEMA"), QStringLiteral("Без даты")}},
    };
    int left = 0;
    const QByteArray written = EventsCalendar(events, kNow, &left);
    QCOMPARE(left, 1);
    const ImportPlan plan = ReadImportFile(ExchangeKind::Events, written, kNow);
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QCOMPARE(plan.items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        for (auto it = events.at(i).cbegin(); it != events.at(i).cend(); ++it)
            QCOMPARE(plan.items.at(i).values.value(it.key()).toString(), it.value().toString());
    }

    // A second reader, independent of libical: Python's icalendar, with Debian's interpreter
    // (python3-icalendar; scripts/test.sh installs it).
    TestDataFolder folder;
    const QString path = folder.write(QStringLiteral("events.ics"), written);
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "from icalendar import Calendar\n"
                        "cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                        "for e in cal.walk('VEVENT'):\n"
                        "    start = e.decoded('dtstart')\n"
                        "    d = e.get('duration')\n"
                        "    alarms = [a.decoded('trigger') for a in e.walk('VALARM')]\n"
                        "    print('|'.join([str(e.get('summary')), start.isoformat(),\n"
                        "        str(int(d.dt.total_seconds() // 60)) if d else '',\n"
                        "        ','.join(str(int(t.total_seconds() // 60)) for t in alarms),\n"
                        "        str(e.get('location') or ''), str(e.get('priority') or '')]))\n"),
         path});
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(u'\n');
    QCOMPARE(lines, QStringList(
                        {QStringLiteral("Планёрка, отдел; «Север»|2024-03-15T07:00:00+00:00|90|-15|"
                                        "Переговорная 3|3"),
                         QStringLiteral("Субботник|2024-03-20||||")}));
    QVERIFY2(python.readAllStandardError().isEmpty(), "Python read the file without complaint");

    // Tasks the same way.
    const QList<RecordValues> tasks = {
        {{QStringLiteral("TEMA"), QStringLiteral("Отчёт")},
         {QStringLiteral("PROJECT"), QStringLiteral("Отчёты")},
         {QStringLiteral("DATEBEG"), QDate(2024, 3, 1)},
         {QStringLiteral("DATEEND"), QDate(2024, 3, 29)},
         {QStringLiteral("IMPORTANT"), QStringLiteral("5")},
         {QStringLiteral("PREPARE"), QStringLiteral("100")},
         {QStringLiteral("PLANTIME"), 12.5},
         {QStringLiteral("PLANMONEY"), 3000.0},
         {QStringLiteral("FAKTTIME"), 14.25},
         {QStringLiteral("FAKTMONEY"), 3500.5},
         {QStringLiteral("FIRMA"), QStringLiteral("ООО «Ромашка»")},
         {QStringLiteral("PERSONA"), QStringLiteral("Мария Соколова")},
         {QStringLiteral("ARCHIVE"), qint64(1)},
         {QStringLiteral("NOTE"), QStringLiteral("Заметка")}},
    };
    const ImportPlan back =
        ReadImportFile(ExchangeKind::Tasks, TasksCalendar(tasks, kNow, &left), kNow);
    QCOMPARE(back.items.size(), 1);
    for (auto it = tasks.at(0).cbegin(); it != tasks.at(0).cend(); ++it)
        QCOMPARE(back.items.at(0).values.value(it.key()), it.value());
}

void TestExchange::duplicatesAreFoundInTheTableAndInTheFile()
{
    TestDataFolder folder;
    const ImportTarget target = contactTarget(folder);
    QDir().mkpath(folder.filePath(QStringLiteral("BASE")));
    DbfTable table;
    QString error;
    QVERIFY(OpenTable(table, target.tablePath, QString(), target.layout, &error));
    QVERIFY(table.append() &&
            table.setString(QStringLiteral("SURNAME"), QStringLiteral("Петров")) &&
            table.setString(QStringLiteral("NAME"), QStringLiteral("Иван")) &&
            table.setString(QStringLiteral("MOBILEWORK"), QStringLiteral("8 (916) 123-45-67")) &&
            table.post());
    table.close();
    ImportPlan plan = ReadImportFile(
        ExchangeKind::Contacts,
        crlf(QStringLiteral(
            // The same name and the same number, written another way: a duplicate.
            "BEGIN:VCARD\nVERSION:3.0\nN:Петров;Иван;;;\nTEL;TYPE=CELL:+7 916 "
            "123-45-67\nEND:VCARD\n"
            // The same name, nothing else in common: another person.
            "BEGIN:VCARD\nVERSION:3.0\nN:Петров;Иван;;;\nTEL:+7 495 000-00-01\nEND:VCARD\n"
            // The same number, another name: another person.
            "BEGIN:VCARD\nVERSION:3.0\nN:Петрова;Мария;;;\nTEL:+7 916 123-45-67\nEND:VCARD\n"
            // Twice in the file, by e-mail in another letter case.
            "BEGIN:VCARD\nVERSION:3.0\nFN:Олег Сидоров\nEMAIL:Oleg@Example.ru\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:3.0\nFN:олег сидоров\nEMAIL:oleg@example.ru\nEND:VCARD\n")),
        kNow);
    QVERIFY(CompareWithTables(plan, target, &error));
    QStringList got;
    for (const ImportItem& item : plan.items)
        got << (item.status == ImportItem::Status::Duplicate ? item.reason : QStringLiteral("+"));
    QCOMPARE(got, QStringList({QStringLiteral("уже есть: Иван Петров"), QStringLiteral("+"),
                               QStringLiteral("+"), QStringLiteral("+"),
                               QStringLiteral("повторяет карточку из строки 16")}));
}

void TestExchange::charactersOutsideTheCodePageAreReplacedAndCounted()
{
    const ImportPlan plan = ReadImportFile(
        ExchangeKind::Contacts,
        crlf(QStringLiteral("BEGIN:VCARD\nVERSION:4.0\nFN:Zoë Łukasz\nN:Łukasz;Zoë 😀;;;\n"
                            "NOTE:№ 5 — «да» €\nEND:VCARD\n")),
        kNow);
    const ImportItem& item = plan.items.at(0);
    QCOMPARE(item.values.value(QStringLiteral("SURNAME")).toString(), QStringLiteral("?ukasz"));
    // The surrogate pair of the smiley is one character, one "?".
    QCOMPARE(item.values.value(QStringLiteral("NAME")).toString(), QStringLiteral("Zo? ?"));
    QCOMPARE(item.values.value(QStringLiteral("NOTE")).toString(), QStringLiteral("№ 5 — «да» €"));
    QCOMPARE(item.replaced, 3);
    QVERIFY(ImportPreviewText(plan).contains(QStringLiteral("заменено на «?»: 3")));
}

void TestExchange::aFailingWriteTakesBackEverything()
{
    TestDataFolder folder;
    const ImportTarget target = contactTarget(folder);
    QDir().mkpath(folder.filePath(QStringLiteral("BASE")));
    QDir().mkpath(folder.filePath(QStringLiteral("DICT")));
    {
        DbfTable table;
        QString error;
        QVERIFY(OpenTable(table, target.tablePath, QString(), target.layout, &error));
        QVERIFY(table.append() &&
                table.setString(QStringLiteral("SURNAME"), QStringLiteral("Было")) &&
                table.setString(QStringLiteral("NOTE"), QString(700, u'ж')) && table.post());
    }
    QString cards;
    for (int i = 0; i < 40; ++i)
        cards += QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nN:Фамилия%1;Имя;;;\nCATEGORIES:Новая\n"
                                "NOTE:%2\nEND:VCARD\n")
                     .arg(i)
                     .arg(QString(700, u'я'));
    ImportPlan plan = ReadImportFile(ExchangeKind::Contacts, crlf(cards), kNow);
    QString error;
    QVERIFY(CompareWithTables(plan, target, &error));
    const QString memo = folder.filePath(QStringLiteral("BASE/contact.dbt"));
    const QByteArray tableBefore = fileBytes(target.tablePath);
    const QByteArray memoBefore = fileBytes(memo);

    // The disk fills up part way: the files may not grow much beyond what they are.
    rlimit before{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = rlim_t(std::max(tableBefore.size(), memoBefore.size()) + 8 * 1024);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    ImportOutcome outcome;
    const bool committed = CommitImport(plan, true, target, &outcome, &error);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousSignal);

    QVERIFY(!committed);
    QVERIFY(!error.isEmpty());
    QVERIFY(outcome.addedItems.isEmpty());
    QCOMPARE(fileBytes(target.tablePath), tableBefore);
    QCOMPARE(fileBytes(memo), memoBefore);
    QCOMPARE(namesOf(target.pickListPath), QStringList());
    // With room again, the same plan goes in whole.
    QVERIFY2(CommitImport(plan, true, target, &outcome, &error), qPrintable(error));
    QCOMPARE(outcome.addedItems.size(), 40);
    QCOMPARE(namesOf(target.tablePath).size(), 41);
}

void TestExchange::anEncipheredTableStaysEncipheredAndThePickListGrows()
{
    TestDataFolder folder;
    const QString password = QStringLiteral("ключ");
    const ImportTarget target = contactTarget(folder, password);
    QDir().mkpath(folder.filePath(QStringLiteral("BASE")));
    QDir().mkpath(folder.filePath(QStringLiteral("DICT")));
    {
        DbfTable categories;
        QString error;
        QVERIFY(OpenTable(categories, target.pickListPath, password, target.pickLayout, &error));
        QVERIFY(categories.append() &&
                categories.setString(QStringLiteral("NAME"), QStringLiteral("Друзья")) &&
                categories.post());
    }
    ImportPlan plan =
        PlanImport(ExchangeKind::Contacts, fixture(QStringLiteral("google-3.0.vcf")), target, kNow);
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QCOMPARE(plan.newPickNames, QStringList());
    plan.items[1].values.insert(QStringLiteral("CATEGORY"), QStringLiteral("Соседи"));
    plan.items[1].pickName = QStringLiteral("Соседи");
    ImportOutcome outcome;
    QString error;
    QVERIFY2(CommitImport(plan, true, target, &outcome, &error), qPrintable(error));

    DbfTable table;
    QVERIFY(table.open(target.tablePath, password));
    QVERIFY(table.isEncrypted() && table.isWritable());
    QVERIFY(table.setRecNo(1));
    QCOMPARE(table.asString(QStringLiteral("SURNAME")), QStringLiteral("Соколова"));
    QImage photo;
    QVERIFY(DecodePhotoField(table.asBytes(QStringLiteral("FOTO")), &photo, &error));
    QCOMPARE(photo.size(), QSize(12, 16));
    // Without the password the values are unreadable bytes.
    DbfTable plain;
    QVERIFY(plain.open(target.tablePath, QString()));
    QVERIFY(!plain.isWritable());
    QVERIFY(plain.setRecNo(1));
    QVERIFY(plain.asString(QStringLiteral("SURNAME")) != QStringLiteral("Соколова"));
    QCOMPARE(namesOf(target.pickListPath, password).size(), 2);
}

void TestExchange::theSummaryTellsWhatWasLeftOut()
{
    ImportPlan plan;
    plan.kind = ExchangeKind::Contacts;
    for (int i = 0; i < 5; ++i) {
        ImportItem item;
        item.line = 1 + i * 5;
        item.status = i < 2   ? ImportItem::Status::Add
                      : i < 4 ? ImportItem::Status::Duplicate
                              : ImportItem::Status::Skipped;
        item.reason =
            QStringLiteral("строка %1: у карточки нет ни имени, ни организации").arg(item.line);
        item.replaced = i == 0 ? 2 : 0;
        plan.items << item;
    }
    plan.notes << QStringLiteral("Строка 3: фото по ссылке не загружается (http://x).");
    ImportOutcome outcome;
    outcome.addedItems = {0, 1};
    QCOMPARE(ImportSummary(plan, true, outcome),
             QStringLiteral("Добавлено: 2, пропущено: 3 (2 дубликата, 1 с ошибками).\n"
                            "Символов, которых нет в кодировке Windows-1251, заменено на «?»: 2.\n"
                            "Пропущено: строка 21: у карточки нет ни имени, ни организации.\n"
                            "Строка 3: фото по ссылке не загружается (http://x)."));
    outcome.addedItems = {0, 1, 2, 3};
    QVERIFY(ImportSummary(plan, false, outcome)
                .startsWith(QStringLiteral("Добавлено: 4, пропущено: 1 (1 с ошибками).")));
    QCOMPARE(ImportPreviewText(plan),
             QStringLiteral("В файле: 5 контактов. Новых: 2, похожих на уже имеющиеся: 2, не "
                            "читаются: 1.\nСимволов, которых нет в кодировке Windows-1251, "
                            "будет заменено на «?»: 2."));
}

void TestExchange::russianWordForms_data()
{
    QTest::addColumn<int>("years");
    QTest::addColumn<QString>("text");
    for (const auto& [n, text] :
         {std::pair{1, "1 год"}, std::pair{2, "2 года"}, std::pair{4, "4 года"},
          std::pair{5, "5 лет"}, std::pair{11, "11 лет"}, std::pair{12, "12 лет"},
          std::pair{14, "14 лет"}, std::pair{21, "21 год"}, std::pair{22, "22 года"},
          std::pair{40, "40 лет"}, std::pair{101, "101 год"}, std::pair{111, "111 лет"},
          std::pair{112, "112 лет"}})
        QTest::newRow(text) << n << QString::fromUtf8(text);
}

void TestExchange::russianWordForms()
{
    QFETCH(int, years);
    QFETCH(QString, text);
    QCOMPARE(YearsText(years), text);
}

void TestExchange::birthdaysOfADay()
{
    TestDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("contact.dbf"));
    DbfTable table;
    QString error;
    QVERIFY(OpenTable(table, path, QString(), &ContactTableLayout(), &error));
    const struct {
        const char16_t* name;
        const char16_t* surname;
        QDate born;
        int archive;
    } people[] = {{u"Иван", u"Петров", QDate(1984, 3, 15), 0},
                  {u"Анна", u"Смирнова", QDate(kUnknownBirthYear, 3, 15), 0},
                  {u"Пётр", u"Старый", QDate(1950, 3, 15), 1},
                  {u"Олег", u"Високосный", QDate(2000, 2, 29), 0},
                  {u"Мария", u"Другая", QDate(1990, 3, 16), 0}};
    for (const auto& person : people)
        QVERIFY(table.append() &&
                table.setString(QStringLiteral("NAME"), QString::fromUtf16(person.name)) &&
                table.setString(QStringLiteral("SURNAME"), QString::fromUtf16(person.surname)) &&
                table.setDate(QStringLiteral("DATEBEG"), person.born) &&
                table.setInteger(QStringLiteral("ARCHIVE"), person.archive) && table.post());
    QCOMPARE(BirthdayAnnouncement(BirthdaysOn(table, QDate(2024, 3, 15))),
             QStringLiteral("Сегодня дни рождения: Иван Петров, 40 лет; Анна Смирнова"));
    QCOMPARE(BirthdayAnnouncement(BirthdaysOn(table, QDate(2025, 3, 16))),
             QStringLiteral("Сегодня день рождения: Мария Другая, 35 лет"));
    // 29 February: on the 28th in a common year, on its own day in a leap year.
    QCOMPARE(BirthdayAnnouncement(BirthdaysOn(table, QDate(2021, 2, 28))),
             QStringLiteral("Сегодня день рождения: Олег Високосный, 21 год"));
    QVERIFY(BirthdaysOn(table, QDate(2024, 2, 28)).isEmpty());
    QCOMPARE(BirthdaysOn(table, QDate(2024, 2, 29)).value(0).age, 24);
    QVERIFY(BirthdaysOn(table, QDate(2024, 3, 17)).isEmpty());
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
