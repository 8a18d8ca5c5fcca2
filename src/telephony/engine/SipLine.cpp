// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/SipLine.h"

#include "core/Background.h"
#include "platform/sip/SipAddresses.h"
#include "platform/sip/SipAgent.h"
#include "platform/sip/SipGuard.h"
#include "telephony/engine/KeypadTones.h"
#include "telephony/engine/LineSoundCard.h"
#include "telephony/engine/RecordingJournal.h"
#include "telephony/engine/WaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>

#include <linphone++/linphone.hh>
#include <linphone/core.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// How often the sound thread works the call's sound, and looks in between calls.
constexpr auto kPumpPeriod = std::chrono::milliseconds(10);
constexpr auto kIdlePeriod = std::chrono::milliseconds(500);
// Audio made ready for the caller ahead of the card: enough to ride over a late round.
constexpr size_t kAheadSamples = LineAudio::kRate * 60 / 1000;
// A fax's modems break off at the smallest gap in what they send: the fax's sound runs this far
// ahead of the card, so that a late round of the sound thread does not leave the card without
// sound.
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

// The call's sound, worked every 10 ms on a thread of its own: the caller's sound goes to the
// keypad-tone receiver, the recording or the fax; the wave or the fax's sound goes to the card.
// What it finds (a key, the end of a wave or of a recording) reaches the line queued. The line's
// thread looks at or changes the pump's state only through the calls below, each of which
// takes the lock.
class LinePump {
public:
    using Busy = SipLine::Busy;

    LinePump(std::shared_ptr<LineAudio> audio, SipLine* line)
        : m_audio(std::move(audio))
        , m_line(line)
        , m_thread([this] { run(); })
    {}
    ~LinePump()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void resetTones()
    {
        std::lock_guard guard(m_lock);
        m_tones.reset();
    }

    // A key the SIP stack received out of band, while voice is on and no fax is worked.
    void telephoneEvent(char key)
    {
        std::lock_guard guard(m_lock);
        if (m_voice && !m_faxMode)
            m_tones.telephoneEvent(key);
    }

    void setVoice(bool on)
    {
        std::lock_guard guard(m_lock);
        m_voice = on;
    }

    void setListener(SipLine::RecordingListener listener)
    {
        std::lock_guard guard(m_lock);
        m_listener = std::move(listener);
    }

    // The call's sound goes to `fax` from now, and the fax's sound to the caller, `cushion`
    // samples ahead of the card.
    void startFax(SipLine::FaxAudio fax, size_t cushion = kFaxCushionSamples)
    {
        std::lock_guard guard(m_lock);
        m_faxMode = true;
        m_faxPrimed = false;
        m_cushion = cushion;
        m_fax = std::move(fax);
    }

    // Drops the fax audio, and returns once no call of it runs any more.
    void releaseFax()
    {
        std::unique_lock guard(m_lock);
        m_fax = nullptr;
        m_faxIdle.wait(guard, [this] { return !m_faxBusy; });
    }

    // A call is up: its sound is worked from now, what waits in the rings is thrown away.
    void callConnected()
    {
        std::lock_guard guard(m_lock);
        ++m_call;
        m_connected = true;
        drain();
    }

    // The call is over, and with it any fax.
    void callEnded()
    {
        std::lock_guard guard(m_lock);
        ++m_call;
        m_connected = false;
        m_faxMode = false;
        m_fax = nullptr;
    }

    // Whether news from the pump about `call` is about the call that is up now.
    bool isCurrent(quint64 call)
    {
        std::lock_guard guard(m_lock);
        return call == m_call;
    }

    // Starts playing `samples` to the caller, unless a wave plays or a recording runs.
    Busy play(std::vector<int16_t> samples)
    {
        std::lock_guard guard(m_lock);
        if (const Busy busy = busyWith(); busy != Busy::No)
            return busy;
        m_playing = std::move(samples);
        m_playedUpTo = 0;
        m_isPlaying = true;
        return Busy::No;
    }

