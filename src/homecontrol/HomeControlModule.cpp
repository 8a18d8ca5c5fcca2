// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/HomeControlModule.h"

#include "core/AppState.h"
#include "homecontrol/CameraPage.h"
#include "homecontrol/PadPage.h"
#include "homecontrol/engine/CameraGuard.h"
#include "homecontrol/engine/GuardSettings.h"
#include "homecontrol/engine/OutputSettings.h"
#include "homecontrol/engine/PadSettings.h"
#include "platform/clock/Clock.h"
#include "platform/files/EventLog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

namespace {

constexpr int kTopPage = 2; // "Управление"

QString PercentOf(double share)
{
    const double percent = share * 100;
    return QString::number(percent, 'f', percent < 10 ? 1 : 0).replace(u'.', u',');
}

} // namespace

HomeControlModule::HomeControlModule(AppState& app, Services& services)
    : m_app(app)
    , m_services(services)
{
    m_services.offer<ControlPadService>(*this);
    m_services.offer<GuardService>(*this);
}

HomeControlModule::~HomeControlModule()
{
    m_services.withdraw<GuardService>(*this);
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
             attachGuard();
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
             m_padPage->setGuardStateSource(
                 [this] { return m_cameraPage ? m_cameraPage->guardStateText() : QString(); });
             QObject::connect(m_padPage->greetingButton(), &QToolButton::clicked, m_padPage,
                              [&answering] { answering.TuneGreetings(); });
         }}};
}

