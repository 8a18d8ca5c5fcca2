// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/IpCallModule.h"

#include "core/AppState.h"
#include "ipcall/TTune_VoIP.h"
#include "ipcall/VoipCalls.h"
#include "ipcall/VoipPage.h"
#include "ipcall/engine/VoipSettings.h"

#include <QDir>

namespace {

constexpr int kTopPage = 1;

} // namespace

IpCallModule::IpCallModule(AppState& app)
    : m_app(app)
{}

IpCallModule::~IpCallModule() = default;

QList<ModulePage> IpCallModule::createPages(QWidget* window, const PageHosts& hosts)
{
    m_window = window;
    m_page = new VoipPage(hosts(kTopPage));
    return {{kTopPage, 3, QStringLiteral("VoIP"), m_page}};
}

QList<SequenceStep> IpCallModule::startupSteps()
{
    // The settings dialog is made once, with the phone it shows.
    return {{{9, 4}, [this](QStringList&) {
                 if (!m_page)
                     return;
                 m_settings = std::make_unique<VoipSettings>(m_app.paths.IniFile);
                 m_dialog = new TTune_VoIP(*m_settings, m_window);
                 m_calls = std::make_unique<VoipCalls>(
                     QDir(m_app.paths.TempFolder).filePath(QStringLiteral("voip")), *m_page,
                     *m_dialog, *m_settings);
                 m_calls->startLater();
             }}};
}

// The SIP agent of its own takes a while to start: it starts once the window is up, or at the
// first use of the page before that.
void IpCallModule::windowReady()
{
    if (m_calls)
        m_calls->startIfPending();
}

QList<SequenceStep> IpCallModule::closingSteps()
{
    // A call in progress ends with the program.
    return {{{6, 4}, [this](QStringList&) {
                 if (m_calls)
                     m_calls->shutDown();
             }}};
}
