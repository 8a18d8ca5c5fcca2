// SPDX-License-Identifier: GPL-3.0-or-later
// Import and export through the list pages' buttons, as a user does them; the contacts'
// birthdays in the diary and their morning announcement.
#include "organizer/BirthdayReminder.h"
#include "organizer/BirthdayStrip.h"
#include "organizer/ContactsPage.h"
#include "organizer/DiaryPage.h"
#include "organizer/ListExchange.h"
#include "organizer/OrganizerTables.h"
#include "organizer/PickListDialog.h"
#include "organizer/TImportPreview.h"
#include "organizer/TasksPage.h"
#include "organizer/engine/Exchange.h"
#include "organizer/engine/Photo.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ini/IniFile.h"
#include "support/DialogAnswers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"
#include "support/TestImages.h"
#include "support/TestOrganizer.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextCharFormat>
#include <QToolBar>
#include <QToolButton>

#include <ctime>
#include <functional>
#include <memory>

using namespace dbf;

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(EXCHANGE_FIXTURES "/") + name;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The organizer's three lists on a folder of their own, their tables open.
struct Lists {
    explicit Lists(const QString& password = QString())
    {
        state =
            std::make_unique<TestOrganizer>(folder.paths(), folder.filePath(QStringLiteral("key")));
        state->app.paths.createStartupFolders();
        state->app.MainPassword = password;
        state->DiaryDay = QDate(2024, 3, 15);
        QString error;
        if (!OpenOrganizerTables(*state, &error))
            qFatal("%s", qPrintable(error));
        tasks = std::make_unique<TasksPage>();
        tasks->attach(*state);
        diary = std::make_unique<DiaryPage>();
        diary->attach(*state, tasks->picker());
        contacts = std::make_unique<ContactsPage>();
        contacts->attach(*state);
    }

    TestDataFolder folder;
    std::unique_ptr<TestOrganizer> state;
    std::unique_ptr<TasksPage> tasks;
    std::unique_ptr<DiaryPage> diary;
    std::unique_ptr<ContactsPage> contacts;
};

// Clicks the page's toolbar button of the action, as a user does.
void clickToolButton(ListPage& page, const QString& action)
{
    auto* found = page.findChild<QAction*>(action);
    QVERIFY2(found, qPrintable(action));
    auto* button = qobject_cast<QToolButton*>(page.toolBar()->widgetForAction(found));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

bool waitForExchange(ListPage& page)
{
    return QTest::qWaitFor([&page] { return !page.exchange()->busy(); }, 15000);
}

// Imports the file through the page's "Импорт": the file chosen, the preview accepted (after
// `inPreview` has done what it does in it), the summary read. Returns the summary.
QString importThroughTheButton(ListPage& page, const QString& action, const QString& path,
                               const std::function<void(TImportPreview&)>& inPreview = {})
{
    ScriptedPrompter prompter;
    prompter.chooseFile(path);
    prompter.answerDialog(InDialog<TImportPreview>([&](TImportPreview& preview) {
        if (inPreview)
            inPreview(preview);
        QTest::mouseClick(preview.importButton(), Qt::LeftButton);
    }));
    prompter.pressButton(PromptButton::Ok);
    clickToolButton(page, action);
    if (!waitForExchange(page))
        return QStringLiteral("(the import did not end)");
    if (!prompter.problems().isEmpty())
        return prompter.problems().join(u'\n');
    return prompter.lastAsked().text;
}

QString exportThroughAction(ListPage& page, QAction* action, const QString& path)
{
    ScriptedPrompter prompter;
    prompter.chooseFile(path);
    prompter.pressButton(PromptButton::Ok);
    action->trigger();
    if (!waitForExchange(page))
        return QStringLiteral("(the export did not end)");
    if (!prompter.problems().isEmpty())
        return prompter.problems().join(u'\n');
    return prompter.lastAsked().text;
}

// Every record of the table with every value, in file order.
QList<RecordValues> recordsOf(DbfTable& table)
{
    QList<RecordValues> records;
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (table.setRecNo(recno) && !table.isDeleted())
            records << RecordValuesOf(table);
    }
    return records;
}

