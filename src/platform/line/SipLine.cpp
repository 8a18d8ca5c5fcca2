// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/SipLine.h"

#include "platform/line/KeypadTones.h"
#include "platform/line/LineSoundCard.h"
#include "platform/line/SipAddresses.h"
#include "platform/line/SipCore.h"
#include "platform/line/SipGuard.h"
#include "platform/line/WaveFile.h"

#include <QFileInfo>

#include <linphone++/linphone.hh>
#include <linphone/core.h>

#include <cstdlib>

namespace {

// Audio made ready for the caller ahead of the card: enough to ride over a late tick.
constexpr size_t kAheadSamples = LineAudio::kRate * 60 / 1000;
// A fax's modems break off at the smallest gap in what they send: the fax's sound runs this far
// ahead of the card, so that a late tick of the program does not leave the card without sound.
constexpr size_t kFaxCushionSamples = LineAudio::kRate * 300 / 1000;
// Voice calls keep the delay short; a fax call waits longer for late packets, since a packet
// lost breaks the modems while a delay costs them nothing.
constexpr int kVoiceJitterMs = 60;
constexpr int kFaxJitterMs = 250;
// Below this level (about -45 dBFS) the caller counts as silent.
constexpr int kSilenceLevel = 180;
// Registration is tried again after a failure, waiting twice as long each time up to this.
constexpr int kFirstRetryMs = 30 * 1000;
constexpr int kLongestRetryMs = 30 * 60 * 1000;

std::string utf8(const QString& text)
{
    return text.toStdString();
}
QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The registrar's answer, in words a user understands.
QString reasonText(linphone::Reason reason, int code, const QString& phrase)
{
    switch (reason) {
    case linphone::Reason::Forbidden:
    case linphone::Reason::Unauthorized:
        return QStringLiteral("неверное имя пользователя или пароль");
    case linphone::Reason::NotFound:
        return QStringLiteral("учётная запись не найдена");
    case linphone::Reason::IOError:
    case linphone::Reason::NoResponse:
        return QStringLiteral("сервер не отвечает");
    case linphone::Reason::ServerTimeout:
        return QStringLiteral("сервер не ответил вовремя");
    case linphone::Reason::TemporarilyUnavailable:
        return QStringLiteral("сервер временно недоступен");
    default:
        break;
    }
    if (code > 0)
        return QStringLiteral("сервер ответил %1 %2").arg(code).arg(phrase).trimmed();
    return QStringLiteral("причина неизвестна");
}

} // namespace

// The liblinphone core and its listener, kept out of the line's header.
class SipLineCore : public linphone::CoreListener {
public:
    explicit SipLineCore(SipLine& line)
        : m_line(line)
    {}

    SipLine& m_line;
    std::shared_ptr<linphone::Core> core;
    std::shared_ptr<linphone::Call> call;
    std::shared_ptr<linphone::Account> account;

    void onCallStateChanged(const std::shared_ptr<linphone::Core>&,
                            const std::shared_ptr<linphone::Call>& changed,
                            linphone::Call::State state, const std::string&) override
    {
        using State = linphone::Call::State;
        switch (state) {
        case State::IncomingReceived:
            if (call) {
                changed->decline(linphone::Reason::Busy); // one call at a time
                return;
            }
            call = changed;
            m_line.guardCall(QByteArray::fromStdString(changed->getCallLog()->getCallId()));
            m_line.callArrived(
                fromUtf8(changed->getRemoteAddress()->asString()),
                fromUtf8(changed->getRemoteParams()
                             ? changed->getRemoteParams()->getCustomHeader("P-Asserted-Identity")
                             : std::string()));
            break;
        case State::StreamsRunning:
            if (changed == call)
                m_line.callConnected();
            break;
        case State::End:
        case State::Error:
        case State::Released:
            if (changed == call) {
                call.reset();
                m_line.callEnded();
            }
            break;
        default:
            break;
        }
    }

    void onDtmfReceived(const std::shared_ptr<linphone::Core>&,
                        const std::shared_ptr<linphone::Call>& from, int dtmf) override
    {
        if (from == call)
            m_line.keyEvent(static_cast<char>(dtmf));
    }

    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core>&,
                                           const std::shared_ptr<linphone::Account>& changed,
                                           linphone::RegistrationState state,
                                           const std::string&) override
    {
        if (changed != account)
            return;
        switch (state) {
        case linphone::RegistrationState::Progress:
            m_line.registrationEvent(LineRegistration::InProgress, QString());
            break;
        case linphone::RegistrationState::Ok:
            m_line.registrationEvent(LineRegistration::Registered, QString());
            break;
        case linphone::RegistrationState::Failed: {
            const auto info = changed->getErrorInfo();
            m_line.registrationEvent(LineRegistration::Failed,
                                     info ? reasonText(info->getReason(), info->getProtocolCode(),
                                                       fromUtf8(info->getPhrase()))
                                          : reasonText(linphone::Reason::None, 0, QString()));
            break;
        }
        default:
            break;
        }
    }
};

