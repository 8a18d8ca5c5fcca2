// SPDX-License-Identifier: GPL-3.0-or-later
// The list of calls on the telephone page of a running main window: the calls of calls.csv at
// start, newest first, and again after a restart; a call added while the window runs; call back,
// add to the contacts and block a number from it, block also from the list of messages; a double
// click on a call with a message plays it as the list of messages does.
#include "app/TMyDvorlin.h"
#include "organizer/TContact.h"
#include "support/DialogAnswers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDataFolder.h"
#include "telephony/AnsweringMachine.h"
#include "telephony/CallListModel.h"
#include "telephony/MessageInfo.h"
#include "telephony/PhonePage.h"
#include "telephony/TelephonyModule.h"
#include "telephony/engine/CallLog.h"
#include "telephony/engine/CallScreening.h"
#include "ui/PageStatusBar.h"

#include <QAction>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

CallRecord Call(int n, const QString& number, const QString& name, const QString& message = {})
{
    CallRecord record;
    record.time = QDateTime(QDate(2024, 5, n), QTime(10, 30, 5));
    record.number = number;
    record.name = name;
    record.outcome = message.isEmpty() ? CallOutcome::Missed : CallOutcome::ByMachine;
    record.seconds = message.isEmpty() ? 0 : 75;
    record.message = message;
    return record;
}

void ClickTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

// A double click on a cell as a user's comes: a press first, then the double click.
void DoubleClickCell(QAbstractItemView* view, int row, int column)
{
    const QPoint at = view->visualRect(view->model()->index(row, column)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The point of a cell, for a click.
QPoint CellPoint(QAbstractItemView* view, int row, int column)
{
    return view->visualRect(view->model()->index(row, column)).center();
}

QStringList Column(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

} // namespace

class TestPhonePage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callsOfTheFileNewestFirstAcrossARestart();
    void blockFromTheCallsAndTheMessages_data();
    void blockFromTheCallsAndTheMessages();
    void messageWithoutNumberCannotBeBlocked();
    void callBackFillsTheNumberAndCalls();
    void addToContactsOpensANewContact();
    void doubleClickPlaysTheCallsMessage();

private:
    void startWindow();
    TelephonyModule& telephony() { return *m_window->module<TelephonyModule>(); }
    PhonePage& page() { return *m_window->findChild<PhonePage*>(); }
    // The telephone page's list of calls, reached by clicking as the user does.
    QTableView* openCallList();
    void selectCall(int row);
    QString messagesFolder() const { return m_folder->paths().TelFolder; }
    // A message from the caller in the messages folder, with its info file.
    void writeMessage(const QString& entry, const QString& number, const QString& name);
    QList<QJsonObject> blockedEntries() const;

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TMyDvorlin> m_window;
};

void TestPhonePage::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_prompter = std::make_unique<ScriptedPrompter>();
}

void TestPhonePage::cleanup()
{
    m_window.reset();
    QVERIFY2(m_prompter->problems().isEmpty(), qPrintable(m_prompter->problems().join(u"; "_s)));
    m_prompter.reset();
    m_folder.reset();
}

void TestPhonePage::startWindow()
{
    m_window =
        std::make_unique<TMyDvorlin>(m_folder->paths(), m_folder->filePath(u"key/secret.key"_s));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(telephony().callLog());
    // The messages are read on the pool.
    QTRY_VERIFY(!page().messageFolder().reading());
}

QTableView* TestPhonePage::openCallList()
{
    ClickTab(m_window->topPages(), 1);
    QTabWidget* subPages = m_window->subPages(1);
    for (int sub = 0; sub < subPages->count(); ++sub) {
        if (subPages->widget(sub) == &page())
            ClickTab(subPages, sub);
    }
    ClickTab(page().tabs(), 1);
    if (!page().callList()->isVisible())
        return nullptr;
    return page().callList();
}

void TestPhonePage::selectCall(int row)
{
    QTableView* view = page().callList();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(view, row, 1));
    QCOMPARE(view->currentIndex().row(), row);
}

void TestPhonePage::writeMessage(const QString& entry, const QString& number, const QString& name)
{
    const QString wave = messagesFolder() + entry + u".wav"_s;
    m_folder->write(u"TEL/"_s + entry + u".wav"_s, "RIFF");
    MessageInfo info;
    info.number = number;
    info.name = name;
    info.received = QDateTime(QDate(2024, 5, 3), QTime(9, 0));
    info.seconds = 12;
    QString error;
    QVERIFY2(WriteMessageInfo(wave, info, &error), qPrintable(error));
}

QList<QJsonObject> TestPhonePage::blockedEntries() const
{
    QList<QJsonObject> entries;
    const QJsonDocument document = QJsonDocument::fromJson(m_folder->read(u"callfilter.json"_s));
    for (const QJsonValue& entry : document.object().value(u"blocked"_s).toArray())
        entries << entry.toObject();
    return entries;
}