bool appendRecord(DbfTable& table, const RecordValues& values)
{
    if (!table.isOpen() || !table.append())
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant& value = it.value();
        bool ok = true;
        if (value.typeId() == QMetaType::QDate)
            ok = table.setDate(it.key(), value.toDate());
        else if (value.typeId() == QMetaType::LongLong)
            ok = table.setInteger(it.key(), value.toLongLong());
        else if (value.typeId() == QMetaType::Double)
            ok = table.setFloat(it.key(), value.toDouble());
        else if (value.typeId() == QMetaType::QByteArray)
            ok = table.setBytes(it.key(), value.toByteArray());
        else
            ok = table.setString(it.key(), value.toString());
        if (!ok)
            return false;
    }
    return table.post();
}

struct RecordingBirthdays : BirthdayService {
    std::optional<QTime> from;
    QStringList told;
    std::optional<QTime> BirthdayTime() override { return from; }
    void AnnounceBirthdays(const QString& text) override { told << text; }
};

} // namespace

class TestExchangePages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachExportFormIsImportedThroughItsPage_data();
    void eachExportFormIsImportedThroughItsPage();
    void importedEventsGetTheirReminders();
    void aBrokenFileChangesNothing();
    void whatWentOutComesBackTheSame_data();
    void whatWentOutComesBackTheSame();
    void duplicatesAreLeftOutUnlessWanted();
    void theSelectionIsExportedFromTheContextMenu();
    void anEncipheredTableStaysEnciphered();
    void aFileTooBigIsRefusedBeforeItIsRead();
    void birthdaysAreShownOnTheirDay();
    void birthdaysAreToldOnceInTheMorning();
};

void TestExchangePages::initTestCase()
{
    qputenv("TZ", "Europe/Moscow");
    tzset();
}

void TestExchangePages::eachExportFormIsImportedThroughItsPage_data()
{
    QTest::addColumn<int>("page"); // 0 contacts, 1 diary, 2 tasks
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("titles"); // what the table holds afterwards
    QTest::addColumn<QStringList>("picks");  // the pick list afterwards

    QTest::newRow("Android, vCard 2.1 in UTF-8")
        << 0 << "android-2.1.vcf"
        << "Добавлено: 2, пропущено: 0."
        << QStringList(
               {QStringLiteral("Петров Иван +7 916 123-45-67"), QStringLiteral("Смирнова Анна ")})
        << QStringList();
    QTest::newRow("Outlook, vCard 2.1 in Windows-1251")
        << 0 << "outlook-2.1-cp1251.vcf"
        << "Добавлено: 1, пропущено: 0." << QStringList({QStringLiteral("Кузнецов Пётр ")})
        << QStringList();
    QTest::newRow("Google, vCard 3.0 with a photo")
        << 0 << "google-3.0.vcf"
        << "Добавлено: 2, пропущено: 0."
        << QStringList({QStringLiteral("Соколова Мария +7 (926) 555-01-02"),
                        QStringLiteral(" Олег 8-926-555-77-88")})
        << QStringList({QStringLiteral("Друзья")});
    QTest::newRow("vCard 4.0") << 0 << "rfc6350-4.0.vcf"
                               << "Добавлено: 2, пропущено: 0."
                               << QStringList({QStringLiteral("Perreault Simon "),
                                               QStringLiteral("Орлова Елена +7 999 000-11-22")})
                               << QStringList({QStringLiteral("Семья")});
    QTest::newRow("events with a time zone, an alarm and a repeat")
        << 1 << "calendar.ics"
        << "Добавлено: 12, пропущено: 1 (1 с ошибками)."
        << QStringList(
               {QStringLiteral("20240315 10:00 Планёрка по проекту"),
                QStringLiteral("20240316 10:00 Звонок поставщику"),
                QStringLiteral("20240320  Субботник"), QStringLiteral("20240318 09:00 Летучка"),
                QStringLiteral("20240325 09:00 Летучка"), QStringLiteral("20240415 09:00 Летучка"),
                QStringLiteral("20240422 09:00 Летучка"), QStringLiteral("20240429 09:00 Летучка"),
                QStringLiteral("20240506 09:00 Летучка"), QStringLiteral("20240513 09:00 Летучка"),
                QStringLiteral("20240520 09:00 Летучка"),
                QStringLiteral("20240409 11:00 Летучка (перенесена)")})
        << QStringList({QStringLiteral("Работа")});
    QTest::newRow("tasks") << 2 << "calendar.ics"
                           << "Добавлено: 2, пропущено: 0."
                           << QStringList({QStringLiteral("Сдать квартальный отчёт 40 0"),
                                           QStringLiteral("Продлить страховку 100 1")})
                           << QStringList({QStringLiteral("Отчёты")});
}