    // Starts recording up to `limit` samples into `*journal` as well (when there is one),
    // unless a wave plays or a recording runs. A journal left from before is handed back in
    // `*journal`, for the caller to close outside the lock.
    Busy record(std::unique_ptr<RecordingJournal>* journal, size_t limit)
    {
        std::lock_guard guard(m_lock);
        if (const Busy busy = busyWith(); busy != Busy::No)
            return busy;
        std::swap(m_journal, *journal);
        m_recorded.clear();
        m_recordLimit = limit;
        m_silentSamples = 0;
        m_isRecording = true;
        return Busy::No;
    }

    // What has been recorded; the journal comes with it once the recording is over.
    std::vector<int16_t> recorded(std::unique_ptr<RecordingJournal>* journal)
    {
        std::lock_guard guard(m_lock);
        if (!m_isRecording)
            *journal = std::move(m_journal);
        return m_recorded;
    }

    // Takes back a journal whose recording could not be saved, unless another is kept now.
    void keepJournal(std::unique_ptr<RecordingJournal> journal)
    {
        std::lock_guard guard(m_lock);
        if (!m_journal)
            m_journal = std::move(journal);
    }

    // Stops the wave; false when none played.
    bool stopPlaying()
    {
        std::lock_guard guard(m_lock);
        if (!m_isPlaying)
            return false;
        endPlaying();
        return true;
    }

    // Stops the recording; false when none ran.
    bool stopRecording()
    {
        std::lock_guard guard(m_lock);
        if (!m_isRecording)
            return false;
        m_isRecording = false;
        return true;
    }

private:
    // What waits in the rings belongs to no call: each ring is emptied by its own reader, the
    // caller's sound by this thread at its next turn, the sound for the caller by the card,
    // each up to what had been put in it by now, so that the new call's first sound stays.
    // Also wakes the thread: a call has come about. Called with the lock held, so this thread
    // puts nothing meanwhile.
    void drain()
    {
        m_drainFromCallerUpTo = m_audio->heardSoFar();
        m_audio->flushToCaller();
        m_wake.notify_all();
    }

    void endPlaying()
    {
        m_isPlaying = false;
        m_playing.clear();
        m_playedUpTo = 0;
    }

    Busy busyWith() const
    {
        if (m_isPlaying)
            return Busy::Playing;
        if (m_isRecording)
            return Busy::Recording;
        return Busy::No;
    }

    void run()
    {
        std::unique_lock guard(m_lock);
        while (!m_stop) {
            // Between calls there is no sound to work: the thread only looks in now and then.
            m_wake.wait_for(guard, m_connected ? kPumpPeriod : kIdlePeriod);
            if (m_stop)
                break;
            step(guard);
        }
    }

    void step(std::unique_lock<std::mutex>& guard)
    {
        std::vector<SipLine::PumpEvent> events;
        int16_t heard[1024];
        std::vector<int16_t> toSend;
        size_t got;
        m_audio->discardFromCallerUpTo(m_drainFromCallerUpTo);
        while ((got = m_audio->readFromCaller(heard, std::size(heard))) > 0) {
            if (!m_connected)
                continue;
            if (m_faxMode) {
                if (m_fax) {
                    if (!m_faxPrimed) {
                        toSend.resize(toSend.size() + m_cushion, 0);
                        m_faxPrimed = true;
                    }
                    // The fax is worked without the lock: what it does may take the line's
                    // thread through the line again (a transfer that ends hangs up).
                    const SipLine::FaxAudio work = m_fax;
                    m_faxBusy = true;
                    guard.unlock();
                    work(heard, got, &toSend);
                    guard.lock();
                    m_faxBusy = false;
                    m_faxIdle.notify_all();
                }
                continue;
            }
            if (!m_voice)
                continue;
            m_tones.feed(heard, got);
            if (m_isRecording) {
                const size_t kept = std::min(got, m_recordLimit - m_recorded.size());
                m_recorded.insert(m_recorded.end(), heard, heard + kept);
                if (m_journal)
                    m_journal->append(heard, kept);
                if (m_listener)
                    m_listener(heard, kept);
                int peak = 0;
                for (size_t i = 0; i < got; ++i)
                    peak = std::max(peak, std::abs(int(heard[i])));
                m_silentSamples = peak < kSilenceLevel ? m_silentSamples + got : 0;
            }
        }
        if (!toSend.empty())
            m_audio->writeToCaller(toSend.data(), toSend.size());

        const QString keys = m_tones.take();
        if (!keys.isEmpty()) {
            // A key pressed while a wave plays stops it.
            if (m_isPlaying) {
                endPlaying();
                events.push_back({QChar(), WaveNotify::PlayClosed});
            }
            for (const QChar key : keys)
                events.push_back({key});
        }

        if (m_isRecording &&
            (m_recorded.size() >= m_recordLimit ||
             m_silentSamples >= size_t(SipLine::kSilenceStopMs) * LineAudio::kRate / 1000)) {
            m_isRecording = false;
            events.push_back({QChar(), WaveNotify::RecordDataReady});
            events.push_back({QChar(), WaveNotify::RecordClosed});
        }

        // The wave for the caller, a little ahead of the card.
        if (m_isPlaying) {
            const size_t queued = m_audio->queuedForCaller();
            if (queued < kAheadSamples && m_playedUpTo < m_playing.size()) {
                const size_t count =
                    std::min(kAheadSamples - queued, m_playing.size() - m_playedUpTo);
                m_playedUpTo += m_audio->writeToCaller(m_playing.data() + m_playedUpTo, count);
            }
            if (m_playedUpTo >= m_playing.size() && m_audio->queuedForCaller() == 0) {
                endPlaying();
                events.push_back({QChar(), WaveNotify::PlayDone});
                events.push_back({QChar(), WaveNotify::PlayClosed});
            }
        }
        if (!events.empty())
            QMetaObject::invokeMethod(
                m_line, [line = m_line, call = m_call, events] { line->deliver(call, events); },
                Qt::QueuedConnection);
    }