void TestPhonePage::callsOfTheFileNewestFirstAcrossARestart()
{
    QByteArray file = CallLog::HeaderLine();
    for (const CallRecord& call :
         {Call(1, u"+74951110001"_s, u"Первый, \"старый\""_s),
          Call(2, u"201"_s, u"Второй"_s, u"msg2.wav"_s), Call(3, u"+74951110003"_s, u"Третий"_s)})
        file += CallLog::RecordLine(call);
    m_folder->write(u"TEL/calls.csv"_s, file);
    startWindow();
    QTableView* view = openCallList();
    QVERIFY(view);
    const QAbstractItemModel& model = *view->model();
    QCOMPARE(model.columnCount(), 6);
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{u"Время"_s, u"Номер"_s, u"Имя"_s, u"Исход"_s, u"Длительность"_s,
                                   u"Сообщение"_s}));
    QCOMPARE(Column(model, 2), (QStringList{u"Третий"_s, u"Второй"_s, u"Первый, \"старый\""_s}));
    QCOMPARE(model.index(1, 0).data().toString(), u"02.05.2024 10:30:05"_s);
    QCOMPARE(model.index(1, 3).data().toString(), u"автоответчик"_s);
    QCOMPARE(model.index(1, 4).data().toString(), u"1:15"_s);
    QCOMPARE(model.index(1, 5).data().toString(), u"msg2.wav"_s);
    // The list of messages is the other tab, as before.
    QCOMPARE(page().tabs()->tabText(0), u"Сообщения"_s);
    QCOMPARE(page().tabs()->tabText(1), u"Журнал звонков"_s);
    QVERIFY(page().tabs()->widget(0)->isAncestorOf(page().messageList()));

    // A call recorded while the window runs comes in at the top, selection and all kept.
    selectCall(1);
    QVERIFY(telephony().callLog()->append(Call(4, u"+74951110004"_s, u"Четвёртый"_s)));
    QCOMPARE(Column(model, 2).first(), u"Четвёртый"_s);
    QCOMPARE(view->currentIndex().row(), 2);
    QCOMPARE(view->currentIndex().siblingAtColumn(2).data().toString(), u"Второй"_s);

    m_window.reset();
    startWindow();
    QCOMPARE(Column(*openCallList()->model(), 2),
             (QStringList{u"Четвёртый"_s, u"Третий"_s, u"Второй"_s, u"Первый, \"старый\""_s}));
}

void TestPhonePage::blockFromTheCallsAndTheMessages_data()
{
    QTest::addColumn<bool>("fromMessages");
    QTest::newRow("call list") << false;
    QTest::newRow("message list") << true;
}

// The number is in callfilter.json once blocked, with the note; a second time it is not added
// again, and the status line says so.
void TestPhonePage::blockFromTheCallsAndTheMessages()
{
    QFETCH(bool, fromMessages);
    const QString number = u"+7 (495) 222-33-44"_s;
    m_folder->write(u"TEL/calls.csv"_s, CallLog::HeaderLine() +
                                            CallLog::RecordLine(Call(1, u"301"_s, u"Другой"_s)) +
                                            CallLog::RecordLine(Call(2, number, u"Реклама"_s)));
    writeMessage(u"2024-05-03_0900"_s, number, u"Реклама"_s);
    startWindow();
    QAction* action = nullptr;
    if (fromMessages) {
        ClickTab(m_window->topPages(), 1);
        QTableWidget* messages = page().messageList();
        QCOMPARE(messages->rowCount(), 1);
        QVERIFY(!page().blockMessageAction()->isEnabled());
        messages->selectRow(0);
        action = page().blockMessageAction();
        QVERIFY(messages->actions().contains(action));
        QCOMPARE(messages->contextMenuPolicy(), Qt::ActionsContextMenu);
    } else {
        QVERIFY(openCallList());
        QVERIFY(!page().blockCallAction()->isEnabled());
        selectCall(0);
        action = page().blockCallAction();
        QVERIFY(page().callList()->actions().contains(action));
    }
    QVERIFY(action->isEnabled());
    QCOMPARE(action->text(), u"Заблокировать номер"_s);
    action->trigger();
    QList<QJsonObject> entries = blockedEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().value(u"pattern"_s).toString(), number);
    QCOMPARE(entries.first().value(u"note"_s).toString(), u"заблокирован из журнала"_s);
    QVERIFY2(page().statusBar()->panel(2).contains(u"заблокирован"_s),
             qPrintable(page().statusBar()->panel(2)));
    QVERIFY(telephony().callFilter()->screen().blockedBy(u"84952223344"_s));

    action->trigger();
    QCOMPARE(blockedEntries().size(), 1);
    QVERIFY2(page().statusBar()->panel(2).contains(u"уже"_s),
             qPrintable(page().statusBar()->panel(2)));
}

