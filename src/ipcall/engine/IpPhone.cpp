// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/engine/IpPhone.h"

#include "platform/sip/SipAddresses.h"
#include "platform/sip/SipAgent.h"
#include "platform/sip/SipGuard.h"

#include <QRegularExpression>

#include <functional>

#include <linphone++/linphone.hh>
#include <linphone/core.h>

namespace {

// Turns the events of one SipAgent into the phone's own signals and keeps three flags between
// them: waiting for a call, connected, and refused. start() must succeed before a call can be made
// or awaited; the call then runs through stateChanged(), which stops the time-out once media flows
// and clears the flags when the call ends. The device methods ask the running core afresh instead
// of keeping lists, and give empty results or do nothing while it is stopped. The video and
// preview choices are held here, so they outlive a stopped core.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Sorts by the type the device reports and falls back on its capabilities when the type says too
// little.
MediaTerminal::DeviceClass soundClass(const linphone::AudioDevice& device)
{
    using Type = linphone::AudioDevice::Type;
    switch (device.getType()) {
    case Type::Microphone:
        return MediaTerminal::Microphone;
    // A2DP is Bluetooth's playback-only profile, so it counts as speakers, while plain Bluetooth
    // below is two-way and counts as a headset.
    case Type::Speaker:
    case Type::Earpiece:
    case Type::Headphones:
    case Type::BluetoothA2DP:
        return MediaTerminal::Speakers;
    case Type::Headset:
    case Type::Bluetooth:
        return MediaTerminal::Headset;
    case Type::Telephony:
        return MediaTerminal::Handset;
    default:
        break;
    }
    // A sound card as such: by what it can do.
    const bool records =
        device.hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord);
    const bool plays = device.hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay);
    if (records && plays)
        return MediaTerminal::SpeakerPhone;
    // A device that reports neither capability lands on Speakers, matching the Render direction
    // terminals() gives it.
    return records ? MediaTerminal::Microphone : MediaTerminal::Speakers;
}

} // namespace

// Only tidies the text and adds the scheme; whether the result parses is decided by
// createAddress() in call(). For example " host:5070 " becomes "sip:host:5070", and "SIPS:host" is
// returned unchanged because the scheme is compared without regard to case.
QString IpCallAddress(const QString& typed)
{
    const QString text = typed.trimmed();
    // Checked after trimming, so blanks around the text are accepted but one inside it is not.
    // Angle brackets and quotes belong to the form with a display name, which is not taken here.
    if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("[\\s<>\"]"))))
        return {};
    if (text.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive))
        return text;
    return QStringLiteral("sip:") + text;
}

IpPhone::IpPhone(const QString& workFolder, QObject* parent)
    : QObject(parent)
    , m_agent(std::make_unique<SipAgent>(workFolder))
{
    // Calls ring only while the user waits for one.
    m_agent->setIncomingPolicy([this] {
        // Evaluated for each incoming call, so a change of m_waiting takes effect without setting
        // the policy again. Reason::None lets the call through.
        return m_waiting ? linphone::Reason::None : linphone::Reason::TemporarilyUnavailable;
    });
    m_agent->setCallHandler([this](const SipCallEvent& event) { stateChanged(event); });
    m_callTimeout.setSingleShot(true);
    // QTimer counts in milliseconds: 120 seconds give 120000.
    m_callTimeout.setInterval(kCallTimeoutSeconds * 1000);
    connect(&m_callTimeout, &QTimer::timeout, this, [this] {
        // Nothing is left to give up when the call has gone or its media already runs.
        if (!m_agent->call() || m_connected)
            return;
        // Reported before the call is ended, so that listeners know the cause before they hear of
        // the disconnection.
        emit failed(kTimeoutCode);
        m_agent->terminate();
    });
}

IpPhone::~IpPhone()
{
    // m_agent is declared before m_callTimeout and so is destroyed after it. Shutting down here
    // lets any last state change reach stateChanged() while the timer still exists.
    shutDown();
}

