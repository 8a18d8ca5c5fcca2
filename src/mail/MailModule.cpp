// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailModule.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "mail/MailAccounts.h"
#include "mail/MailPage.h"
#include "mail/TEmailEditor.h"
#include "mail/TTune_Email.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QToolButton>
#include <QTreeWidget>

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

MailModule::MailModule(AppState& app)
    : m_app(app)
    , m_accounts(std::make_unique<MailAccounts>(app))
{
    app.protectTable(
        {kProtectedOrder, app.paths.MailCfgTable, &MailConfigTableLayout(), &app.TableCfg});
}

MailModule::~MailModule()
{
    m_app.unprotectTable(m_app.paths.MailCfgTable);
}

QList<ModulePage> MailModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_page = new MailPage(hosts(kTopPage));
    return {{kTopPage, 2, QStringLiteral("E-Mail"), m_page}};
}

void MailModule::makeMailWindows()
{
    // The mail settings' boxes are the account in force: reading and sending take it from them
    // at the moment they connect.
    m_settings = new TTune_Email(*m_accounts, m_mailCfgPosition, m_window);
    const auto account = [this] {
        return m_settings->CurrentMailAccount();
    };
    m_page->setAccount(account);
    m_page->settingsButton()->setEnabled(true);
    QObject::connect(m_page->settingsButton(), &QToolButton::clicked, m_settings,
                     [this] { Prompter::current().execDialog(*m_settings); });
    QObject::connect(m_page->newAction(), &QAction::triggered, m_page,
                     [this] { editor().openNew(); });
    QObject::connect(m_page->replyAction(), &QAction::triggered, m_page, [this] { reply(); });
}

TEmailEditor& MailModule::editor()
{
    // Made when first wanted: most runs write no mail.
    if (!m_editor)
        m_editor = new TEmailEditor([this] { return m_settings->CurrentMailAccount(); }, m_window);
    return *m_editor;
}

void MailModule::reply()
{
    // A reply needs a message to answer: without a selected row nothing opens.
    const QTreeWidgetItem* row = m_page->selectedHeader();
    if (!row)
        return;
    editor().openReply({row->text(ColFrom), row->text(ColSubject), m_page->shownTextLines()});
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
        // The mail editor and settings, once the current account's position is known.
        {{9, 3},
         [this](QStringList&) {
             makeMailWindows();
         }},
    };
}