SipLine::SipLine(const QString& workFolder, QObject* parent)
    : QObject(parent)
    , m_audio(std::make_shared<LineAudio>())
    , m_tones(std::make_unique<KeypadTones>())
    , m_workFolder(workFolder)
{
    m_timer.setInterval(20);
    // The call's sound is moved at every tick: the tick keeps its time as closely as it can.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SipLine::tick);
}

SipLine::~SipLine()
{
    close();
}

bool SipLine::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool SipLine::isOpen() const
{
    return m_core != nullptr && m_listening;
}

bool SipLine::open(const SipAccount& account)
{
    m_error.clear();
    if (!SipGuardInForce())
        return fail(QStringLiteral("Линия SIP не защищена от неверных запросов: программа "
                                   "собрана без своей проверки входящих сообщений."));
    // A line opened again on the port it listens on keeps it: only the account changes.
    const bool samePort = isOpen() && account.localPort == m_account.localPort;
    // After a call the SIP stack holds on to its old socket for a while: the port it had is
    // still ours to take again.
    const bool oursBefore = m_core && account.localPort == m_account.localPort;
    endCall();
    dropAccount();
    if (!samePort && !oursBefore && account.localPort > 0 && !SipUdpPortFree(account.localPort)) {
        stopListening();
        return fail(QStringLiteral("Порт SIP %1 занят или недоступен.").arg(account.localPort));
    }
    if (!m_core) {
        if (!makeCore(account.localPort))
            return false;
    } else if (!samePort && !listenOn(account.localPort)) {
        return false;
    }
    m_listening = true;
    m_account = account;
    return useAccount(account);
}

bool SipLine::makeCore(int port)
{
    // The core keeps no database: writing call history for every refused call would hold up
    // the line.
    auto holder = std::make_shared<SipLineCore>(*this);
    holder->core = MakeSipCore(m_workFolder, port, holder);
    auto& core = holder->core;

    // From here a failure takes the core down again.
    m_core = holder;
    const auto abandon = [this](const QString& text) {
        shutDown();
        return fail(text);
    };
    core->enableVideoCapture(false);
    core->enableVideoDisplay(false);
    core->enableEchoCancellation(false);
    core->enableEchoLimiter(false);
    core->enableAudioAdaptiveJittcomp(false);
    core->setAudioJittcomp(kVoiceJitterMs);
    core->setUseRfc2833ForDtmf(true);
    core->setUseInfoForDtmf(false);
    core->enableIpv6(false);
    core->setMaxCalls(1);
    core->setUserAgent("MyDvorlin", "1");
    core->setAudioPortRange(10000, 20000);

    // Telephone codecs only: what the line records and plays is telephone sound anyway.
    for (const auto& payload : core->getAudioPayloadTypes()) {
        const std::string mime = payload->getMimeType();
        payload->enable(mime == "PCMU" || mime == "PCMA" || mime == "telephone-event");
    }

    const std::string card =
        RegisterLineSoundCard(linphone_core_get_ms_factory(core->cPtr()), m_audio);
    core->reloadSoundDevices();
    core->setCaptureDevice(card);
    core->setPlaybackDevice(card);
    core->setRingerDevice(card);
    // No ring or ringback sound: the line's card carries call audio only.
    core->setRing("");
    core->setRingback("");
    auto videoPolicy = linphone::Factory::get()->createVideoActivationPolicy();
    videoPolicy->setAutomaticallyInitiate(false);
    videoPolicy->setAutomaticallyAccept(false);
    core->setVideoActivationPolicy(videoPolicy);

    if (core->start() != 0)
        return abandon(QStringLiteral("Линию SIP не удалось запустить."));
    if (!listenOn(port)) {
        const QString error = m_error;
        return abandon(error);
    }
    // The core is iterated as long as it lives, listening or not, so that what a call left
    // behind (its last transactions) runs out.
    m_timer.start();
    return true;
}

bool SipLine::listenOn(int port)
{
    if (!ListenOnSipPort(*m_core->core, port))
        return fail(QStringLiteral("Порт SIP %1 занят или недоступен.").arg(port));
    return true;
}

