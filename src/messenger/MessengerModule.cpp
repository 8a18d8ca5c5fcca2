// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/MessengerModule.h"

#include "core/AppState.h"
#include "core/Services.h"
#include "messenger/IcqPage.h"
#include "messenger/IcqSession.h"
#include "messenger/IcqStatus.h"
#include "messenger/TTune_ICQ.h"
#include "messenger/engine/IcqSettings.h"
#include "ui/prompts/Prompter.h"

#include <QToolButton>

namespace {

constexpr int kTopPage = 1;

} // namespace

MessengerModule::MessengerModule(AppState& app, Services& services)
    : m_app(app)
    , m_services(services)
{}

// The contact list is written when the program goes, as long as it was read when it came.
MessengerModule::~MessengerModule()
{
    if (m_session)
        m_session->client().logOff();
    if (m_session && m_contactsLoaded) {
        QString error;
        if (!WriteIcqContacts(m_app.paths.IcqList, m_session->client().contacts(), &error))
            qWarning("%s", qPrintable(error));
    }
}

QList<ModulePage> MessengerModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_page = new IcqPage(hosts(kTopPage));
    return {{kTopPage, 4, QStringLiteral("ICQ"), m_page}};
}

QList<SequenceStep> MessengerModule::startupSteps()
{
    // The settings dialog with the stored login, and the contact list of the last run.
    return {{{9, 5}, [this](QStringList& failures) {
                 if (!m_page)
                     return;
                 m_settings = std::make_unique<IcqSettings>(m_app);
                 QString error;
                 if (!m_settings->read(&error))
                     failures << error;
                 m_dialog = new TTune_ICQ(*m_settings, m_window);
                 m_session = std::make_unique<IcqSession>(*m_page, *m_settings);
                 QStringList contacts;
                 if (ReadIcqContacts(m_app.paths.IcqList, &contacts, &error)) {
                     m_session->client().setContacts(contacts);
                     m_contactsLoaded = true;
                 } else {
                     failures << error;
                 }
                 QObject::connect(m_page->settingsButton(), &QToolButton::clicked, m_dialog,
                                  [this] { Prompter::current().execDialog(*m_dialog); });
                 m_page->settingsButton()->setEnabled(true);
                 // A message coming in while the window is in the background is also announced
                 // on the desktop.
                 m_session->messageArrived = [this](const QString& from, const QString& text) {
                     if (m_window && !m_window->isActiveWindow())
                         m_services.get<NotificationService>().PostNotice(
                             QStringLiteral("ICQ: сообщение от %1").arg(from), text);
                 };
             }}};
}

void MessengerModule::windowShown()
{
    if (m_session)
        m_session->showOffline();
}

QList<SequenceStep> MessengerModule::closingSteps()
{
    // The connection ends with the program.
    return {{{6, 5}, [this](QStringList&) {
                 if (m_session)
                     m_session->client().logOff();
             }}};
}
