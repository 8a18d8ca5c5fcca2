// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/TelephonyModule.h"

#include "core/AppState.h"
#include "core/Services.h"
#include "telephony/PhonePage.h"
#include "telephony/SipLineService.h"
#include "telephony/Tune_Modem.h"
#include "telephony/Tune_Phone.h"
#include "ui/prompts/Prompter.h"

#include <QToolButton>

namespace {

constexpr int kTopPage = 1;

} // namespace

TelephonyModule::TelephonyModule(AppState& app, Services& services)
    : m_app(app)
    , m_services(services)
    , m_line(std::make_unique<SipLineService>(app))
{
    m_services.offer<LineService>(*m_line);
}

TelephonyModule::~TelephonyModule()
{
    m_services.withdraw<LineService>(*m_line);
}

QList<ModulePage> TelephonyModule::createPages(QWidget* window)
{
    m_window = window;
    m_page = new PhonePage;
    m_line->setDialogParent(window);
    m_page->showLineState(m_line->LineState());
    QObject::connect(m_line.get(), &LineService::LineStateChanged, m_page,
                     &PhonePage::showLineState);
    return {{kTopPage, 0, QStringLiteral("Телефон"), m_page}};
}

QList<SequenceStep> TelephonyModule::startupSteps()
{
    return {
        // The line's settings come in force: the Modem dialog first, then the Phone dialog,
        // which also sets the messages folder.
        {{9, 1},
         [this](QStringList&) {
             LineService& line = *m_line;
             m_modem = new Tune_Modem(m_app.paths.IniFile, line, m_window);
             m_phone = new Tune_Phone(m_app.paths.IniFile, m_app.paths.TelFolder, line, *m_modem,
                                      m_window);
             for (const auto& [button, settings] :
                  {std::pair<QToolButton*, QDialog*>{m_page->modemSettingsButton(), m_modem},
                   std::pair<QToolButton*, QDialog*>{m_page->phoneSettingsButton(), m_phone}}) {
                 QDialog* dialog = settings;
                 button->setEnabled(true);
                 QObject::connect(button, &QToolButton::clicked, dialog,
                                  [dialog] { Prompter::current().execDialog(*dialog); });
             }
         }},
    };
}

QList<SequenceStep> TelephonyModule::closingSteps()
{
    return {
        // A call in progress is dropped and the account leaves its registrar.
        {{6, 1},
         [this](QStringList&) {
             m_line->HangUp();
             m_line->line().close();
         }},
    };
}