bool SipLine::useAccount(const SipAccount& account)
{
    auto& core = m_core->core;
    auto factory = linphone::Factory::get();
    const QString user = account.user.isEmpty() ? QStringLiteral("line") : account.user;
    if (account.registrar.isEmpty()) {
        core->setPrimaryContact(
            utf8(QStringLiteral("\"%1\" <sip:%2@127.0.0.1>").arg(account.displayName, user)));
        registrationEvent(LineRegistration::None, QString());
        return true;
    }
    auto identity =
        factory->createAddress(utf8(QStringLiteral("sip:%1@%2").arg(user, account.registrar)));
    auto server = factory->createAddress(utf8(QStringLiteral("sip:%1").arg(account.registrar)));
    if (!identity || !server)
        return fail(QStringLiteral("Адрес регистратора «%1» неверен.").arg(account.registrar));
    identity->setDisplayName(utf8(account.displayName));
    auto params = core->createAccountParams();
    params->setIdentityAddress(identity);
    params->setServerAddress(server);
    params->enableRegister(true);
    m_core->account = core->createAccount(params);
    if (!account.password.isEmpty())
        core->addAuthInfo(
            factory->createAuthInfo(utf8(user), "", utf8(account.password), "", "", ""));
    core->addAccount(m_core->account);
    core->setDefaultAccount(m_core->account);
    registrationEvent(LineRegistration::InProgress, QString());
    return true;
}

void SipLine::endCall()
{
    m_armed = false;
    if (m_core && m_core->call)
        m_core->call->terminate();
    if (m_inCall)
        callEnded();
}

void SipLine::dropAccount()
{
    if (!m_core)
        return;
    // The account leaves its registrar; the core sends the un-REGISTER as it goes on.
    if (m_core->account) {
        auto params = m_core->account->getParams()->clone();
        params->enableRegister(false);
        m_core->account->setParams(params);
        m_core->core->removeAccount(m_core->account);
        m_core->account.reset();
    }
    m_core->core->clearAllAuthInfo();
    m_retryDelayMs = 0;
}

void SipLine::stopListening()
{
    if (m_core && m_listening)
        listenOn(0);
    m_listening = false;
    m_registration = LineRegistration::None;
    m_registrationText.clear();
}

void SipLine::close()
{
    endCall();
    dropAccount();
    stopListening();
}

void SipLine::shutDown()
{
    if (!m_core)
        return;
    close();
    m_timer.stop();
    auto holder = m_core;
    holder->call.reset();
    StopSipCore(holder->core, holder);
    holder->core.reset();
    m_core.reset();
}

void SipLine::guardCall(const QByteArray& callId)
{
    // Cleared on the port it was set on, even when the line has left that port since.
    if (m_guardedPort)
        SetSipGuardCurrentCall(m_guardedPort, QByteArray());
    m_guardedPort = callId.isEmpty() ? 0 : sipPort();
    if (m_guardedPort)
        SetSipGuardCurrentCall(m_guardedPort, callId);
}

int SipLine::sipPort() const
{
    return m_core ? m_core->core->getTransportsUsed()->getUdpPort() : 0;
}

bool SipLine::ArmAutoAnswer(int rings)
{
    if (!isOpen())
        return fail(QStringLiteral("Линия не открыта."));
    m_answerOnRing = std::clamp(rings, 0, 255);
    m_armed = true;
    return true;
}

bool SipLine::HangUp()
{
    m_armed = false;
    stopPlaying();
    if (!isOpen())
        return fail(QStringLiteral("Линия не открыта."));
    if (m_core->call)
        m_core->call->terminate();
    return true;
}

bool SipLine::DialLine(const QString& dialled)
{
    if (!isOpen())
        return fail(QStringLiteral("Линия не открыта."));
    if (m_inCall)
        return fail(QStringLiteral("Линия занята."));
    const QString domain = m_account.registrar;
    const QString target = SipDialTarget(dialled, domain);
    if (target.isEmpty())
        return fail(QStringLiteral("Номеру «%1» нужен адрес: без регистратора звонят по адресу "
                                   "вида «sip:имя@узел».")
                        .arg(dialled));
    auto address = m_core->core->createAddress(utf8(target));
    if (!address)
        return fail(QStringLiteral("«%1» — не адрес SIP.").arg(target));
    auto params = m_core->core->createCallParams(nullptr);
    params->enableVideo(false);
    auto call = m_core->core->inviteAddressWithParams(address, params);
    if (!call)
        return fail(QStringLiteral("Вызов «%1» не удался.").arg(target));
    m_core->call = call;
    guardCall(QByteArray::fromStdString(call->getCallLog()->getCallId()));
    m_inCall = true;
    m_incoming = false;
    m_connected = false;
    m_tones->reset();
    return true;
}

