// SPDX-License-Identifier: GPL-3.0-or-later
// The "E-Mail" settings over mailcfg.dbf: the list in record order, the current mailbox, new,
// rename and delete with their refusals, the mail folder filled in on loading, save, reload, and
// the passwords wrapped at rest (an old plain one read and wrapped at the next save). Also the
// message rules that need no server: addresses, dot-stuffing, safe attachment names and the
// additional header lines.
#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "core/Services.h"
#include "mail/MailModule.h"
#include "mail/MailPage.h"
#include "mail/MailSettings.h"
#include "mail/TEmailEditor.h"
#include "mail/TTune_Email.h"
#include "mail/engine/MailMessage.h"
#include "mail/engine/Outbox.h"
#include "mail/engine/SmtpClient.h"
#include "support/DialogAnswers.h"
#include "support/RecordingServices.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"
#include "support/TestDataFolder.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

class TestMailSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsInRecordOrderAndLoadsTheCurrent();
    void newAndRenameRefuseDuplicates();
    void deleteSelectsTheNeighbour();
    void saveWrapsPasswordsAndKeepsMailFields();
    void reloadDropsUnsavedEdits();
    void cancelPutsBackTheMailboxInForce();
    void addressLists_data();
    void addressLists();
    void dotStuffing_data();
    void dotStuffing();
    void attachmentNames_data();
    void attachmentNames();
    void additionalHeaderMustBeNameAndValue();
    void moduleWiresThePage();
    void securityIsKeptBesideTheTable();
    void attachmentNameIsUtf8();
    void theOutboxKeepsAMailUntilItIsSent();
    void theOutboxSendsWithoutHoldingTheWindow();
    void aMailThatKeepsFailingHasANoticeLeadingToTheMailPage();

private:
    // Writes the mailboxes straight into the table (passwords as given, so plain ones too).
    void writeMailboxes(const QList<QStringList>& rows);
    QString stored(int position, const QString& field);
    std::unique_ptr<TTune_Email> makeDialog();

    std::unique_ptr<TestDataFolder> m_folder;
    std::unique_ptr<AppState> m_app;
    Services m_services;
    std::unique_ptr<MailModule> m_module;
    std::unique_ptr<MailAccounts> m_accounts;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestMailSettings::init()
{
    m_folder = std::make_unique<TestDataFolder>();
    m_app = std::make_unique<AppState>(m_folder->paths(), m_folder->filePath(u"key"_s));
    m_app->MainPassword = u"главный"_s;
    m_module = std::make_unique<MailModule>(*m_app, m_services);
    m_accounts = std::make_unique<MailAccounts>(*m_app);
    m_prompter = std::make_unique<ScriptedPrompter>();
    QString error;
    QVERIFY2(ConfigTable::EnsureExists(*m_app, &error), qPrintable(error));
}

