// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/IpPhone.h"

#include "platform/line/SipAddresses.h"
#include "platform/line/SipCore.h"
#include "platform/line/SipGuard.h"

#include <QRegularExpression>

#include <functional>

#include <linphone++/linphone.hh>
#include <linphone/core.h>

namespace {

constexpr int kTickMs = 20;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

MediaTerminal::DeviceClass soundClass(const linphone::AudioDevice& device)
{
    using Type = linphone::AudioDevice::Type;
    switch (device.getType()) {
    case Type::Microphone:
        return MediaTerminal::Microphone;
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
    return records ? MediaTerminal::Microphone : MediaTerminal::Speakers;
}

} // namespace

QString IpCallAddress(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("[\\s<>\"]"))))
        return {};
    if (text.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive))
        return text;
    return QStringLiteral("sip:") + text;
}

// The liblinphone core and its listener, kept out of the phone's header.
class IpPhoneCore : public linphone::CoreListener {
public:
    explicit IpPhoneCore(IpPhone& phone)
        : m_phone(phone)
    {}

    IpPhone& m_phone;
    std::shared_ptr<linphone::Core> core;
    std::shared_ptr<linphone::Call> call;

    void onCallStateChanged(const std::shared_ptr<linphone::Core>&,
                            const std::shared_ptr<linphone::Call>& changed,
                            linphone::Call::State state, const std::string&) override
    {
        using State = linphone::Call::State;
        if (state == State::IncomingReceived && (call || !m_phone.m_waiting)) {
            // One call at a time, and only while the user waits for one.
            changed->decline(call ? linphone::Reason::Busy
                                  : linphone::Reason::TemporarilyUnavailable);
            return;
        }
        if (state == State::IncomingReceived || state == State::OutgoingInit)
            call = changed;
        if (changed != call)
            return;
        int code = 0;
        if (state == State::Error) {
            const auto info = changed->getErrorInfo();
            code = info ? info->getProtocolCode() : 0;
            // Without a SIP answer (no route, no reply) the engine's reason stands for one.
            if (code <= 0)
                code = linphone_reason_to_error_code(LinphoneReason(changed->getReason()));
        }
        QString from;
        if (state == State::IncomingReceived)
            from = fromUtf8(changed->getRemoteAddress()->asStringUriOnly());
        if (state == State::End || state == State::Error || state == State::Released)
            call.reset();
        m_phone.stateChanged(int(state), code, from);
    }
};

IpPhone::IpPhone(const QString& workFolder, QObject* parent)
    : QObject(parent)
    , m_workFolder(workFolder)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &IpPhone::tick);
    m_callTimeout.setSingleShot(true);
    m_callTimeout.setInterval(kCallTimeoutSeconds * 1000);
    connect(&m_callTimeout, &QTimer::timeout, this, [this] {
        if (!m_core || !m_core->call || m_connected)
            return;
        emit failed(kTimeoutCode);
        m_core->call->terminate();
    });
}

IpPhone::~IpPhone()
{
    shutDown();
}

bool IpPhone::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool IpPhone::start(int sipPort, QString* error)
{
    shutDown();
    if (sipPort > 0 && !SipUdpPortFree(sipPort)) {
        fail(QStringLiteral("Порт SIP %1 занят или недоступен.").arg(sipPort));
        *error = m_error;
        return false;
    }
    // Port 0 asks the system for one: the SIP stack's "random port".
    const int port = sipPort == 0 ? -1 : sipPort;
    auto holder = std::make_shared<IpPhoneCore>(*this);
    holder->core = MakeSipCore(m_workFolder, port, holder);
    auto& core = holder->core;
    m_core = holder;
    core->enableIpv6(false);
    core->setMaxCalls(1);
    core->setUserAgent("MyDvorlin", "1");
    core->setAudioPortRange(20001, 30000);
    core->setVideoPortRange(30001, 40000);
    core->setRing("");
    core->setRingback("");
    setVideoEnabled(m_video);
    if (core->start() != 0) {
        shutDown();
        fail(QStringLiteral("Телефон IP не удалось запустить."));
        *error = m_error;
        return false;
    }
    if (!ListenOnSipPort(*core, port)) {
        shutDown();
        fail(QStringLiteral("Порт SIP %1 занят или недоступен.").arg(sipPort));
        *error = m_error;
        return false;
    }
    m_error.clear();
    m_timer.start();
    return true;
}