bool SipLine::OpenLineForFax(FaxAudio fax)
{
    if (!isOpen())
        return fail(QStringLiteral("Линия не открыта."));
    stopPlaying();
    // A call still to come is made for the fax.
    if (!m_inCall)
        m_core->core->setAudioJittcomp(kFaxJitterMs);
    m_faxMode = true;
    m_faxPrimed = false;
    m_fax = std::move(fax);
    QMetaObject::invokeMethod(this, &SipLine::OnTapiPortOpen, Qt::QueuedConnection);
    return true;
}

bool SipLine::readyForVoice()
{
    if (!m_voice)
        return fail(QStringLiteral("Голосовой режим линии выключен."));
    if (!m_connected)
        return fail(QStringLiteral("На линии нет разговора."));
    if (m_isPlaying)
        return fail(QStringLiteral("Линия занята проигрыванием."));
    if (m_isRecording)
        return fail(QStringLiteral("Линия занята записью."));
    return true;
}

bool SipLine::PlayOnLine(const QString& wave)
{
    if (!readyForVoice())
        return false;
    std::vector<int16_t> samples;
    QString error;
    if (!ReadLineWave(wave, &samples, &error))
        return fail(error);
    m_playing = std::move(samples);
    m_playedUpTo = 0;
    m_isPlaying = true;
    pumpAudio();
    return true;
}

bool SipLine::RecordFromLine(int maxSeconds)
{
    if (!readyForVoice())
        return false;
    m_recorded.clear();
    m_recordLimit = static_cast<size_t>(std::max(maxSeconds, 0)) * LineAudio::kRate;
    m_silentSamples = 0;
    m_isRecording = true;
    return true;
}

bool SipLine::SaveRecording(const QString& wave, bool overwrite)
{
    QString error;
    if (!WriteLineWave(wave, m_recorded, overwrite, &error))
        return fail(error);
    return true;
}

bool SipLine::LineIdle() const
{
    return !m_inCall;
}

quint64 SipLine::droppedSamples() const
{
    return m_audio->fromCaller.dropped() + m_audio->toCaller.dropped();
}

quint64 SipLine::samplesSent() const
{
    return m_audio->sent.load();
}

quint64 SipLine::samplesQueued() const
{
    return m_audio->toCaller.available();
}

QString SipLine::registrationText() const
{
    switch (m_registration) {
    case LineRegistration::None:
        return m_core ? QStringLiteral("прямые вызовы, порт %1").arg(sipPort())
                      : QStringLiteral("линия не открыта");
    case LineRegistration::InProgress:
        return QStringLiteral("регистрация…");
    case LineRegistration::Registered:
        return QStringLiteral("зарегистрирована");
    case LineRegistration::Failed:
        return QStringLiteral("регистрация не удалась: %1").arg(m_registrationText);
    }
    return QString();
}

void SipLine::registrationEvent(LineRegistration state, const QString& text)
{
    // The refresh of a registration in force is no news to the user.
    if (state == LineRegistration::InProgress && m_registration == LineRegistration::Registered)
        return;
    if (state == LineRegistration::Registered)
        m_retryDelayMs = 0;
    if (state == LineRegistration::Failed) {
        m_retryDelayMs =
            m_retryDelayMs == 0 ? kFirstRetryMs : std::min(m_retryDelayMs * 2, kLongestRetryMs);
        m_retryClock.start();
    }
    if (state == m_registration && text == m_registrationText)
        return;
    m_registration = state;
    m_registrationText = text;
    emit registrationChanged(state, registrationText());
}

void SipLine::callArrived(const QString& from, const QString& assertedIdentity)
{
    m_inCall = true;
    m_incoming = true;
    m_connected = false;
    m_rings = 1;
    m_ringClock.start();
    m_tones->reset();
    // The asserted identity is the registrar's word; on a direct call anyone can write it, and
    // only the From header stands.
    const SipCallerId caller = ParseSipCallerId(
        from, m_account.registrar.trimmed().isEmpty() ? QString() : assertedIdentity);
    emit OnTapiCallerID(caller.number, caller.name);
    emit ringing(m_rings);
}

void SipLine::callConnected()
{
    if (m_connected)
        return;
    m_connected = true;
    // What was left in the rings belongs to no call.
    int16_t scrap[256];
    while (m_audio->fromCaller.read(scrap, 256) > 0) {
    }
    while (m_audio->toCaller.read(scrap, 256) > 0) {
    }
    emit OnTapiConnect();
}