void TestMailSettings::cleanup()
{
    const QStringList problems = m_prompter->problems();
    m_prompter.reset();
    m_accounts.reset();
    m_module.reset();
    m_app.reset();
    m_folder.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestMailSettings::writeMailboxes(const QList<QStringList>& rows)
{
    static const QStringList fields{u"EMAIL"_s,    u"NMAIL"_s,      u"HOSTIN"_s,   u"PORTIN"_s,
                                    u"USERIDIN"_s, u"PASSWORDIN"_s, u"PATHMAIL"_s, u"MAILFILTS"_s};
    QString error;
    QVERIFY2(dbf::OpenTable(m_app->TableCfg, m_app->paths.MailCfgTable, m_app->MainPassword,
                            &MailConfigTableLayout(), &error),
             qPrintable(error));
    for (const QStringList& row : rows) {
        QVERIFY(m_app->TableCfg.append());
        for (int i = 0; i < row.size(); ++i)
            QVERIFY(m_app->TableCfg.setString(fields.at(i), row.at(i)));
        QVERIFY(m_app->TableCfg.post());
    }
    dbf::CloseTable(m_app->TableCfg);
}

QString TestMailSettings::stored(int position, const QString& field)
{
    QString error;
    if (!dbf::OpenTable(m_app->TableCfg, m_app->paths.MailCfgTable, m_app->MainPassword, nullptr,
                        &error))
        return u"<"_s + error + u">"_s;
    m_app->TableCfg.setRecNo(std::uint32_t(position) + 1);
    const QString value = m_app->TableCfg.asString(field).trimmed();
    dbf::CloseTable(m_app->TableCfg);
    return value;
}

std::unique_ptr<TTune_Email> TestMailSettings::makeDialog()
{
    QString position;
    QString error;
    ConfigTable::ReadText(*m_app, u"MAILCFGNZ"_s, &position, &error);
    return std::make_unique<TTune_Email>(*m_accounts, position.toInt());
}

void TestMailSettings::listsInRecordOrderAndLoadsTheCurrent()
{
    writeMailboxes({{u"zeta@example.org"_s, u"Зета"_s, u"pop.zeta"_s, u"110"_s, u"z"_s, u"pz"_s},
                    {u"alpha@example.org"_s, u"Альфа"_s, u"pop.alpha"_s, u"995"_s, u"a"_s},
                    {u"mid@example.org"_s, u"Мид"_s, u"pop.mid"_s, u"110"_s, u"m"_s, QString(),
                     u"/kept/"_s, u"filter"_s}});
    QString error;
    QVERIFY(ConfigTable::Write(*m_app, {{u"MAILCFGNZ"_s, u"1"_s}}, &error));
    auto dialog = makeDialog();
    QComboBox* list = dialog->addressList();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemText(0), u"zeta@example.org"_s);
    QCOMPARE(list->itemText(2), u"mid@example.org"_s);
    QCOMPARE(list->currentIndex(), 1);
    MailAccount account = dialog->CurrentMailAccount();
    QCOMPARE(account.email, u"alpha@example.org"_s);
    QCOMPARE(account.owner, u"Альфа"_s);
    QCOMPARE(account.hostIn, u"pop.alpha"_s);
    QCOMPARE(account.portIn, u"995"_s);
    // Loading fills a blank mail folder in at once and makes the folder.
    QCOMPARE(stored(1, u"PATHMAIL"_s), m_app->paths.MailFolder);
    QVERIFY(QDir(m_app->paths.MailFolder).exists());
    QCOMPARE(stored(0, u"PATHMAIL"_s), QString());
    // Choosing an entry loads that record; a set folder stays.
    dialog->loadMailbox(2);
    account = dialog->CurrentMailAccount();
    QCOMPARE(account.hostIn, u"pop.mid"_s);
    QCOMPARE(account.filters, u"filter"_s);
    QCOMPARE(stored(2, u"PATHMAIL"_s), u"/kept/"_s);
    // Edits left unsaved are in force for the run.
    dialog->box(u"HostIn"_s)->setText(u"typed.example.org"_s);
    QCOMPARE(dialog->CurrentMailAccount().hostIn, u"typed.example.org"_s);
    QCOMPARE(stored(2, u"HOSTIN"_s), u"pop.mid"_s);
}