bool IpPhone::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool IpPhone::start(int sipPort, QString* error)
{
    // A restart first lets go of the running core; otherwise its own port would look taken to the
    // check below.
    shutDown();
    // A given port is probed before the core is started. Port 0 skips this, as there is no number
    // to probe yet.
    if (sipPort > 0 && !SipUdpPortFree(sipPort)) {
        fail(QStringLiteral("Порт SIP %1 занят или недоступен.").arg(sipPort));
        *error = m_error;
        return false;
    }
    // Port 0 asks the system for one: the SIP stack's "random port".
    const SipAgent::Start started =
        m_agent->start(sipPort == 0 ? -1 : sipPort, [this](linphone::Core& core) {
            // The sound and picture ranges do not overlap, so the two kinds of stream cannot
            // compete for a port.
            core.setAudioPortRange(20001, 30000);
            core.setVideoPortRange(30001, 40000);
            setVideoEnabled(m_video);
        });
    if (started != SipAgent::Start::Started) {
        fail(started == SipAgent::Start::CoreFailed
                 ? QStringLiteral("Телефон IP не удалось запустить.")
                 : QStringLiteral("Порт SIP %1 занят или недоступен.").arg(sipPort));
        *error = m_error;
        return false;
    }
    // A reason left by an earlier failed start must go, since call() and answerNextCall() repeat
    // m_error when the phone is not running.
    m_error.clear();
    return true;
}

void IpPhone::shutDown()
{
    // Stopped first, so that no time-out fires for a call of the core being taken down. The
    // preview is switched off next, while core() can still be used.
    m_callTimeout.stop();
    if (m_agent->isStarted())
        m_agent->core().enableVideoPreview(false);
    m_agent->shutDown();
    m_waiting = false;
    m_connected = false;
}

bool IpPhone::isStarted() const
{
    return m_agent->isStarted();
}

int IpPhone::sipPort() const
{
    return m_agent->sipPort();
}

bool IpPhone::inCall() const
{
    return m_agent->call() != nullptr;
}

bool IpPhone::call(const QString& typed)
{
    // A start that failed has left its reason in m_error, which tells the user more than the
    // general text.
    if (!m_agent->isStarted())
        return fail(m_error.isEmpty() ? QStringLiteral("Телефон IP не запущен.") : m_error);
    if (m_agent->call())
        return fail(QStringLiteral("Уже идёт разговор."));
    const QString target = IpCallAddress(typed);
    // An empty target skips the parser, so both unusable text and an address the library rejects
    // end up as null and share the message below.
    auto address =
        target.isEmpty() ? nullptr : linphone::Factory::get()->createAddress(utf8(target));
    if (!address)
        return fail(QStringLiteral("«%1» — не адрес.").arg(typed));
    // No call exists yet to base the parameters on, hence the null; answer() passes the incoming
    // call instead.
    auto params = m_agent->core().createCallParams(nullptr);
    params->enableVideo(m_video);
    // Cleared before the invitation, so that the first StreamsRunning of this call is reported as
    // connected().
    m_connected = false;
    if (!m_agent->invite(address, params))
        return fail(QStringLiteral("Не удалось позвонить по адресу «%1».").arg(target));
    // Runs only for an invitation that went out. stateChanged() stops it when media starts or the
    // call ends. Incoming calls do not start it.
    m_callTimeout.start();
    return true;
}

bool IpPhone::answerNextCall()
{
    if (!m_agent->isStarted())
        return fail(m_error.isEmpty() ? QStringLiteral("Телефон IP не запущен.") : m_error);
    // Sets only the flag the incoming policy reads. It holds for one call: the end of a call, a
    // refusal, hangUp() and shutDown() all clear it.
    m_waiting = true;
    return true;
}

void IpPhone::hangUp()
{
    // Cleared even when there is no call, which is how mere waiting is ended.
    m_waiting = false;
    m_callTimeout.stop();
    m_agent->terminate();
}

