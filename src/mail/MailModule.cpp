// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailModule.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "mail/MailAccounts.h"
#include "mail/MailPage.h"
#include "mail/MailSettings.h"
#include "mail/TEmailEditor.h"
#include "mail/TTune_Email.h"
#include "mail/engine/Outbox.h"
#include "mail/engine/SmtpClient.h"
#include "platform/clock/Clock.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>

#include <QFileInfo>

namespace {

constexpr int kTopPage = 1; // "Связь"
// Re-enciphered right after the configuration table.
constexpr int kProtectedOrder = 20;
// Wide enough for a wrapped secret of a long password.
constexpr int kSecretWidth = 254;

dbf::FieldDef text(const char* name, int width)
{
    return {QString::fromLatin1(name), 'C', width, 0};
}

} // namespace

const dbf::TableLayout& MailConfigTableLayout()
{
    static const dbf::TableLayout layout{
        dbf::Level::Dbase7,
        {text("EMAIL", 100), text("NMAIL", 100), text("PATHMAIL", 254), text("HOSTIN", 100),
         text("PORTIN", 10), text("USERIDIN", 100), text("PASSWORDIN", kSecretWidth),
         text("HOSTOUT", 100), text("PORTOUT", 10), text("USERIDOUT", 100),
         text("PASSWORDOU", kSecretWidth), text("MAILFILTS", 254)},
        4096};
    return layout;
}

MailModule::MailModule(AppState& app, Services& services)
    : m_app(app)
    , m_services(services)
    , m_outbox(std::make_unique<Outbox>(app.paths.MailFolder + QStringLiteral("outbox/")))
    , m_settings(std::make_unique<MailSettings>(MailAccounts(app)))
    , m_smtp(std::make_unique<SmtpClient>())
{
    app.protectTable(
        {kProtectedOrder, app.paths.MailCfgTable, &MailConfigTableLayout(), &app.TableCfg});
    m_services.offer<MailOutboxService>(*this);
    // The shortest wait between two attempts is a minute.
    m_outboxTimer.setInterval(60000);
    QObject::connect(&m_outboxTimer, &QTimer::timeout, &m_outboxTimer, [this] { sendOutbox(); });
}

MailModule::~MailModule()
{
    m_services.withdraw<MailOutboxService>(*this);
    m_app.unprotectTable(m_app.paths.MailCfgTable);
}

QStringList MailModule::MailAccountAddresses()
{
    QStringList addresses;
    QString error;
    m_settings->accounts().addresses(&addresses, &error);
    addresses.removeAll(QString());
    return addresses;
}

bool MailModule::QueueMail(const MailToSend& mail, QString* why)
{
    OutgoingMail outgoing;
    outgoing.from = mail.account;
    outgoing.to = mail.to;
    outgoing.subject = mail.subject;
    outgoing.body = mail.body;
    for (const QString& path : mail.attachments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("Не читается вложение «%1»: %2").arg(path, file.errorString());
            return false;
        }
        OutgoingAttachment attachment;
        attachment.fileName = QFileInfo(path).fileName();
        attachment.content = file.readAll();
        attachment.contentType = AttachmentContentType(attachment.fileName, attachment.content);
        outgoing.attachments << attachment;
    }
    QByteArray message;
    if (!BuildMailMessage(outgoing, Clock::current().now(), &message, why))
        return false;
    if (!m_outbox->add(message, mail.account, mail.account, EnvelopeAddresses(mail.to), why))
        return false;
    // Sent from the event loop, not inside the caller's own handler.
    QTimer::singleShot(0, &m_outboxTimer, [this] { sendOutbox(); });
    return true;
}

void MailModule::sendOutbox()
{
    // One round at a time: the timer may fire while a round waits on servers; a mail queued
    // during a round is sent right after it.
    if (m_sending) {
        m_sendAgain = true;
        return;
    }
    m_sending = true;
    m_sendAgain = false;
    m_roundTime = Clock::current().now();
    m_round = m_outbox->due(m_roundTime);
    sendNextOfRound();
}