void TestMailSettings::newAndRenameRefuseDuplicates()
{
    writeMailboxes({{u"Home@Example.org"_s, u"Дом"_s, u"pop.home"_s}});
    auto dialog = makeDialog();
    // Differing only in case is the same address.
    m_prompter->typeText(u"home@example.ORG"_s);
    m_prompter->pressButton(PromptButton::Ok);
    dialog->newAddress();
    QCOMPARE(m_prompter->asked().at(0).caption, u"Новый электронный адрес"_s);
    QCOMPARE(m_prompter->asked().at(0).text, u"E-Mail"_s);
    QCOMPARE(m_prompter->lastAsked().text, u"E-Mail уже есть в списке!"_s);
    QCOMPARE(dialog->addressList()->count(), 1);
    // Renaming to its own address is refused too.
    m_prompter->typeText(u"Home@Example.org"_s);
    m_prompter->pressButton(PromptButton::Ok);
    dialog->renameAddress();
    QCOMPARE(m_prompter->lastAsked().text, u"E-Mail уже есть в списке!"_s);
    // Blank or cancelled: nothing, without a word.
    const qsizetype asked = m_prompter->asked().size();
    m_prompter->typeText(u"   "_s);
    dialog->newAddress();
    m_prompter->cancel(ScriptedPrompter::Kind::Input);
    dialog->newAddress();
    QCOMPARE(m_prompter->asked().size(), asked + 2);

    // A new mailbox keeps the boxes shown; its record holds only the address until saved.
    m_prompter->typeText(u"work@example.org"_s);
    dialog->newAddress();
    QCOMPARE(dialog->addressList()->count(), 2);
    QCOMPARE(dialog->currentPosition(), 1);
    QCOMPARE(dialog->CurrentMailAccount().hostIn, u"pop.home"_s);
    QCOMPARE(stored(1, u"EMAIL"_s), u"work@example.org"_s);
    QCOMPARE(stored(1, u"HOSTIN"_s), QString());
    m_prompter->typeText(u"office@example.org"_s);
    dialog->renameAddress();
    QCOMPARE(dialog->addressList()->itemText(1), u"office@example.org"_s);
    QCOMPARE(stored(1, u"EMAIL"_s), u"office@example.org"_s);
}

void TestMailSettings::deleteSelectsTheNeighbour()
{
    writeMailboxes({{u"a@x"_s, u"A"_s, u"pop.a"_s},
                    {u"b@x"_s, u"B"_s, u"pop.b"_s},
                    {u"c@x"_s, u"C"_s, u"pop.c"_s}});
    auto dialog = makeDialog();
    dialog->loadMailbox(2);
    m_prompter->pressButton(PromptButton::Cancel);
    dialog->deleteAddress();
    QCOMPARE(m_prompter->lastAsked().text, u"Удалить строку?"_s);
    QCOMPARE(m_prompter->lastAsked().caption, u"Подтверждение удаления"_s);
    QCOMPARE(dialog->addressList()->count(), 3);
    // The last of three: the new last one (position 1) is selected and loaded.
    m_prompter->pressButton(PromptButton::Ok);
    dialog->deleteAddress();
    QCOMPARE(dialog->addressList()->count(), 2);
    QCOMPARE(dialog->currentPosition(), 1);
    QCOMPARE(dialog->CurrentMailAccount().hostIn, u"pop.b"_s);
    // The first: the new first one.
    dialog->loadMailbox(0);
    m_prompter->pressButton(PromptButton::Ok);
    dialog->deleteAddress();
    QCOMPARE(dialog->currentPosition(), 0);
    QCOMPARE(dialog->CurrentMailAccount().email, u"b@x"_s);
    QCOMPARE(dialog->CurrentMailAccount().hostIn, u"pop.b"_s);
    // The table was packed: one record left.
    QString error;
    QVERIFY(dbf::OpenTable(m_app->TableCfg, m_app->paths.MailCfgTable, m_app->MainPassword, nullptr,
                           &error));
    QCOMPARE(m_app->TableCfg.recordCount(), 1u);
    dbf::CloseTable(m_app->TableCfg);
    // The last mailbox gone: nothing of it stays in force.
    m_prompter->pressButton(PromptButton::Ok);
    dialog->deleteAddress();
    QCOMPARE(dialog->addressList()->count(), 0);
    QVERIFY(dialog->CurrentMailAccount().hostIn != u"pop.b"_s);
}