    std::shared_ptr<LineAudio> m_audio;
    SipLine* m_line;
    std::mutex m_lock;  // guards everything below
    quint64 m_call = 0; // counts the calls, so that news of an ended call is not delivered
    bool m_connected = false;
    bool m_voice = true;
    bool m_faxMode = false;
    bool m_faxPrimed = false; // the fax's sound has its cushion ahead of the card
    size_t m_cushion = kFaxCushionSamples;
    SipLine::FaxAudio m_fax;
    bool m_faxBusy = false; // the fax audio is being called, without the lock
    std::condition_variable m_faxIdle;
    SipLine::RecordingListener m_listener;
    KeypadTones m_tones;
    std::vector<int16_t> m_playing;
    size_t m_playedUpTo = 0;
    bool m_isPlaying = false;
    std::vector<int16_t> m_recorded;
    std::unique_ptr<RecordingJournal> m_journal; // the recording on disk as it is made
    bool m_isRecording = false;
    size_t m_recordLimit = 0;
    size_t m_silentSamples = 0;
    std::uint64_t m_drainFromCallerUpTo = 0;
    bool m_stop = false;
    std::condition_variable m_wake;
    std::thread m_thread;
};

SipLine::SipLine(const QString& workFolder, QObject* parent)
    : QObject(parent)
    , m_audio(std::make_shared<LineAudio>())
    , m_agent(std::make_unique<SipAgent>(workFolder))
{
    m_agent->setCallHandler([this](const SipCallEvent& event) { callEvent(event); });
    m_agent->setKeyHandler([this](const std::shared_ptr<linphone::Call>& call, char key) {
        if (call == m_call)
            keyEvent(key);
    });
    m_agent->setRegistrationHandler(
        [this](const std::shared_ptr<linphone::Account>& account, linphone::RegistrationState state,
               linphone::Reason reason, int code, const QString& phrase) {
            if (!account || account != m_registrarAccount)
                return;
            switch (state) {
            case linphone::RegistrationState::Progress:
                registrationEvent(LineRegistration::InProgress, QString());
                break;
            case linphone::RegistrationState::Ok:
                registrationEvent(LineRegistration::Registered, QString());
                break;
            case linphone::RegistrationState::Failed:
                registrationEvent(LineRegistration::Failed, reasonText(reason, code, phrase));
                break;
            default:
                break;
            }
        });
    connect(m_agent.get(), &SipAgent::roundDone, this, &SipLine::afterRound);
    m_pump = std::make_unique<LinePump>(m_audio, this);
}

SipLine::~SipLine()
{
    close();
    shutDown();
    m_pump.reset();
}