void TestPhonePage::messageWithoutNumberCannotBeBlocked()
{
    writeMessage(u"a_anonymous"_s, QString(), QString());
    writeMessage(u"b_known"_s, u"205"_s, u"Сосед"_s);
    startWindow();
    QTableWidget* messages = page().messageList();
    QCOMPARE(messages->rowCount(), 2);
    messages->selectRow(0);
    QVERIFY(!page().blockMessageAction()->isEnabled());
    messages->selectRow(1);
    QVERIFY(page().blockMessageAction()->isEnabled());
    messages->selectRow(0);
    QVERIFY(!page().blockMessageAction()->isEnabled());
    page().blockMessageAction()->trigger();
    QVERIFY(blockedEntries().isEmpty());
}

void TestPhonePage::callBackFillsTheNumberAndCalls()
{
    m_folder->write(u"TEL/calls.csv"_s,
                    CallLog::HeaderLine() +
                        CallLog::RecordLine(Call(1, u"+74953334455"_s, u"Старый"_s)) +
                        CallLog::RecordLine(Call(2, QString(), QString())));
    startWindow();
    QVERIFY(openCallList());
    page().numberBox()->setText(u"999"_s);
    // A call without a number cannot be called back.
    selectCall(0);
    QVERIFY(!page().callBackAction()->isEnabled());
    QVERIFY(!page().addContactAction()->isEnabled());
    QVERIFY(!page().blockCallAction()->isEnabled());
    selectCall(1);
    QSignalSpy dialling(&telephony().machine()->dialer(), &LineDialer::statusChanged);
    // No line is set up here: the call is tried and says so.
    m_prompter->pressButton(PromptButton::Ok);
    auto* button = page().findChild<QToolButton*>(u"CallBackButton"_s);
    QVERIFY(button && button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(page().numberBox()->text(), u"+74953334455"_s);
    // The call button's own way: the dialer was asked to call.
    QVERIFY(!dialling.isEmpty());
    QCOMPARE(dialling.constFirst().at(0).toString(), u"Call Phone Number"_s);
    QCOMPARE(m_prompter->pending(), 0);
    QCOMPARE(m_prompter->lastAsked().text, u"Линия не открыта."_s);
}

// The contact dialog opens on a new contact with the number and the name; saved, the contact
// names the number from then on.
void TestPhonePage::addToContactsOpensANewContact()
{
    m_folder->write(u"TEL/calls.csv"_s,
                    CallLog::HeaderLine() +
                        CallLog::RecordLine(Call(1, u"+74955556677"_s, u"Иван  Петров-Водкин"_s)));
    startWindow();
    QVERIFY(openCallList());
    selectCall(0);
    QString phone;
    QString first;
    QString surname;
    m_prompter->answerDialog(InDialog<TContact>([&](TContact& dialog) {
        phone = dialog.box(u"PHONEHOME"_s)->text();
        first = dialog.box(u"NAME"_s)->text();
        surname = dialog.box(u"SURNAME"_s)->text();
        dialog.save();
    }));
    QTest::mouseClick(page().findChild<QToolButton*>(u"AddContactButton"_s), Qt::LeftButton);
    QCOMPARE(m_prompter->pending(), 0);
    QCOMPARE(phone, u"+74955556677"_s);
    QCOMPARE(first, u"Иван"_s);
    QCOMPARE(surname, u"Петров-Водкин"_s);
    QCOMPARE(
        m_window->services().get<ContactLookupService>().ContactNameForNumber(u"8 495 555-66-77"_s),
        std::optional<QString>(u"Иван Петров-Водкин"_s));
}

void TestPhonePage::doubleClickPlaysTheCallsMessage()
{
    writeMessage(u"msg7"_s, u"207"_s, u"С сообщением"_s);
    m_folder->write(u"TEL/calls.csv"_s,
                    CallLog::HeaderLine() +
                        CallLog::RecordLine(Call(1, u"207"_s, u"С сообщением"_s, u"msg7.wav"_s)) +
                        CallLog::RecordLine(Call(2, u"208"_s, u"Без сообщения"_s)));
    startWindow();
    QSignalSpy chosen(&page(), &PhonePage::messageChosen);
    // The message here is no real recording: the answering machine says it cannot play it, and
    // names the file it was asked to play.
    m_prompter->pressButton(PromptButton::Ok);
    m_prompter->pressButton(PromptButton::Ok);
    QTableView* view = openCallList();
    QVERIFY(view);
    DoubleClickCell(view, 1, 2);
    QCOMPARE(chosen.size(), 1);
    DoubleClickCell(view, 0, 2);
    QCOMPARE(chosen.size(), 1);
    // The same as a double click on the message in its own list.
    ClickTab(page().tabs(), 0);
    QTableWidget* messages = page().messageList();
    DoubleClickCell(messages, 0, 0);
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.at(0).at(0).toString(), u"msg7"_s);
    QCOMPARE(chosen.at(1).at(0).toString(), u"msg7"_s);
    QCOMPARE(m_prompter->pending(), 0);
    QVERIFY2(m_prompter->asked().at(0).text.contains(u"TEL/msg7.wav"_s),
             qPrintable(m_prompter->asked().at(0).text));
    QCOMPARE(m_prompter->asked().at(0).text, m_prompter->asked().at(1).text);
}

QTEST_MAIN(TestPhonePage)
#include "tst_phonepage.moc"
