// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/VoipCalls.h"

#include "ipcall/TTune_VoIP.h"
#include "ipcall/VoipPage.h"
#include "ipcall/engine/VoipSettings.h"
#include "ui/prompts/Prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

// Connects the page, the settings dialog, the IP phone and the session that decides which controls
// are enabled. A command from the page acts on both phone and session; the phone's events go to
// the session, whose signals update the log and the controls. An incoming call passes through this
// class first, because the user has to be asked. The phone starts late: startLater() notes the
// port, and startIfPending() must run before the phone is used. Settings changes reach the phone
// through followSettings(), except the port, which waits for applyPort().
VoipCalls::VoipCalls(const QString& workFolder, VoipPage& page, TTune_VoIP& dialog,
                     VoipSettings& settings, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_dialog(dialog)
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
    connect(m_dialog.listTerminalsButton(), &QPushButton::clicked, this, &VoipCalls::listTerminals);
    connect(m_dialog.selectDevicesButton(), &QPushButton::clicked, this, &VoipCalls::selectDevices);
    connect(&m_settings, &SettingsArea::changed, this, &VoipCalls::followSettings);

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

// The hint quotes the label of the port field in TTune_VoIP, so the two texts have to be changed
// together.
QString VoipCalls::PortHint()
{
    return QStringLiteral("Другой порт выбирается в настройках VoIP (кнопка «Настройка VoIP» "
                          "на странице VoIP, поле «Порт SIP:»).");
}

QString VoipCalls::startError() const
{
    return m_phone.error() + u' ' + PortHint();
}

// The port is taken now: startIfPending() uses m_port and does not read the settings again.
void VoipCalls::startLater()
{
    m_port = m_settings.values().sipPort;
    m_startPending = true;
}

// May be called repeatedly. If call() has started the phone before the window is ready,
// windowReady() finds the flag cleared and does nothing.
void VoipCalls::startIfPending()
{
    if (m_startPending)
        start(m_port);
}

bool VoipCalls::startPhone(int sipPort)
{
    // Cleared before the attempt, so a failed start is not repeated by startIfPending();
    // applyPort() can still try again. m_port is kept on failure too, as the port last asked for.
    m_startPending = false;
    m_port = sipPort;
    m_settings.change([sipPort](VoipValues& values) { values.sipPort = sipPort; });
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
    // The result is not needed here: a failure is already logged, and the page is still set up so
    // that call() can report it.
    startPhone(sipPort);
    // The switches as the phone has them.
    const bool video = m_phone.videoEnabled();
    const bool preview = m_phone.previewEnabled();
    m_settings.change([video, preview](VoipValues& values) {
        values.video = video;
        values.preview = preview;
    });
    showDevices();
    // textChanged reports only edits made after it was connected, so the session is given the
    // present text here.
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
    m_dialog.setMediaChangeable(m_session.controls().videoBoxes);
}

void VoipCalls::showDevices()
{
    m_dialog.showDevices(m_phone.audioInput(), m_phone.audioOutput(), m_phone.videoInput());
}

// Settings and phone are brought together in two steps: differences are pushed to the phone, then
// its actual state is written back. If the user ticks preview and the phone does not take it,
// false is read back and stored.
void VoipCalls::followSettings()
{
    const VoipValues& wanted = m_settings.values();
    if (wanted.video != m_phone.videoEnabled())
        m_phone.setVideoEnabled(wanted.video);
    // The phone is asked about preview only after video was set, so a preview state altered by
    // that step is seen here.
    if (wanted.preview != m_phone.previewEnabled())
        m_phone.setPreviewEnabled(wanted.preview);
    const bool video = m_phone.videoEnabled();
    const bool preview = m_phone.previewEnabled();
    m_settings.change([video, preview](VoipValues& values) {
        values.video = video;
        values.preview = preview;
    });
}

// refused() takes the controls back to idle, undoing what calling() had set.
void VoipCalls::refuse(const QString& error)
{
    Prompter::current().inform(error, QStringLiteral("VoIP"), PromptIcon::Error, &m_page);
    m_session.refused();
}

void VoipCalls::call()
{
    startIfPending();
    // Set before the phone is asked, so that an event arriving during the call to it is not
    // overwritten by the calling state.
    m_session.calling();
    // A phone that is running gives its own error; one that never started gives the start error
    // with the hint about the port.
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
    // The waiting state is entered only after the phone agreed, unlike in call().
    m_session.waiting();
}

void VoipCalls::hangUp()
{
    // The session goes first, so "Disconnecting..." is logged ahead of a "Disconnected" the phone
    // may report while hanging up.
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
    // Only Yes accepts; any other result of the prompt declines the call.
    const bool accept = Prompter::current().message(request) == PromptButton::Yes;
    m_phone.answer(accept);
    m_session.answered(accept);
}

void VoipCalls::openSettings()
{
    // The phone is started before the dialog opens, so that the dialog shows the phone's devices
    // and switches.
    startIfPending();
    Prompter::current().execDialog(m_dialog);
    applyPort();
}

void VoipCalls::applyPort()
{
    const int port = m_settings.values().sipPort;
    // An unchanged port is skipped only for a running phone; after a failed start, leaving the
    // dialog tries the same port again.
    if (port == m_port && m_phone.isStarted())
        return;
    if (m_phone.inCall()) {
        // The settings go back to the port in use, so they do not name one the phone is not on.
        m_settings.change([this](VoipValues& values) { values.sipPort = m_port; });
        return;
    }
    // The log line asks the phone for its port, since a setting of 0 names none.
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
                             {m_phone.videoInputs(), m_phone.videoInput()}, &m_dialog);
    if (Prompter::current().execDialog(dialog) != QDialog::Accepted)
        return;
    m_phone.selectDevices(dialog.audioIn(), dialog.audioOut(), dialog.videoIn());
    // Read back from the phone, so the lines show the devices it took and not merely those picked.
    showDevices();
}