bool SipLine::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool SipLine::isOpen() const
{
    return m_agent->isStarted() && m_listening;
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
    const bool oursBefore = m_agent->isStarted() && account.localPort == m_account.localPort;
    endCall();
    dropAccount();
    if (!samePort && !oursBefore && account.localPort > 0 && !SipUdpPortFree(account.localPort)) {
        stopListening();
        return fail(QStringLiteral("Порт SIP %1 занят или недоступен.").arg(account.localPort));
    }
    if (!m_agent->isStarted()) {
        switch (
            m_agent->start(account.localPort, [this](linphone::Core& core) { configure(core); })) {
        case SipAgent::Start::Started:
            break;
        case SipAgent::Start::CoreFailed:
            return fail(QStringLiteral("Линию SIP не удалось запустить."));
        case SipAgent::Start::PortFailed:
            return fail(QStringLiteral("Порт SIP %1 занят или недоступен.").arg(account.localPort));
        }
    } else if (!samePort && !listenOn(account.localPort)) {
        return false;
    }
    m_listening = true;
    m_account = account;
    return useAccount(account);
}

void SipLine::configure(linphone::Core& core)
{
    core.enableVideoCapture(false);
    core.enableVideoDisplay(false);
    core.enableEchoCancellation(false);
    core.enableEchoLimiter(false);
    core.enableAudioAdaptiveJittcomp(false);
    core.setAudioJittcomp(kVoiceJitterMs);
    core.setUseRfc2833ForDtmf(true);
    core.setUseInfoForDtmf(false);

    // Telephone codecs only: what the line records and plays is telephone sound anyway.
    for (const auto& payload : core.getAudioPayloadTypes()) {
        const std::string mime = payload->getMimeType();
        payload->enable(mime == "PCMU" || mime == "PCMA" || mime == "telephone-event");
    }

    const std::string card =
        RegisterLineSoundCard(linphone_core_get_ms_factory(core.cPtr()), m_audio);
    core.reloadSoundDevices();
    core.setCaptureDevice(card);
    core.setPlaybackDevice(card);
    core.setRingerDevice(card);
    auto videoPolicy = linphone::Factory::get()->createVideoActivationPolicy();
    videoPolicy->setAutomaticallyInitiate(false);
    videoPolicy->setAutomaticallyAccept(false);
    core.setVideoActivationPolicy(videoPolicy);
}

bool SipLine::listenOn(int port)
{
    if (!m_agent->listenOn(port))
        return fail(QStringLiteral("Порт SIP %1 занят или недоступен.").arg(port));
    return true;
}