void HomeControlModule::windowReady()
{
    if (m_padPage)
        m_padPage->startOutputs();
    // The guard that was on when the program ended keeps watch again, with or without the
    // window in front.
    if (m_cameraPage && GuardSettings::WasOn(m_app.paths.IniFile))
        m_cameraPage->setGuard(true, QStringLiteral("после перезапуска программы"), false);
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

QString HomeControlModule::guardLogFile() const
{
    return m_app.paths.AppFolder + QStringLiteral("CAM/events.log");
}

void HomeControlModule::ReportGuardEvent(const QString& text, bool notice)
{
    // One line, whatever a camera or a server put into the text; beside the pictures.
    const QString line = OneLogLine(text, 1000);
    if (notice)
        m_services.get<NotificationService>().PostNotice(QStringLiteral("Охрана"), line);
    QDir().mkpath(QFileInfo(guardLogFile()).absolutePath());
    AppendEventLine(guardLogFile(), line);
}

void HomeControlModule::attachGuard()
{
    CameraPage* page = m_cameraPage;
    CameraGuard* guard = page->guard();
    if (!guard)
        return;
    page->setMailSources(
        [this] { return m_services.get<MailOutboxService>().MailAccountAddresses(); },
        [this] { return m_services.get<TelephonyService>().Forwarding().address.trimmed(); });
    if (!page->guardSettings()->loadWarning().isEmpty())
        ReportGuardEvent(page->guardSettings()->loadWarning(), false);
    QObject::connect(page, &CameraPage::guardSwitched, page, [this](bool on, const QString& who) {
        ReportGuardEvent(
            (on ? QStringLiteral("Охрана включена (%1)") : QStringLiteral("Охрана выключена (%1)"))
                .arg(who),
            false);
    });
    QObject::connect(&page->session(), &CameraSession::lost, page, [this](const QString& why) {
        ReportGuardEvent(QStringLiteral("Камера недоступна, новая попытка каждые %1 с: %2")
                             .arg(CameraSession::kRetryMs / 1000)
                             .arg(why),
                         true);
    });
    QObject::connect(&page->session(), &CameraSession::back, page,
                     [this] { ReportGuardEvent(QStringLiteral("Камера снова работает"), true); });
    QObject::connect(guard, &CameraGuard::told, page, [this](const QString& text, bool trouble) {
        ReportGuardEvent(text, trouble);
    });
    QObject::connect(guard, &CameraGuard::eventFinished, page, [this](const GuardEvent& event) {
        QString line = QStringLiteral("Движение: изменилось %1 % кадра; снимков %2")
                           .arg(PercentOf(event.share))
                           .arg(event.pictures.size());
        if (!event.pictures.isEmpty())
            line += QStringLiteral(": %1 … %2")
                        .arg(QFileInfo(event.pictures.first()).fileName(),
                             QFileInfo(event.pictures.last()).fileName());
        if (!event.problem.isEmpty())
            line += QStringLiteral(" (%1)").arg(event.problem);
        ReportGuardEvent(line, false);
    });
    QObject::connect(guard, &CameraGuard::noticeDue, page,
                     [this](const GuardEvent& event) { noticeGuardEvent(event); });
    QObject::connect(guard, &CameraGuard::mailDue, page,
                     [this](const QList<GuardEvent>& events) { mailGuardEvents(events); });
}

void HomeControlModule::noticeGuardEvent(const GuardEvent& event)
{
    NotificationService& notices = m_services.get<NotificationService>();
    const QString summary = QStringLiteral("Охрана: движение");
    QString body = QStringLiteral("%1, изменилось %2 % кадра")
                       .arg(event.started.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                            PercentOf(event.share));
    if (!event.problem.isEmpty())
        body += QStringLiteral("; снимок не сохранён: ") + event.problem;
    const QPointer<CameraPage> page = m_cameraPage;
    const auto show = [this, page] {
        if (page)
            m_services.get<WindowService>().ShowPage(page);
    };
    if (notices.PostActionNotice(summary, body, event.preview,
                                 {{QStringLiteral("show"), QStringLiteral("Показать камеру")}},
                                 [show](const QString&) { show(); }) == 0)
        notices.PostOpenableNotice(summary, body, show, {});
}

void HomeControlModule::mailGuardEvents(const QList<GuardEvent>& events)
{
    if (!m_cameraPage || !m_cameraPage->guardSettings())
        return;
    const GuardValues& values = m_cameraPage->guardSettings()->values();
    const ForwardingSettings forwarding = m_services.get<TelephonyService>().Forwarding();
    MailOutboxService& outbox = m_services.get<MailOutboxService>();
    const QString to =
        values.mailAddress.isEmpty() ? forwarding.address.trimmed() : values.mailAddress;
    if (!to.contains(u'@')) {
        ReportGuardEvent(QStringLiteral("Снимки охраны не отправлены: не задан адрес почты "
                                        "(«Настройка охраны» или пересылка автоответчика)"),
                         true);
        return;
    }
    QString account = values.mailAccount;
    if (account.isEmpty())
        account = forwarding.account.trimmed();
    if (account.isEmpty())
        account = outbox.MailAccountAddresses().value(0);
    const GuardMail composed = ComposeGuardMail(events, CameraGuard::kMailPictures);
    MailToSend mail;
    mail.account = account;
    mail.to = to;
    mail.subject = composed.subject;
    mail.body = composed.body;
    mail.attachments = composed.attachments;
    QString why;
    if (!outbox.QueueMail(mail, &why)) {
        ReportGuardEvent(QStringLiteral("Снимки охраны не отправлены на %1: %2").arg(to, why),
                         true);
        return;
    }
    ReportGuardEvent(QStringLiteral("Письмо на %1: %2, снимков %3")
                         .arg(to, composed.subject)
                         .arg(mail.attachments.size()),
                     false);
}

bool HomeControlModule::GuardAvailable()
{
    return m_cameraPage && m_cameraPage->guard();
}

bool HomeControlModule::GuardOn()
{
    return m_cameraPage && m_cameraPage->guardOn();
}

void HomeControlModule::SwitchGuard(bool on, const QString& who)
{
    if (m_cameraPage)
        m_cameraPage->setGuard(on, who, false);
}

QString HomeControlModule::GuardStateText()
{
    return GuardAvailable() ? m_cameraPage->guardStateText() : QString();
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