void TestExchangePages::eachExportFormIsImportedThroughItsPage()
{
    QFETCH(int, page);
    QFETCH(QString, file);
    QFETCH(QString, summary);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, picks);
    TestClock clock(QDateTime(QDate(2024, 3, 14), QTime(10, 0)));
    Lists lists;
    ListPage* pages[] = {lists.contacts.get(), lists.diary.get(), lists.tasks.get()};
    const char* actions[] = {"ImportCntcAction", "ImportEventAction", "ImportTaskAction"};
    const QString said =
        importThroughTheButton(*pages[page], QString::fromLatin1(actions[page]), fixture(file));
    QVERIFY2(said.startsWith(summary), qPrintable(said));

    DbfTable* tables[] = {&lists.state->TableCntc, &lists.state->TableEvent,
                          &lists.state->TableTask};
    QStringList got;
    for (const RecordValues& r : recordsOf(*tables[page])) {
        auto v = [&r](const char* field) {
            return r.value(QString::fromLatin1(field)).toString();
        };
        if (page == 0)
            got << v("SURNAME") + u' ' + v("NAME") + u' ' + v("MOBILEHOME");
        else if (page == 1)
            got << v("DATE") + u' ' + v("TIME") + u' ' + v("TEMA");
        else
            got << v("TEMA") + u' ' + v("PREPARE") + u' ' + v("ARCHIVE");
    }
    QCOMPARE(got, titles);
    QStringList names;
    DbfTable pickList;
    QVERIFY(pickList.open(page == 0 ? lists.state->app.paths.CategoryTable
                                    : lists.state->app.paths.ProjectTable,
                          QString()));
    for (bool ok = pickList.first(); ok; ok = pickList.next())
        names << pickList.asString(QStringLiteral("NAME"));
    QCOMPARE(names, picks);
    // The list shows what it holds now: the contacts and tasks all of them, the diary its day.
    const int shown = pages[page]->model()->rowCount();
    QCOMPARE(shown, page == 1 ? 1 : int(titles.size()));
}

void TestExchangePages::importedEventsGetTheirReminders()
{
    TestClock clock(QDateTime(QDate(2024, 3, 14), QTime(10, 0)));
    Lists lists;
    const QString said = importThroughTheButton(*lists.diary, QStringLiteral("ImportEventAction"),
                                                fixture(QStringLiteral("calendar.ics")));
    QVERIFY2(said.startsWith(QStringLiteral("Добавлено: 12")), qPrintable(said));
    QStringList keys;
    for (const QString& entry : std::as_const(lists.state->ReminderList))
        keys << entry.left(12) + u' ' + entry.mid(12).trimmed();
    QCOMPARE(keys, QStringList({QStringLiteral("202403150945 Планёрка по проекту"),
                                QStringLiteral("202403160830 Звонок поставщику")}));
    // The summary tells of the repeating event and of the tasks left for their page.
    QVERIFY(said.contains(QStringLiteral("повторяющееся событие «Летучка» внесено как 8")));
    QVERIFY(said.contains(QStringLiteral("странице «Задачи»")));
    QVERIFY(said.contains(QStringLiteral("строка 72: у события нет даты начала")));
}

void TestExchangePages::aBrokenFileChangesNothing()
{
    Lists lists;
    ScriptedPrompter prompter;
    QString error;
    QVERIFY(appendRecord(lists.state->TableCntc,
                         {{QStringLiteral("SURNAME"), QStringLiteral("Было")}}));
    const QByteArray before = fileBytes(lists.state->app.paths.ContactTable);
    // A download cut short: the second card has no end.
    const QString path = lists.folder.write(QStringLiteral("cut.vcf"),
                                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иван "
                                            "Петров\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
                                            "FN:Анна\r\nTEL:+7 9");
    prompter.chooseFile(path);
    prompter.pressButton(PromptButton::Ok);
    clickToolButton(*lists.contacts, QStringLiteral("ImportCntcAction"));
    QVERIFY(waitForExchange(*lists.contacts));
    QVERIFY2(prompter.problems().isEmpty(), qPrintable(prompter.problems().join(u'\n')));
    QVERIFY(prompter.lastAsked().text.startsWith(QStringLiteral("Файл обрывается")));
    QVERIFY(prompter.lastAsked().text.contains(QStringLiteral("Ничего не добавлено")));
    QCOMPARE(prompter.lastAsked().icon, PromptIcon::Warning);
    QCOMPARE(fileBytes(lists.state->app.paths.ContactTable), before);
    QVERIFY(lists.contacts->isEnabled());
}

