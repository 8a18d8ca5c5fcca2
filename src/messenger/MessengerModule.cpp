// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/MessengerModule.h"

#include "core/AppState.h"
#include "core/ConfigTable.h"
#include "core/Services.h"
#include "messenger/IcqPage.h"
#include "messenger/IcqSession.h"
#include "messenger/IcqStatus.h"
#include "messenger/TTune_ICQ.h"
#include "ui/prompts/Prompter.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

constexpr int kTopPage = 1;
const QStringList kFields = {QStringLiteral("ICQUIN"), QStringLiteral("ICQPWD"),
                             QStringLiteral("ICQSERVER"), QStringLiteral("ICQPORT")};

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
                 m_settings = new TTune_ICQ(m_window);
                 m_session = std::make_unique<IcqSession>(*m_page, *m_settings);
                 QHash<QString, QString> values;
                 QString error;
                 if (ConfigTable::Read(m_app, m_app.MainPassword, kFields, &values, &error)) {
                     QLineEdit* boxes[4] = {m_settings->uinBox(), m_settings->passwordBox(),
                                            m_settings->serverBox(), m_settings->portBox()};
                     for (int i = 0; i < 4; ++i) {
                         const QString value = values.value(kFields[i]);
                         // An empty server or port keeps the box's own first text.
                         if (!value.isEmpty() || i < 2)
                             boxes[i]->setText(value);
                     }
                 } else {
                     failures << error;
                 }
                 QStringList contacts;
                 if (ReadIcqContacts(m_app.paths.IcqList, &contacts, &error)) {
                     m_session->client().setContacts(contacts);
                     m_contactsLoaded = true;
                 } else {
                     failures << error;
                 }
                 QObject::connect(m_page->settingsButton(), &QToolButton::clicked, m_settings,
                                  [this] { Prompter::current().execDialog(*m_settings); });
                 m_page->settingsButton()->setEnabled(true);
                 QObject::connect(m_settings, &TTune_ICQ::saveRequested, m_settings,
                                  [this](bool* saved) {
                                      QString why;
                                      *saved = saveSettings(&why);
                                      if (!*saved)
                                          Prompter::current().inform(why, QStringLiteral("ICQ"),
                                                                     PromptIcon::Error, m_settings);
                                  });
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

bool MessengerModule::saveSettings(QString* error)
{
    return ConfigTable::Write(m_app,
                              {{kFields[0], m_settings->uinBox()->text()},
                               {kFields[1], m_settings->passwordBox()->text()},
                               {kFields[2], m_settings->serverBox()->text()},
                               {kFields[3], m_settings->portBox()->text()}},
                              error);
}
