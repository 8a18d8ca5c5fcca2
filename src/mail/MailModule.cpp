// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailModule.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "mail/MailPage.h"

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
{
    app.protectTable(
        {kProtectedOrder, app.paths.MailCfgTable, &MailConfigTableLayout(), &app.TableCfg});
}

MailModule::~MailModule()
{
    m_app.unprotectTable(m_app.paths.MailCfgTable);
}

QList<ModulePage> MailModule::createPages(QWidget* window)
{
    Q_UNUSED(window);
    return {{kTopPage, 2, QStringLiteral("E-Mail"), new MailPage}};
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
    };
}