void TestExchangePages::whatWentOutComesBackTheSame_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("exportAction");
    QTest::newRow("contacts, vCard 3.0") << 0 << "ExportCntcActionV3";
    QTest::newRow("contacts, vCard 4.0") << 0 << "ExportCntcActionV4";
    QTest::newRow("events") << 1 << "ExportEventAction";
    QTest::newRow("tasks") << 2 << "ExportTaskAction";
}

void TestExchangePages::whatWentOutComesBackTheSame()
{
    QFETCH(int, page);
    QFETCH(QString, exportAction);
    TestClock clock(QDateTime(QDate(2024, 3, 14), QTime(10, 0)));
    Lists from;
    QImage photo;
    QString error;
    QVERIFY(DecodeJpeg(MakeTestJpeg(30, 40), &photo, &error));
    const QList<RecordValues> contacts = {
        {{QStringLiteral("SURNAME"), QStringLiteral("Петров")},
         {QStringLiteral("NAME"), QStringLiteral("Иван")},
         {QStringLiteral("PATRONYMIC"), QStringLiteral("Сергеевич")},
         {QStringLiteral("DATEBEG"), QDate(1984, 3, 15)},
         {QStringLiteral("PHONEHOME"), QStringLiteral("+7 495 111-22-33")},
         {QStringLiteral("MOBILEHOME"), QStringLiteral("+7 916 123-45-67")},
         {QStringLiteral("FAXWORK"), QStringLiteral("+7 495 444-55-67")},
         {QStringLiteral("EMAILWORK"), QStringLiteral("ivan@firma.example.ru")},
         {QStringLiteral("ADRESSHOME"), QStringLiteral("Москва, ул. Ленина, 5; кв. 12")},
         {QStringLiteral("FIRMA"), QStringLiteral("ООО «Ромашка»")},
         {QStringLiteral("POSITION"), QStringLiteral("Инженер")},
         {QStringLiteral("CATEGORY"), QStringLiteral("Работа")},
         {QStringLiteral("ARCHIVE"), qint64(0)},
         {QStringLiteral("NOTE"), QStringLiteral("Первая строка\nвторая, с запятой")},
         {QStringLiteral("FOTO"), EncodePhotoField(photo)}},
        {{QStringLiteral("SURNAME"), QStringLiteral("Смирнова")},
         {QStringLiteral("NAME"), QStringLiteral("Анна")},
         {QStringLiteral("DATEBEG"), QDate(1604, 2, 29)},
         {QStringLiteral("URLHOME"), QStringLiteral("http://anna.example.ru")},
         {QStringLiteral("ARCHIVE"), qint64(1)}},
    };
    const QList<RecordValues> events = {
        {{QStringLiteral("DATE"), qint64(20240315)},
         {QStringLiteral("TIME"), QStringLiteral("10:00")},
         {QStringLiteral("TEMA"), QStringLiteral("Планёрка")},
         {QStringLiteral("PROJECT"), QStringLiteral("Работа")},
         {QStringLiteral("CONTACT"), QStringLiteral("Иван Петров")},
         {QStringLiteral("PLACE"), QStringLiteral("Переговорная")},
         {QStringLiteral("LONG"), QStringLiteral("01:30")},
         {QStringLiteral("BEEP"), QStringLiteral("00:15")},
         {QStringLiteral("IMPORTANT"), QStringLiteral("4")},
         {QStringLiteral("PREPARE"), QStringLiteral("100")},
         {QStringLiteral("NOTE"), QStringLiteral("Повестка")}},
        {{QStringLiteral("DATE"), qint64(20240320)},
         {QStringLiteral("TEMA"), QStringLiteral("Субботник")},
         {QStringLiteral("PREPARE"), QStringLiteral("0")}},
    };
    const QList<RecordValues> tasks = {
        {{QStringLiteral("TEMA"), QStringLiteral("Отчёт")},
         {QStringLiteral("PROJECT"), QStringLiteral("Отчёты")},
         {QStringLiteral("DATEBEG"), QDate(2024, 3, 1)},
         {QStringLiteral("DATEEND"), QDate(2024, 3, 29)},
         {QStringLiteral("IMPORTANT"), QStringLiteral("1")},
         {QStringLiteral("PREPARE"), QStringLiteral("40")},
         {QStringLiteral("PLANTIME"), 12.5},
         {QStringLiteral("FAKTMONEY"), 3500.25},
         {QStringLiteral("FIRMA"), QStringLiteral("Бухгалтерия")},
         {QStringLiteral("PERSONA"), QStringLiteral("Мария")},
         {QStringLiteral("ARCHIVE"), qint64(0)},
         {QStringLiteral("NOTE"), QStringLiteral("Цифры")}},
    };
    const QList<RecordValues>* kept[] = {&contacts, &events, &tasks};
    DbfTable* fromTables[] = {&from.state->TableCntc, &from.state->TableEvent,
                              &from.state->TableTask};
    for (const RecordValues& record : *kept[page])
        QVERIFY(appendRecord(*fromTables[page], record));
    ListPage* fromPages[] = {from.contacts.get(), from.diary.get(), from.tasks.get()};
    fromPages[page]->model()->refresh();

    const QString path =
        from.folder.filePath(page == 0 ? QStringLiteral("out.vcf") : QStringLiteral("out.ics"));
    auto* action = fromPages[page]->findChild<QAction*>(exportAction);
    QVERIFY(action);
    const QString exported = exportThroughAction(*fromPages[page], action, path);
    QVERIFY2(exported.startsWith(QStringLiteral("Экспортировано: ")), qPrintable(exported));
    if (exportAction.endsWith(u"V4"))
        QVERIFY(fileBytes(path).contains("VERSION:4.0"));

    Lists to;
    ListPage* toPages[] = {to.contacts.get(), to.diary.get(), to.tasks.get()};
    const char* imports[] = {"ImportCntcAction", "ImportEventAction", "ImportTaskAction"};
    const QString said =
        importThroughTheButton(*toPages[page], QString::fromLatin1(imports[page]), path);
    QVERIFY2(
        said.startsWith(QStringLiteral("Добавлено: %1, пропущено: 0.").arg(kept[page]->size())),
        qPrintable(said));
    DbfTable* toTables[] = {&to.state->TableCntc, &to.state->TableEvent, &to.state->TableTask};
    const QList<RecordValues> before = recordsOf(*fromTables[page]);
    const QList<RecordValues> after = recordsOf(*toTables[page]);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        for (auto it = before.at(i).cbegin(); it != before.at(i).cend(); ++it) {
            if (it.key() == u"FOTO") {
                QImage a, b;
                QVERIFY(DecodePhotoField(it.value().toByteArray(), &a, &error));
                QVERIFY(DecodePhotoField(after.at(i).value(it.key()).toByteArray(), &b, &error));
                QCOMPARE(b.convertToFormat(QImage::Format_RGB888),
                         a.convertToFormat(QImage::Format_RGB888));
                continue;
            }
            QVERIFY2(after.at(i).value(it.key()) == it.value(),
                     qPrintable(it.key() + u": " + after.at(i).value(it.key()).toString() +
                                QStringLiteral(" / ") + it.value().toString()));
        }
    }
}