void IpPhone::answer(bool accept)
{
    const auto call = m_agent->call();
    if (!call)
        return;
    if (!accept) {
        // Refused, the call ends without a disconnected event: it was never taken.
        m_refused = true;
        // A refusal also ends the waiting, so the next caller is turned away until
        // answerNextCall() is used again. Both flags are set before decline(), in case the state
        // change arrives from within it.
        m_waiting = false;
        call->decline(linphone::Reason::Declined);
        return;
    }
    // Starts from parameters that suit the incoming call and overrides only video, with the user's
    // current choice.
    auto params = m_agent->core().createCallParams(call);
    params->enableVideo(m_video);
    call->acceptWithParams(params);
}

// Translates engine states into signals: the beginning of a call, running media and the end have
// their own cases, and other states go out as plain status codes.
void IpPhone::stateChanged(const SipCallEvent& event)
{
    using State = linphone::Call::State;
    const int state = int(event.state);
    switch (event.state) {
    case State::IncomingReceived:
    case State::OutgoingInit:
        // A new call must not inherit a refusal, or its own end would pass in silence.
        m_refused = false;
        if (event.state == State::IncomingReceived)
            emit incoming(event.fromUri);
        else
            emit status(state);
        break;
    case State::StreamsRunning:
        // The streams can start again within one call, for instance after a renegotiation. The
        // flag lets connected() out only the first time.
        if (!m_connected) {
            m_connected = true;
            m_callTimeout.stop();
            emit connected();
        }
        break;
    case State::Error:
    case State::End:
    case State::Released: {
        // Copied before it is cleared, because the flag has to be reset for the next call but
        // still decides whether this end is announced.
        const bool refused = m_refused;
        m_refused = false;
        m_callTimeout.stop();
        m_connected = false;
        m_waiting = false;
        if (refused)
            break;
        // A failed call gives two signals: failed() with its code, then disconnected().
        if (event.state == State::Error)
            emit failed(event.code);
        emit disconnected();
        break;
    }
    default:
        emit status(state);
        break;
    }
}

void IpPhone::setVideoEnabled(bool on)
{
    m_video = on;
    // Switching video off also forgets the preview choice. Switching it on again does not bring
    // the preview back; setPreviewEnabled(true) has to follow.
    if (!on)
        m_preview = false;
    if (!m_agent->isStarted())
        return;
    auto& core = m_agent->core();
    core.enableVideoCapture(on);
    core.enableVideoDisplay(on);
    // Both halves follow the one switch: offering video in our own calls and accepting it when the
    // other side offers it.
    auto policy = linphone::Factory::get()->createVideoActivationPolicy();
    policy->setAutomaticallyInitiate(on);
    policy->setAutomaticallyAccept(on);
    core.setVideoActivationPolicy(policy);
    core.enableVideoPreview(m_preview);
}

void IpPhone::setPreviewEnabled(bool on)
{
    // Asking for the preview while video is off stores false, so the request is not remembered for
    // later.
    m_preview = on && m_video;
    if (m_agent->isStarted())
        m_agent->core().enableVideoPreview(m_preview);
}

void IpPhone::setVideoWindows(quintptr remote, quintptr preview)
{
    m_remoteWindow = remote;
    m_previewWindow = preview;
    if (!m_agent->isStarted())
        return;
    // A zero handle is not passed on, so the core keeps the window it has for that picture.
    if (remote)
        m_agent->core().setNativeVideoWindowId(reinterpret_cast<void*>(remote));
    if (preview)
        m_agent->core().setNativePreviewWindowId(reinterpret_cast<void*>(preview));
}

QStringList IpPhone::audioInputs() const
{
    QStringList names;
    // The names are the device ids that selectDevices() compares. A device that both records and
    // plays appears in the inputs and the outputs.
    if (m_agent->isStarted())
        for (const auto& device : m_agent->core().getExtendedAudioDevices())
            if (device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord))
                names << fromUtf8(device->getId());
    return names;
}

QStringList IpPhone::audioOutputs() const
{
    QStringList names;
    if (m_agent->isStarted())
        for (const auto& device : m_agent->core().getExtendedAudioDevices())
            if (device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay))
                names << fromUtf8(device->getId());
    return names;
}

