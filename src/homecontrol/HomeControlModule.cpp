// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/HomeControlModule.h"

#include "core/AppState.h"
#include "homecontrol/CameraPage.h"
#include "homecontrol/PadPage.h"

namespace {

constexpr int kTopPage = 2; // "Управление"

} // namespace

HomeControlModule::HomeControlModule(AppState& app, Services& services)
    : m_app(app)
    , m_services(services)
{
    m_services.offer<ControlPadService>(*this);
}

HomeControlModule::~HomeControlModule()
{
    m_services.withdraw<ControlPadService>(*this);
}

QList<ModulePage> HomeControlModule::createPages(QWidget* window)
{
    Q_UNUSED(window);
    m_padPage = new PadPage;
    return {{kTopPage, 0, QStringLiteral("Пульт"), m_padPage},
            {kTopPage, 1, QStringLiteral("Web-камера"), new CameraPage}};
}

QList<SequenceStep> HomeControlModule::startupSteps()
{
    // The twelve labels of the pad.
    return {{{4, 5}, [this](QStringList&) {
                 m_padPage->attach(m_app.paths.IniFile);
             }}};
}

bool HomeControlModule::TogglePad(int n)
{
    return m_padPage && m_padPage->TogglePad(n);
}