void TestExchangePages::duplicatesAreLeftOutUnlessWanted()
{
    Lists lists;
    QVERIFY(appendRecord(lists.state->TableCntc,
                         {{QStringLiteral("SURNAME"), QStringLiteral("Петров")},
                          {QStringLiteral("NAME"), QStringLiteral("Иван")},
                          {QStringLiteral("PHONEWORK"), QStringLiteral("8 (916) 123-45-67")}}));
    const QString path = fixture(QStringLiteral("android-2.1.vcf"));
    bool checked = false;
    QString previewText;
    QString said = importThroughTheButton(*lists.contacts, QStringLiteral("ImportCntcAction"), path,
                                          [&](TImportPreview& preview) {
                                              checked = preview.skipDuplicatesBox()->isChecked();
                                              previewText = preview.summary()->text();
                                          });
    QVERIFY(checked);
    QCOMPARE(previewText,
             QStringLiteral("В файле: 2 контакта. Новых: 1, похожих на уже имеющиеся: 1."));
    QCOMPARE(said, QStringLiteral("Добавлено: 1, пропущено: 1 (1 дубликат)."));
    QCOMPARE(lists.state->TableCntc.recordCount(), 2u);
    // The user wants them all: the one alike is added too.
    said = importThroughTheButton(
        *lists.contacts, QStringLiteral("ImportCntcAction"), path, [](TImportPreview& preview) {
            QTest::mouseClick(preview.skipDuplicatesBox(), Qt::LeftButton);
        });
    QCOMPARE(said, QStringLiteral("Добавлено: 2, пропущено: 0."));
    QCOMPARE(lists.state->TableCntc.recordCount(), 4u);
}

