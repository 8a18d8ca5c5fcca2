// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/VoipCalls.h"

#include "ipcall/TTune_VoIP.h"
#include "ipcall/VoipPage.h"
#include "platform/ini/IniFile.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

VoipCalls::VoipCalls(const QString& workFolder, VoipPage& page, TTune_VoIP& settings,
                     QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_settings(settings)
    , m_phone(workFolder)
{
    connect(&m_session, &VoipSession::changed, this, &VoipCalls::showControls);
    connect(&m_session, &VoipSession::logged, &m_page, &VoipPage::appendLog);
    connect(m_page.addressBox(), &QLineEdit::textChanged, &m_session, &VoipSession::addressChanged);
    connect(m_page.connectAction(), &QAction::triggered, this, &VoipCalls::call);
    connect(m_page.answerAction(), &QAction::triggered, this, &VoipCalls::answerNextCall);
    connect(m_page.disconnectAction(), &QAction::triggered, this, &VoipCalls::hangUp);
    connect(m_page.settingsButton(), &QToolButton::clicked, this, &VoipCalls::openSettings);
    m_page.settingsButton()->setEnabled(true);
    connect(m_settings.listTerminalsButton(), &QPushButton::clicked, this,
            &VoipCalls::listTerminals);
    connect(m_settings.selectDevicesButton(), &QPushButton::clicked, this,
            &VoipCalls::selectDevices);
    connect(m_settings.previewBox(), &QCheckBox::clicked, this, &VoipCalls::previewClicked);
    connect(m_settings.videoBox(), &QCheckBox::clicked, this, &VoipCalls::videoClicked);

    connect(&m_phone, &IpPhone::connected, &m_session, &VoipSession::connected);
    connect(&m_phone, &IpPhone::disconnected, &m_session, &VoipSession::disconnected);
    connect(&m_phone, &IpPhone::failed, &m_session, &VoipSession::failed);
    connect(&m_phone, &IpPhone::status, &m_session, [this] { m_session.status(); });
    connect(&m_phone, &IpPhone::incoming, this, &VoipCalls::answerIncoming);
}

VoipCalls::~VoipCalls() = default;

QString VoipCalls::IncomingQuestion()
{
    return QStringLiteral("You have an incoming call. Would you like to accept the call?");
}

QString VoipCalls::PortHint()
{
    return QStringLiteral("Другой порт выбирается в настройках VoIP (кнопка «Настройка VoIP» "
                          "на странице VoIP, поле «Порт SIP:»).");
}

QString VoipCalls::startError() const
{
    return m_phone.error() + u' ' + PortHint();
}

void VoipCalls::startLater(int sipPort)
{
    m_port = sipPort;
    m_settings.sipPortBox()->setValue(sipPort);
    m_startPending = true;
}

void VoipCalls::startIfPending()
{
    if (m_startPending)
        start(m_port);
}

bool VoipCalls::startPhone(int sipPort)
{
    m_startPending = false;
    m_port = sipPort;
    m_settings.sipPortBox()->setValue(sipPort);
    QString error;
    if (!m_phone.start(sipPort, &error)) {
        m_page.appendLog(startError());
        return false;
    }
    // The pictures go into the page's panels where the video engine can draw into our windows.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_phone.setVideoWindows(m_page.remotePanel()->winId(), m_page.previewPanel()->winId());
    return true;
}

void VoipCalls::start(int sipPort)
{
    startPhone(sipPort);
    m_settings.videoBox()->setChecked(m_phone.videoEnabled());
    m_settings.previewBox()->setChecked(m_phone.previewEnabled());
    showDevices();
    m_session.addressChanged(m_page.addressBox()->text());
    m_session.started();
}

void VoipCalls::shutDown()
{
    m_phone.shutDown();
}

void VoipCalls::showControls()
{
    m_page.showControls(m_session.controls());
    const bool boxes = m_session.controls().videoBoxes;
    m_settings.videoBox()->setEnabled(boxes);
    m_settings.previewBox()->setEnabled(boxes && m_phone.videoEnabled());
    // The port changes only while no call is made or awaited.
    m_settings.sipPortBox()->setEnabled(boxes);
}

void VoipCalls::showDevices()
{
    m_settings.showDevices(m_phone.audioInput(), m_phone.audioOutput(), m_phone.videoInput());
}

void VoipCalls::refuse(const QString& error)
{
    Prompter::current().inform(error, QStringLiteral("VoIP"), PromptIcon::Error, &m_page);
    m_session.refused();
}

void VoipCalls::call()
{
    startIfPending();
    m_session.calling();
    if (!m_phone.call(m_page.addressBox()->text()))
        refuse(m_phone.isStarted() ? m_phone.error() : startError());
}

void VoipCalls::answerNextCall()
{
    startIfPending();
    if (!m_phone.answerNextCall()) {
        refuse(startError());
        return;
    }
    m_session.waiting();
}

void VoipCalls::hangUp()
{
    m_session.hangingUp();
    m_phone.hangUp();
}

void VoipCalls::answerIncoming(const QString& from)
{
    m_session.incoming(from);
    MessageRequest request;
    request.text = IncomingQuestion();
    request.icon = PromptIcon::Information;
    request.buttons = PromptButton::Yes | PromptButton::No;
    request.owner = &m_page;
    const bool accept = Prompter::current().message(request) == PromptButton::Yes;
    m_phone.answer(accept);
    m_session.answered(accept);
}

void VoipCalls::openSettings()
{
    startIfPending();
    Prompter::current().execDialog(m_settings);
    applyPort();
}

void VoipCalls::applyPort()
{
    const int port = m_settings.sipPortBox()->value();
    if (port == m_port && m_phone.isStarted())
        return;
    if (m_phone.inCall()) {
        m_settings.sipPortBox()->setValue(m_port);
        return;
    }
    if (!m_iniFile.isEmpty()) {
        QString error;
        if (!IniFile(m_iniFile).writeInteger(QStringLiteral("VOIP"), QStringLiteral("SipPort"),
                                             port, &error))
            Prompter::current().inform(error, QStringLiteral("VoIP"), PromptIcon::Error, &m_page);
    }
    if (startPhone(port))
        m_page.appendLog(
            QStringLiteral("Телефон IP принимает звонки на порту SIP %1.").arg(m_phone.sipPort()));
}

void VoipCalls::listTerminals()
{
    m_page.showTerminals(m_phone.terminals());
}

void VoipCalls::selectDevices()
{
    VoipDevicesDialog dialog({m_phone.audioInputs(), m_phone.audioInput()},
                             {m_phone.audioOutputs(), m_phone.audioOutput()},
                             {m_phone.videoInputs(), m_phone.videoInput()}, &m_settings);
    if (Prompter::current().execDialog(dialog) != QDialog::Accepted)
        return;
    m_phone.selectDevices(dialog.audioIn(), dialog.audioOut(), dialog.videoIn());
    showDevices();
}

void VoipCalls::previewClicked(bool checked)
{
    m_phone.setPreviewEnabled(checked);
    m_settings.videoBox()->setChecked(m_phone.videoEnabled());
}

void VoipCalls::videoClicked(bool checked)
{
    m_phone.setVideoEnabled(checked);
    m_settings.previewBox()->setChecked(m_phone.previewEnabled());
    showControls();
}