bool SipLine::useAccount(const SipAccount& account)
{
    auto& core = m_agent->core();
    core.setAudioPortRange(account.mediaPortFirst, account.mediaPortLast);
    auto factory = linphone::Factory::get();
    const QString user = account.user.isEmpty() ? QStringLiteral("line") : account.user;
    if (account.registrar.isEmpty()) {
        core.setPrimaryContact(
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
    auto params = core.createAccountParams();
    params->setIdentityAddress(identity);
    params->setServerAddress(server);
    params->enableRegister(true);
    m_registrarAccount = core.createAccount(params);
    if (!account.password.isEmpty())
        core.addAuthInfo(
            factory->createAuthInfo(utf8(user), "", utf8(account.password), "", "", ""));
    core.addAccount(m_registrarAccount);
    core.setDefaultAccount(m_registrarAccount);
    registrationEvent(LineRegistration::InProgress, QString());
    return true;
}

void SipLine::endCall()
{
    m_armed = false;
    m_agent->terminate();
    if (m_inCall)
        callEnded();
}

void SipLine::dropAccount()
{
    if (!m_agent->isStarted())
        return;
    // The account leaves its registrar; the core sends the un-REGISTER as it goes on.
    if (m_registrarAccount) {
        auto params = m_registrarAccount->getParams()->clone();
        params->enableRegister(false);
        m_registrarAccount->setParams(params);
        m_agent->core().removeAccount(m_registrarAccount);
        m_registrarAccount.reset();
    }
    m_agent->core().clearAllAuthInfo();
    m_retryDelayMs = 0;
}

void SipLine::stopListening()
{
    if (m_agent->isStarted() && m_listening)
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
    if (!m_agent->isStarted())
        return;
    close();
    m_call.reset();
    m_agent->shutDown();
}

int SipLine::sipPort() const
{
    return m_agent->sipPort();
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
    m_agent->terminate();
    return true;
}

bool SipLine::DialLine(const QString& dialled)
{
    if (!isOpen())
        return fail(QStringLiteral("Линия не открыта."));
    if (m_inCall || m_agent->call())
        return fail(QStringLiteral("Линия занята."));
    const QString domain = m_account.registrar;
    const QString target = SipDialTarget(dialled, domain);
    if (target.isEmpty())
        return fail(QStringLiteral("Номеру «%1» нужен адрес: без регистратора звонят по адресу "
                                   "вида «sip:имя@узел».")
                        .arg(dialled));
    auto& core = m_agent->core();
    auto address = core.createAddress(utf8(target));
    if (!address)
        return fail(QStringLiteral("«%1» — не адрес SIP.").arg(target));
    auto params = core.createCallParams(nullptr);
    params->enableVideo(false);
    if (!m_agent->invite(address, params))
        return fail(QStringLiteral("Вызов «%1» не удался.").arg(target));
    m_call = m_agent->call();
    m_inCall = true;
    m_incoming = false;
    m_connected = false;
    m_pump->resetTones();
    return true;
}

bool SipLine::OpenLineForFax(FaxAudio fax)
{
    if (!isOpen())
        return fail(QStringLiteral("Линия не открыта."));
    stopPlaying();
    // A call still to come is made for the fax.
    if (!m_inCall)
        m_agent->core().setAudioJittcomp(kFaxJitterMs);
    m_faxMode = true;
    m_pump->startFax(std::move(fax));
    QMetaObject::invokeMethod(this, &SipLine::OnTapiPortOpen, Qt::QueuedConnection);
    return true;
}

bool SipLine::OpenLineForTalk(FaxAudio talk)
{
    if (!isOpen())
        return fail(QStringLiteral("Линия не открыта."));
    stopPlaying();
    stopRecording();
    m_pump->startFax(std::move(talk), kAheadSamples);
    return true;
}

void SipLine::accept(const std::shared_ptr<linphone::Call>& call)
{
    auto params = m_agent->core().createCallParams(call);
    params->enableVideo(false);
    call->acceptWithParams(params);
}

std::shared_ptr<linphone::Call> SipLine::ringingCall() const
{
    if (!m_agent->isStarted() || !m_incoming || m_connected || !m_call ||
        m_call != m_agent->call() || m_call->getState() != linphone::Call::State::IncomingReceived)
        return nullptr;
    return m_call;
}

bool SipLine::AnswerNow()
{
    const std::shared_ptr<linphone::Call> call = ringingCall();
    if (!call)
        return fail(QStringLiteral("Звонок уже не звонит."));
    accept(call);
    return true;
}

bool SipLine::RefuseBusy()
{
    const std::shared_ptr<linphone::Call> call = ringingCall();
    if (!call)
        return fail(QStringLiteral("Звонок уже не звонит."));
    call->decline(linphone::Reason::Busy);
    return true;
}

std::vector<int16_t> SipLine::RefusalTones()
{
    // 950, 1400 and 1800 Hz, a third of a second each, then a second of silence; twice.
    std::vector<int16_t> samples;
    for (int round = 0; round < 2; ++round) {
        for (const double hz : {950.0, 1400.0, 1800.0}) {
            const int count = LineAudio::kRate / 3;
            for (int i = 0; i < count; ++i)
                samples.push_back(
                    int16_t(6000 * std::sin(2 * M_PI * hz * i / double(LineAudio::kRate))));
        }
        samples.resize(samples.size() + LineAudio::kRate, 0);
    }
    return samples;
}

void SipLine::releaseFaxAudio()
{
    m_pump->releaseFax();
}

void SipLine::setRecordingListener(RecordingListener listener)
{
    m_pump->setListener(std::move(listener));
}

void SipLine::setVoice(bool on)
{
    m_voice = on;
    m_pump->setVoice(on);
}

bool SipLine::readyForVoice()
{
    if (!m_voice)
        return fail(QStringLiteral("Голосовой режим линии выключен."));
    if (!m_connected)
        return fail(QStringLiteral("На линии нет разговора."));
    return true;
}

bool SipLine::refuseBusy(Busy busy)
{
    switch (busy) {
    case Busy::No:
        return true;
    case Busy::Playing:
        return fail(QStringLiteral("Линия занята проигрыванием."));
    case Busy::Recording:
        return fail(QStringLiteral("Линия занята записью."));
    }
    return true;
}

bool SipLine::PlayOnLine(const QString& wave)
{
    std::vector<int16_t> samples;
    QString error;
    if (!ReadLineWave(wave, &samples, &error))
        return fail(error);
    if (!readyForVoice())
        return false;
    return refuseBusy(m_pump->play(std::move(samples)));
}

bool SipLine::RecordFromLine(int maxSeconds)
{
    // The file is made here, not on the sound thread; a journal of a recording never saved is
    // finished and left for the next start to recover.
    std::unique_ptr<RecordingJournal> journal;
    if (!m_journalPath.isEmpty()) {
        journal = std::make_unique<RecordingJournal>();
        QString error;
        if (!journal->open(m_journalPath, &error)) {
            journal.reset();
            m_error = error;
        }
        m_journalPath.clear();
    }
    if (!readyForVoice())
        return false;
    // What comes back in `journal` is a journal left from before, closed here.
    return refuseBusy(
        m_pump->record(&journal, static_cast<size_t>(std::max(maxSeconds, 0)) * LineAudio::kRate));
}

void SipLine::SaveRecording(const SaveRequest& request, std::function<void(const SaveResult&)> done)
{
    // What the pool works with is its own: the samples, the journal and the request.
    struct Save {
        SaveRequest request;
        std::vector<int16_t> samples;
        std::unique_ptr<RecordingJournal> journal;
    };
    auto save = std::make_shared<Save>();
    save->request = request;
    // The journal is synced outside the pump's lock: the sound thread never waits on the disk.
    save->samples = m_pump->recorded(&save->journal);
    auto* watcher = new QFutureWatcher<SaveResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, save, done = std::move(done)] {
                const SaveResult result = watcher->result();
                watcher->deleteLater();
                if (result.wave.isEmpty()) {
                    m_error = result.why;
                    if (save->journal)
                        m_pump->keepJournal(std::move(save->journal));
                }
                done(result);
            });
    watcher->setFuture(RunInBackground<SaveResult>([save](QPromise<SaveResult>& promise) {
        SaveResult result;
        const SaveRequest& to = save->request;
        if (!to.wave.isEmpty() && WriteLineWave(to.wave, save->samples, to.overwrite, &result.why))
            result.wave = to.wave;
        QString unused;
        if (result.wave.isEmpty() && !to.fallback.isEmpty() &&
            QDir().mkpath(QFileInfo(to.fallback).path()) &&
            WriteLineWave(to.fallback, save->samples, to.overwrite, &unused))
            result.wave = to.fallback;
        if (result.wave.isEmpty()) {
            // Left for the next start to recover.
            if (save->journal)
                save->journal->finish();
        } else {
            if (save->journal)
                save->journal->discard();
            if (to.beside)
                result.besideError = to.beside(result.wave);
        }
        promise.addResult(result);
    }));
}