void TestExchangePages::theSelectionIsExportedFromTheContextMenu()
{
    Lists lists;
    for (const char16_t* surname : {u"Алексеев", u"Борисов", u"Волков"})
        QVERIFY(appendRecord(lists.state->TableCntc,
                             {{QStringLiteral("SURNAME"), QString::fromUtf16(surname)},
                              {QStringLiteral("NAME"), QStringLiteral("Имя")}}));
    lists.contacts->applyFilter();
    QTableView* grid = lists.contacts->grid();
    QCOMPARE(grid->model()->rowCount(), 3);
    grid->selectRow(0);
    grid->selectionModel()->select(grid->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(lists.contacts->selectedRecords(), QList<std::uint32_t>({1, 3}));
    QAction* selected = nullptr;
    for (QAction* action : lists.contacts->contextMenu()->actions()) {
        if (action->objectName() == u"ExportSelectedCntcAction")
            selected = action;
    }
    QVERIFY(selected);
    const QString path = lists.folder.filePath(QStringLiteral("two.vcf"));
    QCOMPARE(exportThroughAction(*lists.contacts, selected, path),
             QStringLiteral("Экспортировано: 2 контакта в файл two.vcf."));
    const QByteArray written = fileBytes(path);
    QCOMPARE(written.count("BEGIN:VCARD"), 2);
    QVERIFY(written.contains(QStringLiteral("N:Алексеев;Имя;;;").toUtf8()));
    QVERIFY(written.contains(QStringLiteral("N:Волков;Имя;;;").toUtf8()));
    QVERIFY(written.contains("VERSION:3.0"));
    // With nothing selected there is nothing to export: not even a file is asked for.
    grid->clearSelection();
    ScriptedPrompter nothingAsked;
    selected->trigger();
    QVERIFY(nothingAsked.asked().isEmpty());
    QVERIFY(!lists.contacts->exchange()->busy());
}

void TestExchangePages::anEncipheredTableStaysEnciphered()
{
    const QString password = QStringLiteral("ключ");
    Lists lists(password);
    QVERIFY(lists.state->TableCntc.isEncrypted());
    const QString said = importThroughTheButton(*lists.contacts, QStringLiteral("ImportCntcAction"),
                                                fixture(QStringLiteral("google-3.0.vcf")));
    QVERIFY2(said.startsWith(QStringLiteral("Добавлено: 2")), qPrintable(said));
    DbfTable plain;
    QVERIFY(plain.open(lists.state->app.paths.ContactTable, QString()));
    QVERIFY(plain.isEncrypted() && !plain.isWritable());
    QVERIFY(plain.setRecNo(1));
    QVERIFY(plain.asString(QStringLiteral("SURNAME")) != QStringLiteral("Соколова"));
    DbfTable keyed;
    QVERIFY(keyed.open(lists.state->app.paths.ContactTable, password));
    QVERIFY(keyed.setRecNo(1));
    QCOMPARE(keyed.asString(QStringLiteral("SURNAME")), QStringLiteral("Соколова"));
    DbfTable categories;
    QVERIFY(categories.open(lists.state->app.paths.CategoryTable, password));
    QVERIFY(categories.isEncrypted());
    QVERIFY(categories.first());
    QCOMPARE(categories.asString(QStringLiteral("NAME")), QStringLiteral("Друзья"));
}

void TestExchangePages::aFileTooBigIsRefusedBeforeItIsRead()
{
    Lists lists;
    const QString path = lists.folder.filePath(QStringLiteral("huge.vcf"));
    {
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(kMaxImportFileBytes + 1));
    }
    ScriptedPrompter prompter;
    prompter.chooseFile(path);
    prompter.pressButton(PromptButton::Ok);
    clickToolButton(*lists.contacts, QStringLiteral("ImportCntcAction"));
    QVERIFY(prompter.problems().isEmpty());
    QVERIFY2(prompter.lastAsked().text.contains(QStringLiteral("слишком велик")),
             qPrintable(prompter.lastAsked().text));
    QVERIFY(!lists.contacts->exchange()->busy());
}