void TestMailSettings::saveWrapsPasswordsAndKeepsMailFields()
{
    // An old table with plain passwords.
    writeMailboxes(
        {{u"a@x"_s, u"A"_s, u"pop.a"_s, u"110"_s, u"ua"_s, u"plain-old"_s, u"/m/"_s, u"flt"_s},
         {u"b@x"_s, u"B"_s, u"pop.b"_s, u"110"_s, u"ub"_s, u"other"_s}});
    auto dialog = makeDialog();
    QCOMPARE(dialog->CurrentMailAccount().passwordIn, u"plain-old"_s);
    QCOMPARE(dialog->box(u"PasswordIn"_s)->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog->box(u"PasswordOut"_s)->echoMode(), QLineEdit::Password);
    dialog->box(u"PasswordOut"_s)->setText(u"smtp secret"_s);
    dialog->box(u"HostOut"_s)->setText(u"smtp.a"_s);
    QVERIFY(dialog->save());
    const QString storedIn = stored(0, u"PASSWORDIN"_s);
    QVERIFY(SecretStore::isWrapped(storedIn));
    QVERIFY(!storedIn.contains(u"plain-old"_s));
    QVERIFY(SecretStore::isWrapped(stored(0, u"PASSWORDOU"_s)));
    QCOMPARE(stored(0, u"HOSTOUT"_s), u"smtp.a"_s);
    QCOMPARE(stored(0, u"PATHMAIL"_s), u"/m/"_s);
    QCOMPARE(stored(0, u"MAILFILTS"_s), u"flt"_s);
    // The table is enciphered under the main password: its file does not show the host.
    QFile file(m_app->paths.MailCfgTable);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("smtp.a"));
    // Save remembers the position; a new dialog (the next start) comes up on it.
    dialog->loadMailbox(1);
    QVERIFY(dialog->save());
    auto next = makeDialog();
    QCOMPARE(next->currentPosition(), 1);
    QCOMPARE(next->CurrentMailAccount().passwordIn, u"other"_s);
    next->loadMailbox(0);
    QCOMPARE(next->CurrentMailAccount().passwordIn, u"plain-old"_s);
    QCOMPARE(next->CurrentMailAccount().passwordOut, u"smtp secret"_s);
}

void TestMailSettings::reloadDropsUnsavedEdits()
{
    writeMailboxes({{u"a@x"_s, u"A"_s, u"pop.a"_s, u"110"_s}});
    auto dialog = makeDialog();
    dialog->box(u"HostIn"_s)->setText(u"changed"_s);
    dialog->ownerBox()->setText(u"Другой"_s);
    dialog->reload();
    QCOMPARE(dialog->CurrentMailAccount().hostIn, u"pop.a"_s);
    QCOMPARE(dialog->ownerBox()->text(), u"A"_s);
}

void TestMailSettings::cancelPutsBackTheMailboxInForce()
{
    writeMailboxes({{u"a@x"_s, u"A"_s, u"pop.a"_s, u"110"_s},
                    {u"b@x"_s, u"B"_s, u"pop.b"_s, u"110"_s},
                    {u"c@x"_s, u"C"_s, u"pop.c"_s, u"110"_s}});
    MailSettings settings(*m_accounts);
    QString error;
    QVERIFY2(settings.read(0, &error), qPrintable(error));
    TTune_Email dialog(settings);
    const auto reopen = [&dialog] {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    };

    // Another mailbox chosen and edited is in force at once; cancel brings the first back.
    reopen();
    dialog.loadMailbox(1);
    dialog.box(u"HostIn"_s)->setText(u"typed"_s);
    QCOMPARE(settings.values().account.hostIn, u"typed"_s);
    MailAccount sent;
    QVERIFY(settings.accountFor(u"B@x"_s, &sent, &error));
    QCOMPARE(sent.hostIn, u"typed"_s);
    dialog.cancelChanges();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(settings.values().position, 0);
    QCOMPARE(settings.values().account.hostIn, u"pop.a"_s);
    QCOMPARE(dialog.addressList()->currentText(), u"a@x"_s);
    QCOMPARE(dialog.box(u"HostIn"_s)->text(), u"pop.a"_s);

    // A rename is written at once: cancel keeps the new address of the mailbox in force.
    reopen();
    m_prompter->typeText(u"new@x"_s);
    dialog.renameAddress();
    dialog.box(u"HostIn"_s)->setText(u"typed"_s);
    dialog.reject();
    QCOMPARE(settings.values().account.email, u"new@x"_s);
    QCOMPARE(settings.values().account.hostIn, u"pop.a"_s);

    // The mailbox in force removed: cancel cannot bring it back, the neighbour stays in force;
    // one removed before the one in force moves it up the list.
    reopen();
    dialog.loadMailbox(2);
    m_prompter->pressButton(PromptButton::Ok);
    dialog.loadMailbox(0);
    dialog.deleteAddress();
    QCOMPARE(settings.addresses(), QStringList({u"b@x"_s, u"c@x"_s}));
    dialog.cancelChanges();
    QCOMPARE(settings.values().position, 0);
    QCOMPARE(settings.values().account.email, u"b@x"_s);
    reopen();
    dialog.loadMailbox(1);
    dialog.closeKeeping();
    reopen();
    dialog.loadMailbox(0);
    m_prompter->pressButton(PromptButton::Ok);
    dialog.deleteAddress();
    dialog.cancelChanges();
    QCOMPARE(settings.values().position, 0);
    QCOMPARE(settings.values().account.email, u"c@x"_s);
    QCOMPARE(settings.values().account.hostIn, u"pop.c"_s);
}