void IpPhone::shutDown()
{
    if (!m_core)
        return;
    m_timer.stop();
    m_callTimeout.stop();
    auto holder = m_core;
    if (holder->call)
        holder->call->terminate();
    holder->call.reset();
    holder->core->enableVideoPreview(false);
    StopSipCore(holder->core, holder);
    holder->core.reset();
    m_core.reset();
    if (m_guardedPort)
        SetSipGuardCurrentCall(m_guardedPort, QByteArray());
    m_guardedPort = 0;
    m_waiting = false;
    m_connected = false;
}

bool IpPhone::isStarted() const
{
    return m_core != nullptr;
}

int IpPhone::sipPort() const
{
    return m_core ? m_core->core->getTransportsUsed()->getUdpPort() : 0;
}

bool IpPhone::inCall() const
{
    return m_core && m_core->call;
}

bool IpPhone::call(const QString& typed)
{
    if (!m_core)
        return fail(m_error.isEmpty() ? QStringLiteral("Телефон IP не запущен.") : m_error);
    if (m_core->call)
        return fail(QStringLiteral("Уже идёт разговор."));
    const QString target = IpCallAddress(typed);
    auto address =
        target.isEmpty() ? nullptr : linphone::Factory::get()->createAddress(utf8(target));
    if (!address)
        return fail(QStringLiteral("«%1» — не адрес.").arg(typed));
    auto params = m_core->core->createCallParams(nullptr);
    params->enableVideo(m_video);
    m_connected = false;
    if (!m_core->core->inviteAddressWithParams(address, params))
        return fail(QStringLiteral("Не удалось позвонить по адресу «%1».").arg(target));
    m_callTimeout.start();
    return true;
}

bool IpPhone::waitForCall()
{
    if (!m_core)
        return fail(m_error.isEmpty() ? QStringLiteral("Телефон IP не запущен.") : m_error);
    m_waiting = true;
    return true;
}

void IpPhone::hangUp()
{
    m_waiting = false;
    m_callTimeout.stop();
    if (m_core && m_core->call)
        m_core->call->terminate();
}

void IpPhone::answer(bool accept)
{
    if (!m_core || !m_core->call)
        return;
    if (!accept) {
        // Refused, the call ends without a disconnected event: it was never taken.
        m_refused = true;
        m_waiting = false;
        m_core->call->decline(linphone::Reason::Declined);
        return;
    }
    auto params = m_core->core->createCallParams(m_core->call);
    params->enableVideo(m_video);
    m_core->call->acceptWithParams(params);
}

void IpPhone::stateChanged(int state, int code, const QString& from)
{
    // The events reach the program after the core's round, never inside it: a question asked
    // on an incoming call runs an event loop, which would drive the core again from within.
    const auto post = [this](std::function<void()> event) {
        QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
    };
    using State = linphone::Call::State;
    switch (State(state)) {
    case State::IncomingReceived:
    case State::OutgoingInit:
        if (m_core && m_core->call) {
            m_guardedPort = sipPort();
            SetSipGuardCurrentCall(
                m_guardedPort, QByteArray::fromStdString(m_core->call->getCallLog()->getCallId()));
        }
        m_refused = false;
        if (State(state) == State::IncomingReceived)
            post([this, from] { emit incoming(from); });
        else
            post([this, state] { emit status(state); });
        break;
    case State::StreamsRunning:
        if (!m_connected) {
            m_connected = true;
            m_callTimeout.stop();
            post([this] { emit connected(); });
        }
        break;
    case State::Error:
    case State::End:
    case State::Released: {
        if (State(state) == State::Error && !m_refused)
            post([this, code] { emit failed(code); });
        m_callTimeout.stop();
        m_connected = false;
        m_waiting = false;
        if (m_guardedPort)
            SetSipGuardCurrentCall(m_guardedPort, QByteArray());
        m_guardedPort = 0;
        if (!m_refused)
            post([this] { emit disconnected(); });
        m_refused = false;
        break;
    }
    default:
        post([this, state] { emit status(state); });
        break;
    }
}