QStringList IpPhone::videoInputs() const
{
    QStringList names;
    if (m_agent->isStarted())
        for (const std::string& id : m_agent->core().getVideoDevicesList())
            names << fromUtf8(id);
    return names;
}

QString IpPhone::audioInput() const
{
    if (!m_agent->isStarted())
        return {};
    const auto device = m_agent->core().getInputAudioDevice();
    // Without a current input device the name comes from the core's capture setting; audioOutput()
    // does the same with the playback setting.
    return device ? fromUtf8(device->getId()) : fromUtf8(m_agent->core().getCaptureDevice());
}

QString IpPhone::audioOutput() const
{
    if (!m_agent->isStarted())
        return {};
    const auto device = m_agent->core().getOutputAudioDevice();
    return device ? fromUtf8(device->getId()) : fromUtf8(m_agent->core().getPlaybackDevice());
}

QString IpPhone::videoInput() const
{
    return m_agent->isStarted() ? fromUtf8(m_agent->core().getVideoDevice()) : QString();
}

void IpPhone::selectDevices(const QString& audioIn, const QString& audioOut, const QString& videoIn)
{
    // The choice is not stored here, so it has to be made again when the phone was not running.
    if (!m_agent->isStarted())
        return;
    auto& core = m_agent->core();
    for (const auto& device : core.getExtendedAudioDevices()) {
        const QString id = fromUtf8(device->getId());
        // The id alone is not enough: a device is set as input only if it can record, and below as
        // output only if it can play. One id may serve for both.
        if (id == audioIn &&
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord))
            core.setInputAudioDevice(device);
        if (id == audioOut &&
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay))
            core.setOutputAudioDevice(device);
    }
    if (videoInputs().contains(videoIn))
        core.setVideoDevice(utf8(videoIn));
}

QList<MediaTerminal> IpPhone::terminals() const
{
    QList<MediaTerminal> list;
    if (!m_agent->isStarted())
        return list;
    // An existing call is not enough: while it still rings, the devices are listed as not in use.
    const bool talking = inCall() && m_connected;
    const QString input = audioInput();
    const QString output = audioOutput();
    for (const auto& device : m_agent->core().getExtendedAudioDevices()) {
        MediaTerminal terminal;
        terminal.name = fromUtf8(device->getId());
        terminal.deviceClass = soundClass(*device);
        const bool records =
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord);
        const bool plays =
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay);
        // Two-way devices are bidirectional and record-only ones capture. Everything else counts
        // as render, including a device with neither capability.
        terminal.direction = records && plays ? MediaTerminal::Bidirectional
                             : records        ? MediaTerminal::Capture
                                              : MediaTerminal::Render;
        terminal.mediaType = MediaTerminal::Audio;
        terminal.terminalType = MediaTerminal::Static;
        const bool selected = terminal.name == input || terminal.name == output;
        terminal.state = talking && selected ? MediaTerminal::InUse : MediaTerminal::NotInUse;
        list << terminal;
    }
    const QString camera = videoInput();
    for (const QString& id : videoInputs()) {
        MediaTerminal terminal;
        terminal.name = id;
        terminal.deviceClass = MediaTerminal::VideoInput;
        terminal.direction = MediaTerminal::Capture;
        terminal.mediaType = MediaTerminal::Video;
        terminal.terminalType = MediaTerminal::Static;
        // The camera needs one condition more than sound: video must be on.
        terminal.state =
            talking && m_video && id == camera ? MediaTerminal::InUse : MediaTerminal::NotInUse;
        list << terminal;
    }
    // The video window is no device, so it is added by hand as the last entry, and is present even
    // when no device was found.
    MediaTerminal window;
    window.name = QStringLiteral("Окно видео");
    window.deviceClass = MediaTerminal::VideoWindow;
    window.direction = MediaTerminal::Render;
    window.mediaType = MediaTerminal::Video;
    window.terminalType = MediaTerminal::Dynamic;
    window.state = talking && m_video ? MediaTerminal::InUse : MediaTerminal::NotInUse;
    list << window;
    return list;
}

void IpPhone::tick()
{
    m_agent->tick();
}