void TestMailSettings::addressLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("split");
    QTest::addColumn<QStringList>("envelope");
    QTest::newRow("one") << u"a@x.org"_s << QStringList{u"a@x.org"_s} << QStringList{u"a@x.org"_s};
    QTest::newRow("quoted comma") << u"\"Smith, John\" <j@x.org>, b@x.org"_s
                                  << QStringList{u"\"Smith, John\" <j@x.org>"_s, u"b@x.org"_s}
                                  << QStringList{u"j@x.org"_s, u"b@x.org"_s};
    QTest::newRow("empty ones dropped")
        << u" a@x.org ,, ,b@x.org,"_s << QStringList{u"a@x.org"_s, u"b@x.org"_s}
        << QStringList{u"a@x.org"_s, u"b@x.org"_s};
    QTest::newRow("blank") << u"  "_s << QStringList{} << QStringList{};
}

void TestMailSettings::addressLists()
{
    QFETCH(QString, text);
    QFETCH(QStringList, split);
    QFETCH(QStringList, envelope);
    QCOMPARE(SplitAddressList(text), split);
    QCOMPARE(EnvelopeAddresses(text), envelope);
}

void TestMailSettings::dotStuffing_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("plain") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n.\r\n");
    QTest::newRow("leading dots") << QByteArray(".\r\n..x\r\nmid.dle\r\n")
                                  << QByteArray("..\r\n...x\r\nmid.dle\r\n.\r\n");
    QTest::newRow("bare LF, no final newline")
        << QByteArray("one\n.two") << QByteArray("one\r\n..two\r\n.\r\n");
}

void TestMailSettings::dotStuffing()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, sent);
    QCOMPARE(DotStuffed(message), sent);
}

void TestMailSettings::attachmentNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("climbing") << u"../../x"_s << u"x"_s;
    QTest::newRow("windows path") << u"..\\..\\Windows\\evil.exe"_s << u"evil.exe"_s;
    QTest::newRow("absolute") << u"/etc/passwd"_s << u"passwd"_s;
    QTest::newRow("control characters") << u"re\u0001port\n.pdf"_s << u"report.pdf"_s;
    QTest::newRow("only dots") << u".."_s << u"attachment"_s;
    QTest::newRow("empty") << QString() << u"attachment"_s;
    QTest::newRow("russian") << u"отчёт.pdf"_s << u"отчёт.pdf"_s;
}

void TestMailSettings::attachmentNames()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(SafeAttachmentName(name), safe);
}

void TestMailSettings::additionalHeaderMustBeNameAndValue()
{
    OutgoingMail mail;
    mail.from = u"a@x.org"_s;
    mail.to = u"b@x.org"_s;
    mail.additionalHeaders = {u"X-Good: yes"_s, u""_s, u"no colon here"_s};
    QByteArray message;
    QString error;
    QVERIFY(!BuildMailMessage(mail, QDateTime::currentDateTime(), &message, &error));
    QVERIFY(error.contains(u"no colon here"_s));
    mail.additionalHeaders = {u"X-Good: yes"_s};
    QVERIFY(BuildMailMessage(mail, QDateTime::currentDateTime(), &message, &error));
    QVERIFY(message.contains("\r\nX-Good: yes\r\n"));
    QVERIFY(message.contains("\r\nX-Priority: 3\r\n"));
    QVERIFY(!message.contains("Disposition-Notification-To"));
    QVERIFY(!message.contains("multipart"));
}