void IpPhone::setVideoEnabled(bool on)
{
    m_video = on;
    if (!on)
        m_preview = false;
    if (!m_core)
        return;
    auto& core = m_core->core;
    core->enableVideoCapture(on);
    core->enableVideoDisplay(on);
    auto policy = linphone::Factory::get()->createVideoActivationPolicy();
    policy->setAutomaticallyInitiate(on);
    policy->setAutomaticallyAccept(on);
    core->setVideoActivationPolicy(policy);
    core->enableVideoPreview(m_preview);
}

void IpPhone::setPreviewEnabled(bool on)
{
    m_preview = on && m_video;
    if (m_core)
        m_core->core->enableVideoPreview(m_preview);
}

void IpPhone::setVideoWindows(quintptr remote, quintptr preview)
{
    m_remoteWindow = remote;
    m_previewWindow = preview;
    if (!m_core)
        return;
    if (remote)
        m_core->core->setNativeVideoWindowId(reinterpret_cast<void*>(remote));
    if (preview)
        m_core->core->setNativePreviewWindowId(reinterpret_cast<void*>(preview));
}

QStringList IpPhone::audioInputs() const
{
    QStringList names;
    if (m_core)
        for (const auto& device : m_core->core->getExtendedAudioDevices())
            if (device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord))
                names << fromUtf8(device->getId());
    return names;
}

QStringList IpPhone::audioOutputs() const
{
    QStringList names;
    if (m_core)
        for (const auto& device : m_core->core->getExtendedAudioDevices())
            if (device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay))
                names << fromUtf8(device->getId());
    return names;
}

QStringList IpPhone::videoInputs() const
{
    QStringList names;
    if (m_core)
        for (const std::string& id : m_core->core->getVideoDevicesList())
            names << fromUtf8(id);
    return names;
}

QString IpPhone::audioInput() const
{
    if (!m_core)
        return {};
    const auto device = m_core->core->getInputAudioDevice();
    return device ? fromUtf8(device->getId()) : fromUtf8(m_core->core->getCaptureDevice());
}

QString IpPhone::audioOutput() const
{
    if (!m_core)
        return {};
    const auto device = m_core->core->getOutputAudioDevice();
    return device ? fromUtf8(device->getId()) : fromUtf8(m_core->core->getPlaybackDevice());
}

QString IpPhone::videoInput() const
{
    return m_core ? fromUtf8(m_core->core->getVideoDevice()) : QString();
}

void IpPhone::selectDevices(const QString& audioIn, const QString& audioOut, const QString& videoIn)
{
    if (!m_core)
        return;
    auto& core = m_core->core;
    for (const auto& device : core->getExtendedAudioDevices()) {
        const QString id = fromUtf8(device->getId());
        if (id == audioIn &&
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord))
            core->setInputAudioDevice(device);
        if (id == audioOut &&
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay))
            core->setOutputAudioDevice(device);
    }
    if (videoInputs().contains(videoIn))
        core->setVideoDevice(utf8(videoIn));
}

QList<MediaTerminal> IpPhone::terminals() const
{
    QList<MediaTerminal> list;
    if (!m_core)
        return list;
    const bool talking = inCall() && m_connected;
    const QString input = audioInput();
    const QString output = audioOutput();
    for (const auto& device : m_core->core->getExtendedAudioDevices()) {
        MediaTerminal terminal;
        terminal.name = fromUtf8(device->getId());
        terminal.deviceClass = soundClass(*device);
        const bool records =
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord);
        const bool plays =
            device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay);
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
        terminal.state =
            talking && m_video && id == camera ? MediaTerminal::InUse : MediaTerminal::NotInUse;
        list << terminal;
    }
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
    if (m_core)
        m_core->core->iterate();
}