void SipLine::callEnded()
{
    const bool wasFax = m_faxMode;
    m_inCall = false;
    guardCall(QByteArray());
    m_connected = false;
    m_incoming = false;
    m_faxMode = false;
    m_fax = nullptr;
    stopPlaying();
    stopRecording();
    if (wasFax) {
        if (m_core)
            m_core->core->setAudioJittcomp(kVoiceJitterMs);
        emit OnTapiPortClose();
    }
    emit callClosed();
}

void SipLine::keyEvent(char key)
{
    if (m_voice && !m_faxMode)
        m_tones->telephoneEvent(key);
}

void SipLine::stopPlaying()
{
    if (!m_isPlaying)
        return;
    m_isPlaying = false;
    m_playing.clear();
    m_playedUpTo = 0;
    emit OnTapiWaveNotify(WaveNotify::PlayClosed);
}

void SipLine::stopRecording()
{
    if (!m_isRecording)
        return;
    m_isRecording = false;
    emit OnTapiWaveNotify(WaveNotify::RecordDataReady);
    emit OnTapiWaveNotify(WaveNotify::RecordClosed);
}

void SipLine::tick()
{
    if (!m_core)
        return;
    m_core->core->iterate();
    if (!m_core)
        return; // shut down by a handler
    if (m_incoming && !m_connected && m_core->call) {
        const int rings = 1 + static_cast<int>(m_ringClock.elapsed() / kRingPeriodMs);
        if (rings > m_rings) {
            m_rings = rings;
            emit ringing(m_rings);
        }
        if (m_armed && m_rings >= std::max(m_answerOnRing, 1) &&
            m_core->call->getState() == linphone::Call::State::IncomingReceived) {
            auto params = m_core->core->createCallParams(m_core->call);
            params->enableVideo(false);
            m_core->call->acceptWithParams(params);
        }
    }
    if (m_registration == LineRegistration::Failed && m_core->account && m_retryDelayMs > 0 &&
        m_retryClock.elapsed() >= m_retryDelayMs) {
        m_retryClock.start();
        m_core->account->refreshRegister();
    }
    pumpAudio();
}

void SipLine::pumpAudio()
{
    // The caller's sound.
    int16_t heard[1024];
    std::vector<int16_t> toSend;
    size_t got;
    while ((got = m_audio->fromCaller.read(heard, std::size(heard))) > 0) {
        if (!m_connected)
            continue;
        if (m_faxMode) {
            if (m_fax) {
                if (!m_faxPrimed) {
                    toSend.resize(toSend.size() + kFaxCushionSamples, 0);
                    m_faxPrimed = true;
                }
                m_fax(heard, got, &toSend);
            }
            continue;
        }
        if (!m_voice)
            continue;
        m_tones->feed(heard, got);
        if (m_isRecording) {
            const size_t kept = std::min(got, m_recordLimit - m_recorded.size());
            m_recorded.insert(m_recorded.end(), heard, heard + kept);
            if (m_recordingListener)
                m_recordingListener(heard, kept);
            int peak = 0;
            for (size_t i = 0; i < got; ++i)
                peak = std::max(peak, std::abs(int(heard[i])));
            m_silentSamples = peak < kSilenceLevel ? m_silentSamples + got : 0;
        }
    }
    if (!toSend.empty())
        m_audio->toCaller.write(toSend.data(), toSend.size());

    const QString keys = m_tones->take();
    if (!keys.isEmpty()) {
        // A key pressed while a wave plays stops it.
        stopPlaying();
        for (const QChar key : keys)
            emit OnTapiDTMF(key);
    }

    if (m_isRecording && (m_recorded.size() >= m_recordLimit ||
                          m_silentSamples >= size_t(kSilenceStopMs) * LineAudio::kRate / 1000))
        stopRecording();

    // The wave for the caller, a little ahead of the card.
    if (m_isPlaying) {
        const size_t queued = m_audio->toCaller.available();
        if (queued < kAheadSamples && m_playedUpTo < m_playing.size()) {
            const size_t count = std::min(kAheadSamples - queued, m_playing.size() - m_playedUpTo);
            m_playedUpTo += m_audio->toCaller.write(m_playing.data() + m_playedUpTo, count);
        }
        if (m_playedUpTo >= m_playing.size() && m_audio->toCaller.available() == 0) {
            emit OnTapiWaveNotify(WaveNotify::PlayDone);
            stopPlaying();
        }
    }
}