void TestMailSettings::moduleWiresThePage()
{
    writeMailboxes({{u"me@x.org"_s, u"Я"_s, u"pop.me"_s}});
    QWidget window;
    const QList<ModulePage> pages = m_module->createPages(&window);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().top, 1);
    QCOMPARE(pages.first().position, 2);
    QCOMPARE(pages.first().caption, u"E-Mail"_s);
    std::unique_ptr<MailPage> page(qobject_cast<MailPage*>(pages.first().page));
    QVERIFY(page);
    QVERIFY(!page->settingsButton()->isEnabled());
    QStringList failures;
    for (const SequenceStep& step : m_module->startupSteps())
        step.run(failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QVERIFY(page->settingsButton()->isEnabled());

    // The settings open from the page; "Создать" opens the editor with the current address.
    m_prompter->answerDialog(InDialog<TTune_Email>([](TTune_Email& dialog) {
        QCOMPARE(dialog.addressList()->currentText(), u"me@x.org"_s);
        dialog.ownerBox()->setText(u"Изменён"_s);
    }));
    page->settingsButton()->click();
    m_prompter->answerDialog(InDialog<TEmailEditor>([](TEmailEditor& editor) {
        QVERIFY(editor.ComposeNew());
        QCOMPARE(editor.fromBox()->text(), u"me@x.org"_s);
    }));
    page->newAction()->trigger();
    // A reply needs a selected message: without one nothing opens.
    page->replyAction()->setEnabled(true);
    page->replyAction()->trigger();
    QCOMPARE(m_prompter->pending(), 0);
    for (const SequenceStep& step : m_module->closingSteps())
        step.run(failures);
    QVERIFY(failures.isEmpty());
}

