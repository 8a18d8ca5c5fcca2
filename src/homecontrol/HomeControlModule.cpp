// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/HomeControlModule.h"

#include "core/AppState.h"
#include "homecontrol/CameraPage.h"
#include "homecontrol/PadPage.h"
#include "homecontrol/engine/OutputSettings.h"
#include "homecontrol/engine/PadSettings.h"
#include "platform/clock/Clock.h"
#include "platform/files/EventLog.h"

#include <QAction>
#include <QFile>
#include <QToolButton>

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

QList<ModulePage> HomeControlModule::createPages(QWidget* window, const PageHosts& hosts)
{
    Q_UNUSED(window);
    m_padPage = new PadPage(hosts(kTopPage));
    m_cameraPage = new CameraPage(hosts(kTopPage));
    m_cameraPage->setStatusSink([this](const QString& text) {
        m_services.get<VideoStatusService>().ShowVideoStatus(text);
    });
    return {{kTopPage, 0, QStringLiteral("Пульт"), m_padPage},
            {kTopPage, 1, QStringLiteral("Web-камера"), m_cameraPage}};
}

QList<SequenceStep> HomeControlModule::startupSteps()
{
    // The twelve labels of the pad.
    return {
        {{4, 5}, [this](QStringList&) {
             m_padPage->setEventSink(
                 [this](const QString& text, bool trouble) { ReportPadEvent(text, trouble); });
             m_padPage->attach(m_app.paths.IniFile, &m_app.secrets);
             if (!m_padPage->outputSettings()->loadWarning().isEmpty())
                 ReportPadEvent(m_padPage->outputSettings()->loadWarning(), true);
             m_cameraPage->attach(m_app.paths.IniFile, m_app.paths.AppFolder);
             // Answering with the telephone menu, when there is an answering machine.
             AnsweringService& answering = m_services.get<AnsweringService>();
             for (QAction* action : {m_padPage->phoneMenuAction(), m_padPage->phoneCancelAction()})
                 action->setEnabled(answering.AnsweringAvailable());
             QObject::connect(m_padPage->phoneMenuAction(), &QAction::triggered, m_padPage,
                              [&answering] { answering.StartMenuAnswering(); });
             QObject::connect(m_padPage->phoneCancelAction(), &QAction::triggered, m_padPage,
                              [&answering] { answering.StopAnswering(); });
             m_padPage->greetingButton()->setEnabled(answering.AnsweringAvailable());
             m_padPage->setLineStateSource([&answering] { return answering.AnsweringStatus(); });
             QObject::connect(m_padPage->greetingButton(), &QToolButton::clicked, m_padPage,
                              [&answering] { answering.TuneGreetings(); });
         }}};
}

void HomeControlModule::windowReady()
{
    if (m_padPage)
        m_padPage->startOutputs();
}

QString HomeControlModule::eventLogFile() const
{
    return m_app.paths.AppFolder + QStringLiteral("pult.log");
}

void HomeControlModule::ReportPadEvent(const QString& text, bool trouble)
{
    // One line, whatever a broker or a device put into the text.
    const QString line = OneLogLine(text, 1000);
    if (trouble)
        m_services.get<NotificationService>().PostNotice(QStringLiteral("Пульт"), line);
    AppendEventLine(eventLogFile(), line);
}

void HomeControlModule::InvertKeyLook(const QString& key)
{
    if (m_padPage)
        m_padPage->InvertKeyLook(key);
}

bool HomeControlModule::TogglePad(int n, QString* why)
{
    if (!m_padPage) {
        *why = QStringLiteral("Пульта нет.");
        return false;
    }
    return m_padPage->TogglePad(n, why);
}

QString HomeControlModule::PadLabel(int n)
{
    if (!m_padPage || n < 1 || n > 8)
        return QString();
    const PadSettings* settings = m_padPage->settings();
    return (settings ? settings->values() : PadValues()).labels[n - 1].trimmed();
}

bool HomeControlModule::PadOutputOn(int n)
{
    if (!m_padPage || n < 1 || n > 8)
        return false;
    return m_padPage->outputState(n) == PadOutputState::On;
}

void HomeControlModule::SwitchPad(int n, PadSwitchDone done)
{
    if (!m_padPage) {
        done({PadSwitchResult::Outcome::Failed, false, QStringLiteral("Пульта нет.")});
        return;
    }
    m_padPage->SwitchPad(n, std::move(done));
}

PadOutputState HomeControlModule::PadOutput(int n)
{
    if (!m_padPage || n < 1 || n > 8)
        return PadOutputState::Unknown;
    return m_padPage->outputState(n);
}