bool SipLine::LineIdle() const
{
    return !m_inCall;
}

quint64 SipLine::droppedSamples() const
{
    return m_audio->dropped();
}

quint64 SipLine::samplesSent() const
{
    return m_audio->sent();
}

quint64 SipLine::samplesQueued() const
{
    return m_audio->queuedForCaller();
}

QString SipLine::registrationText() const
{
    switch (m_registration) {
    case LineRegistration::None:
        return m_agent->isStarted() ? QStringLiteral("прямые вызовы, порт %1").arg(sipPort())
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

void SipLine::callEvent(const SipCallEvent& event)
{
    using State = linphone::Call::State;
    switch (event.state) {
    case State::IncomingReceived:
        // The agent takes a call only when it has none: one the line still holds is over.
        if (m_inCall)
            callEnded();
        m_call = event.call;
        callArrived(event.from, event.assertedIdentity);
        break;
    case State::StreamsRunning:
        if (event.call == m_call)
            callConnected();
        break;
    case State::End:
    case State::Error:
    case State::Released:
        if (event.call == m_call) {
            m_call.reset();
            if (m_inCall)
                callEnded();
        }
        break;
    default:
        break;
    }
}

void SipLine::callArrived(const QString& from, const QString& assertedIdentity)
{
    m_inCall = true;
    m_incoming = true;
    m_connected = false;
    m_rings = 1;
    m_ringClock.start();
    m_pump->resetTones();
    // The asserted identity is the registrar's word; on a direct call anyone can write it, and
    // only the From header stands.
    const SipCallerId caller = ParseSipCallerId(
        from, m_account.registrar.trimmed().isEmpty() ? QString() : assertedIdentity);
    const Arrival arrival = m_screening ? m_screening(caller.number, caller.name) : Arrival();
    m_callRings = arrival.rings;
    m_blocked = arrival.kind != Arrival::Kind::Ring;
    if (m_blocked) {
        // Refused (or answered) first: what hears of it may take its time.
        if (arrival.kind == Arrival::Kind::Decline) {
            m_call->decline(linphone::Reason::Declined);
        } else {
            accept(m_call);
        }
        emit callBlocked(caller.number, caller.name);
        return;
    }
    emit OnTapiCallerID(caller.number, caller.name);
    emit ringing(m_rings);
}

void SipLine::callConnected()
{
    if (m_connected)
        return;
    m_connected = true;
    m_pump->callConnected();
    if (m_blocked) {
        // The refusal tones, and the call is hung up at their end (see deliver).
        if (m_pump->play(RefusalTones()) != Busy::No)
            m_agent->terminate();
        return;
    }
    emit OnTapiConnect();
}

void SipLine::callEnded()
{
    const bool wasFax = m_faxMode;
    const bool wasBlocked = std::exchange(m_blocked, false);
    m_callRings = 0;
    m_call.reset();
    m_inCall = false;
    m_connected = false;
    m_incoming = false;
    m_faxMode = false;
    m_pump->callEnded();
    if (wasBlocked) {
        // The line's own call: nobody here heard of it.
        m_pump->stopPlaying();
        return;
    }
    stopPlaying();
    stopRecording();
    if (wasFax) {
        if (m_agent->isStarted())
            m_agent->core().setAudioJittcomp(kVoiceJitterMs);
        emit OnTapiPortClose();
    }
    emit callClosed();
}

void SipLine::keyEvent(char key)
{
    m_pump->telephoneEvent(key);
}

void SipLine::stopPlaying()
{
    if (!m_pump->stopPlaying())
        return;
    emit OnTapiWaveNotify(WaveNotify::PlayClosed);
}

void SipLine::stopRecording()
{
    if (!m_pump->stopRecording())
        return;
    emit OnTapiWaveNotify(WaveNotify::RecordDataReady);
    emit OnTapiWaveNotify(WaveNotify::RecordClosed);
}

void SipLine::deliver(quint64 call, const std::vector<PumpEvent>& events)
{
    const bool current = m_pump->isCurrent(call);
    if (m_blocked) {
        // The refusal tones have played: the blocked call is hung up.
        if (current && m_call && m_agent->isStarted())
            m_agent->terminate();
        return;
    }
    for (const PumpEvent& event : events) {
        // A key of a call that has ended since is for nobody. The end of a wave or of a
        // recording is told all the same: it is told once, by whoever ended it.
        if (event.key.isNull())
            emit OnTapiWaveNotify(event.wave);
        else if (current)
            emit OnTapiDTMF(event.key);
    }
}

void SipLine::tick()
{
    m_agent->tick();
}

void SipLine::afterRound()
{
    if (!m_agent->isStarted())
        return;
    const auto& call = m_agent->call();
    if (m_incoming && !m_blocked && !m_connected && call && call == m_call) {
        const int rings = 1 + static_cast<int>(m_ringClock.elapsed() / kRingPeriodMs);
        if (rings > m_rings) {
            m_rings = rings;
            emit ringing(m_rings);
        }
        const int answerOn = m_callRings > 0 ? m_callRings : m_answerOnRing;
        if (m_armed && m_rings >= std::max(answerOn, 1) &&
            call->getState() == linphone::Call::State::IncomingReceived)
            accept(call);
    }
    if (m_registration == LineRegistration::Failed && m_registrarAccount && m_retryDelayMs > 0 &&
        m_retryClock.elapsed() >= m_retryDelayMs) {
        m_retryClock.start();
        m_registrarAccount->refreshRegister();
    }
}