void TestMailSettings::securityIsKeptBesideTheTable()
{
    writeMailboxes({{u"tls@x"_s, u"T"_s, u"pop.t"_s, u"995"_s, u"t"_s, u"pt"_s},
                    {u"old@x"_s, u"O"_s, u"pop.o"_s, u"110"_s, u"o"_s, u"po"_s}});
    const auto settingsText = [this] {
        QFile file(m_app->paths.IniFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const auto tableBytes = [this] {
        QFile file(m_app->paths.MailCfgTable);
        return file.open(QIODevice::ReadOnly) ? file.readAll().left(32 * 20) : QByteArray();
    };
    const QByteArray layoutBefore = tableBytes().mid(32);
    auto dialog = makeDialog();
    QComboBox* in = dialog->securityBox(u"SecurityIn"_s);
    QComboBox* out = dialog->securityBox(u"SecurityOut"_s);
    QVERIFY(in && out);
    QCOMPARE(in->count(), 3);
    // Mailboxes that never chose: TLS on 995, the required switch on any other port.
    QCOMPARE(in->currentText(), u"SSL/TLS"_s);
    dialog->loadMailbox(1);
    QCOMPARE(in->currentText(), u"STARTTLS"_s);
    QCOMPARE(out->currentText(), u"STARTTLS"_s);

    // Choosing SSL/TLS moves a standard port to its TLS one; going back moves it back.
    in->setCurrentIndex(0);
    emit in->activated(0);
    QCOMPARE(dialog->box(u"PortIn"_s)->text(), u"995"_s);
    in->setCurrentIndex(1);
    emit in->activated(1);
    QCOMPARE(dialog->box(u"PortIn"_s)->text(), u"110"_s);

    // A password to go unencrypted is confirmed; "No" saves nothing.
    in->setCurrentIndex(in->findText(u"Без шифрования"_s));
    dialog->longestMessageBox()->setValue(5);
    m_prompter->pressButton(PromptButton::No);
    QVERIFY(!dialog->save());
    QCOMPARE(m_prompter->lastAsked().icon, PromptIcon::Warning);
    QVERIFY2(m_prompter->lastAsked().text.contains(u"pop.o"_s),
             qPrintable(m_prompter->lastAsked().text));
    QVERIFY(!settingsText().contains(u"old@x"_s));
    m_prompter->pressButton(PromptButton::Yes);
    QVERIFY(dialog->save());
    const QString text = settingsText();
    QVERIFY2(text.contains(u"IN:old@x=NONE"_s), qPrintable(text));
    QVERIFY2(text.contains(u"OUT:old@x=STARTTLS"_s), qPrintable(text));
    QVERIFY2(text.contains(u"MAXMESSAGEMB=5"_s), qPrintable(text));
    // The table keeps the fields other programs read.
    QCOMPARE(tableBytes().mid(32), layoutBefore);

    // The next start reads it back; the choice follows a rename and goes with a delete.
    auto next = makeDialog();
    QCOMPARE(next->currentPosition(), 1);
    QCOMPARE(next->securityBox(u"SecurityIn"_s)->currentText(), u"Без шифрования"_s);
    QCOMPARE(next->CurrentMailAccount().longestMessageMb, 5);
    m_prompter->typeText(u"new@x"_s);
    next->renameAddress();
    auto renamed = makeDialog();
    QCOMPARE(renamed->CurrentMailAccount().email, u"new@x"_s);
    QCOMPARE(renamed->CurrentMailAccount().securityIn, MailSecurity::None);
    QVERIFY(!settingsText().contains(u"IN:old@x=NONE"_s));
    m_prompter->pressButton(PromptButton::Ok);
    renamed->deleteAddress();
    QVERIFY(!settingsText().contains(u"=NONE"_s));
}

void TestMailSettings::attachmentNameIsUtf8()
{
    OutgoingMail mail;
    mail.from = u"a@x.org"_s;
    mail.to = u"b@x.org"_s;
    mail.attachments = {{u"отчёт.pdf"_s, u"application/pdf"_s, QByteArray("%PDF-1.4")}};
    QByteArray message;
    QString error;
    QVERIFY2(BuildMailMessage(mail, QDateTime::currentDateTime(), &message, &error),
             qPrintable(error));
    // "отчёт.pdf" in UTF-8, percent-encoded as RFC 2231 writes it.
    QVERIFY2(message.contains("filename*=UTF-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf"),
             message.constData());
    QVERIFY(!message.toLower().contains("koi8"));
    const QList<MailPart> parts = ParseMailMessage(message);
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(1).fileName, u"отчёт.pdf"_s);
}

void TestMailSettings::theOutboxKeepsAMailUntilItIsSent()
{
    TestClock clock(QDateTime(QDate(2026, 12, 16), QTime(7, 6)));
    const QString folder = m_folder->filePath(u"MAIL/outbox"_s);
    QString error;
    {
        Outbox outbox(folder);
        QVERIFY(outbox.add("Subject: one\r\n\r\nbody\r\n", u"me@x"_s, u"me@x"_s,
                           {u"a@y"_s, u"b@y"_s}, &error));
    }
    // Read again as after a restart; a message without its description (a crash between the
    // two writes) is not listed.
    m_folder->write(u"MAIL/outbox/20261216070000000-torn.eml"_s, "Subject: torn\r\n\r\n");
    Outbox outbox(folder);
    QList<Outbox::Entry> entries = outbox.entries();
    QCOMPARE(entries.size(), 1);
    const QString id = entries.first().id;
    QCOMPARE(entries.first().to, QStringList({u"a@y"_s, u"b@y"_s}));
    QCOMPARE(outbox.message(id), QByteArray("Subject: one\r\n\r\nbody\r\n"));
    QCOMPARE(outbox.due(clock.now()).size(), 1);
    // The waits grow: 1, 5, 15, then 60 minutes; the user is told once, at the fourth failure.
    const QList<int> waits{1, 5, 15, 60, 60};
    QList<bool> told;
    for (int wait : waits) {
        told << outbox.failed(id, clock.now(), u"сервер не отвечает"_s);
        QVERIFY(outbox.due(clock.now().addSecs(wait * 60 - 1)).isEmpty());
        QCOMPARE(outbox.due(clock.now().addSecs(wait * 60)).size(), 1);
        clock.advanceSeconds(wait * 60);
    }
    QCOMPARE(told, QList<bool>({false, false, false, true, false}));
    QCOMPARE(outbox.entries().first().lastError, u"сервер не отвечает"_s);
    QCOMPARE(outbox.entries().first().attempts, 5);
    QVERIFY(outbox.sent(id));
    QVERIFY(outbox.entries().isEmpty());
    // The torn remnant is left as it was.
    QVERIFY(m_folder->exists(u"MAIL/outbox/20261216070000000-torn.eml"_s));
}

void TestMailSettings::theOutboxSendsWithoutHoldingTheWindow()
{
    // A server that takes the connection and says nothing until the test closes it.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> taken;
    connect(&silent, &QTcpServer::newConnection, this,
            [&] { taken = silent.nextPendingConnection(); });
    QString error;
    MailAccount account;
    account.email = u"me@x.org"_s;
    account.hostOut = u"127.0.0.1"_s;
    account.portOut = QString::number(silent.serverPort());
    account.securityOut = MailSecurity::None;
    QVERIFY2(m_accounts->append(account.email, &error) && m_accounts->save(0, account, &error),
             qPrintable(error));
    QVERIFY2(
        m_module->QueueMail({u"me@x.org"_s, u"friend@y.org"_s, u"Тема"_s, u"Текст"_s, {}}, &error),
        qPrintable(error));

    // The round starts and returns while the server is silent: the window goes on meanwhile.
    QElapsedTimer sending;
    sending.start();
    m_module->sendOutbox();
    QVERIFY2(sending.elapsed() < 200, qPrintable(u"%1 ms"_s.arg(sending.elapsed())));
    QTRY_VERIFY(taken);
    QCOMPARE(m_module->outbox().entries().value(0).attempts, 0);
    // The server goes away: the attempt fails, and the mail waits for the next.
    taken->close();
    QTRY_COMPARE(m_module->outbox().entries().value(0).attempts, 1);
    QCOMPARE(m_module->outbox().entries().value(0).lastError, u"Сервер закрыл соединение."_s);
}

// The mail that does not go is told once, at its fourth failure; a click on the notice shows the
// mail page.
void TestMailSettings::aMailThatKeepsFailingHasANoticeLeadingToTheMailPage()
{
    struct RecordingWindow : WindowService {
        QList<QWidget*> shown;
        void ShowPage(QWidget* page) override { shown << page; }
    } window;
    RecordingNotifications notifications;
    m_services.offer<WindowService>(window);
    m_services.offer<NotificationService>(notifications);
    const auto withdraw = qScopeGuard([&] {
        m_services.withdraw<WindowService>(window);
        m_services.withdraw<NotificationService>(notifications);
    });
    const std::unique_ptr<QWidget> page(m_module->createPages(nullptr).value(0).page);
    QVERIFY(qobject_cast<MailPage*>(page.get()));
    TestClock clock(QDateTime(QDate(2026, 12, 16), QTime(7, 6)));
    QString error;
    // From a mailbox the settings do not know: each attempt fails at once.
    QVERIFY2(m_module->QueueMail({u"nobody@x.org"_s, u"friend@y.org"_s, u"Тема"_s, u"Текст"_s, {}},
                                 &error),
             qPrintable(error));
    QTRY_COMPARE(m_module->outbox().entries().value(0).attempts, 1);
    for (const int wait : {1, 5, 15}) {
        QVERIFY(notifications.openable.isEmpty());
        clock.advanceSeconds(wait * 60);
        m_module->sendOutbox();
    }
    QCOMPARE(m_module->outbox().entries().value(0).attempts, 4);
    QCOMPARE(notifications.openable.size(), 1);
    QCOMPARE(notifications.openable.first().summary, u"Почта не уходит"_s);
    QVERIFY(window.shown.isEmpty());
    notifications.openable.first().open();
    QCOMPARE(window.shown, QList<QWidget*>{page.get()});
}

QTEST_MAIN(TestMailSettings)
#include "tst_mailsettings.moc"