void TestExchangePages::birthdaysAreShownOnTheirDay()
{
    Lists lists;
    QVERIFY(
        appendRecord(lists.state->TableCntc, {{QStringLiteral("SURNAME"), QStringLiteral("Петров")},
                                              {QStringLiteral("NAME"), QStringLiteral("Иван")},
                                              {QStringLiteral("DATEBEG"), QDate(1984, 3, 15)}}));
    lists.diary->show();
    lists.diary->calendar()->setDate(QDate(2024, 3, 15));
    lists.diary->showBirthdays();
    BirthdayStrip* strip = lists.diary->birthdays();
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->text(), QStringLiteral("День рождения: Иван Петров, 40 лет"));
    // Not an event: the diary's list of the day stays empty.
    QCOMPARE(lists.diary->model()->rowCount(), 0);
    QCOMPARE(lists.state->TableEvent.recordCount(), 0u);
    QCalendarWidget* calendar = lists.diary->calendar()->calendarWidget();
    QCOMPARE(calendar->dateTextFormat(QDate(2024, 3, 15)).fontWeight(), int(QFont::Bold));
    QVERIFY(
        calendar->dateTextFormat(QDate(2024, 3, 15)).toolTip().contains(QStringLiteral("Иван")));
    QVERIFY(!calendar->dateTextFormat().contains(QDate(2024, 3, 16)));

    lists.diary->calendar()->setDate(QDate(2024, 3, 16));
    QVERIFY(!strip->isVisible());
    // A contact added meanwhile is there the next time the day is shown; every year.
    QVERIFY(appendRecord(lists.state->TableCntc,
                         {{QStringLiteral("SURNAME"), QStringLiteral("Смирнова")},
                          {QStringLiteral("NAME"), QStringLiteral("Анна")},
                          {QStringLiteral("DATEBEG"), QDate(1990, 3, 15)}}));
    lists.diary->calendar()->setDate(QDate(2025, 3, 15));
    QCOMPARE(strip->text(),
             QStringLiteral("Дни рождения: Иван Петров, 41 год; Анна Смирнова, 35 лет"));
}

void TestExchangePages::birthdaysAreToldOnceInTheMorning()
{
    Lists lists;
    RecordingBirthdays service;
    lists.state->services.offer<BirthdayService>(service);
    QVERIFY(
        appendRecord(lists.state->TableCntc, {{QStringLiteral("SURNAME"), QStringLiteral("Петров")},
                                              {QStringLiteral("NAME"), QStringLiteral("Иван")},
                                              {QStringLiteral("DATEBEG"), QDate(1984, 3, 15)}}));
    TestClock clock(QDateTime(QDate(2024, 3, 15), QTime(8, 59, 50)));
    {
        BirthdayReminder reminder(*lists.state);
        // Not chosen in the settings: nothing at any hour.
        clock.set(QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
        reminder.tick();
        QVERIFY(service.told.isEmpty());
    }
    service.from = QTime(9, 0);
    BirthdayReminder reminder(*lists.state);
    clock.set(QDateTime(QDate(2024, 3, 15), QTime(8, 59, 50)));
    reminder.tick();
    QVERIFY(service.told.isEmpty());
    clock.set(QDateTime(QDate(2024, 3, 15), QTime(9, 0, 0)));
    reminder.tick();
    clock.advanceSeconds(10);
    reminder.tick();
    QCOMPARE(service.told,
             QStringList({QStringLiteral("Сегодня день рождения: Иван Петров, 40 лет")}));
    // Started again the same day: told already.
    BirthdayReminder restarted(*lists.state);
    restarted.tick();
    QCOMPARE(service.told.size(), 1);
    // The next day has no birthdays; a year later the same contact is a year older.
    clock.set(QDateTime(QDate(2024, 3, 16), QTime(9, 0)));
    restarted.tick();
    QCOMPARE(service.told.size(), 1);
    clock.set(QDateTime(QDate(2025, 3, 15), QTime(11, 45)));
    restarted.tick();
    QCOMPARE(service.told.last(), QStringLiteral("Сегодня день рождения: Иван Петров, 41 год"));
    lists.state->services.withdraw<BirthdayService>(service);
}

QTEST_MAIN(TestExchangePages)
#include "tst_exchangepages.moc"