void MailModule::sendNextOfRound()
{
    while (!m_round.isEmpty()) {
        const Outbox::Entry entry = m_round.takeFirst();
        MailAccount account;
        QString error;
        if (!m_settings->accountFor(entry.account, &account, &error)) {
            outboxAttemptFailed(entry, error);
            continue;
        }
        // The next mail goes once the server has answered for this one.
        SendThroughAccount(*m_smtp, account, entry.from, entry.to, m_outbox->message(entry.id),
                           [this, entry](bool sent, const QString& why) {
                               if (sent)
                                   m_outbox->sent(entry.id);
                               else
                                   outboxAttemptFailed(entry, why);
                               sendNextOfRound();
                           });
        return;
    }
    m_sending = false;
    if (m_sendAgain)
        QTimer::singleShot(0, &m_outboxTimer, [this] { sendOutbox(); });
}

void MailModule::outboxAttemptFailed(const Outbox::Entry& entry, const QString& error)
{
    if (!m_outbox->failed(entry.id, m_roundTime, error))
        return;
    const QString text =
        QStringLiteral("Письмо для %1 не отправляется: %2. Попытки продолжаются раз в час.")
            .arg(entry.to.join(QStringLiteral(", ")), error);
    // A click on the notice shows the mail page, where the problem stays in sight.
    m_services.get<NotificationService>().PostOpenableNotice(
        QStringLiteral("Почта не уходит"), text,
        [this, page = QPointer<MailPage>(m_page)] {
            if (page)
                m_services.get<WindowService>().ShowPage(page);
        },
        {});
    if (m_page)
        m_page->showOutboxProblem(text);
}

QList<ModulePage> MailModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_page = new MailPage(hosts(kTopPage));
    return {{kTopPage, 2, QStringLiteral("E-Mail"), m_page}};
}

void MailModule::makeMailWindows()
{
    // The mail settings hold the account in force: reading and sending take it from them at
    // the moment they connect.
    QString error;
    if (!m_settings->read(m_mailCfgPosition, &error))
        Prompter::current().inform(error, QStringLiteral("E-Mail"), PromptIcon::Error, m_window);
    m_settingsDialog = new TTune_Email(*m_settings, m_window);
    m_page->setAccount([this] { return m_settings->values().account; });
    m_page->settingsButton()->setEnabled(true);
    QObject::connect(m_page->settingsButton(), &QToolButton::clicked, m_settingsDialog,
                     [this] { Prompter::current().execDialog(*m_settingsDialog); });
    QObject::connect(m_page->newAction(), &QAction::triggered, m_page,
                     [this] { editor().openNew(); });
    QObject::connect(m_page->replyAction(), &QAction::triggered, m_page, [this] { reply(); });
}

TEmailEditor& MailModule::editor()
{
    // Made when first wanted: most runs write no mail.
    if (!m_editor)
        m_editor = new TEmailEditor([this] { return m_settings->values().account; }, m_window);
    return *m_editor;
}

void MailModule::reply()
{
    // A reply needs a message to answer: without a selected row nothing opens.
    const int row = m_page->selectedHeader();
    if (row < 0)
        return;
    const MailHeaderModel* headers = m_page->headerModel();
    editor().openReply(
        {headers->text(row, ColFrom), headers->text(row, ColSubject), m_page->shownTextLines()});
}

QList<SequenceStep> MailModule::closingSteps()
{
    // With the telephone and the fax: a mail exchange under way is dropped, so the server
    // deletes nothing that was only marked.
    return {{{6, 3}, [this](QStringList&) {
                 if (m_page)
                     m_page->abortConnection();
             }}};
}

QList<SequenceStep> MailModule::startupSteps()
{
    return {
        // A program started without its account table makes one, with no accounts, under the
        // main password in force; then the position of the current account.
        {{6, 3},
         [this](QStringList& failures) {
             QString error;
             if (!QFileInfo::exists(m_app.paths.MailCfgTable)) {
                 const bool made =
                     dbf::OpenTable(m_app.TableCfg, m_app.paths.MailCfgTable, m_app.MainPassword,
                                    &MailConfigTableLayout(), &error);
                 dbf::CloseTable(m_app.TableCfg);
                 if (!made)
                     failures << error;
             }
             QString position;
             if (ConfigTable::ReadText(m_app, QStringLiteral("MAILCFGNZ"), &position, &error))
                 m_mailCfgPosition = position.toInt();
             else
                 failures << error;
         }},
        // The mail editor and settings, once the current account's position is known; then
        // the outbox goes on with what a run before left in it.
        {{9, 3},
         [this](QStringList&) {
             makeMailWindows();
             m_outboxTimer.start();
             QTimer::singleShot(0, &m_outboxTimer, [this] { sendOutbox(); });
         }},
    };
}
