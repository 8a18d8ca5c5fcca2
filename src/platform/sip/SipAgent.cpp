// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sip/SipAgent.h"

#include "platform/sip/SipCore.h"
#include "platform/sip/SipGuard.h"

#include <linphone/core.h>

// The core's listener: it decides at once what cannot wait (a call refused while there is one),
// and hands the rest to the agent's owner through the event loop.
class SipAgentListener : public linphone::CoreListener {
public:
    explicit SipAgentListener(SipAgent& agent)
        : m_agent(agent)
    {}

    void onCallStateChanged(const std::shared_ptr<linphone::Core>&,
                            const std::shared_ptr<linphone::Call>& changed,
                            linphone::Call::State state, const std::string&) override
    {
        using State = linphone::Call::State;
        auto& current = m_agent.m_call;
        if (state == State::IncomingReceived) {
            if (current) {
                changed->decline(linphone::Reason::Busy); // one call at a time
                return;
            }
            const linphone::Reason refusal =
                m_agent.m_incomingPolicy ? m_agent.m_incomingPolicy() : linphone::Reason::None;
            if (refusal != linphone::Reason::None) {
                changed->decline(refusal);
                return;
            }
            current = changed;
            m_agent.guard(changed);
        } else if (state == State::OutgoingInit && !current) {
            current = changed;
            m_agent.guard(changed);
        }
        if (changed != current)
            return;
        SipCallEvent event;
        event.call = changed;
        event.state = state;
        if (state == State::Error) {
            const auto info = changed->getErrorInfo();
            event.code = info ? info->getProtocolCode() : 0;
            // Without a SIP answer (no route, no reply) the engine's reason stands for one.
            if (event.code <= 0)
                event.code = linphone_reason_to_error_code(LinphoneReason(changed->getReason()));
        }
        if (state == State::IncomingReceived) {
            event.from = QString::fromStdString(changed->getRemoteAddress()->asString());
            event.fromUri = QString::fromStdString(changed->getRemoteAddress()->asStringUriOnly());
            if (const auto remote = changed->getRemoteParams())
                event.assertedIdentity =
                    QString::fromStdString(remote->getCustomHeader("P-Asserted-Identity"));
        }
        if (state == State::End || state == State::Error || state == State::Released) {
            current.reset();
            m_agent.guard(nullptr);
        }
        m_agent.post([agent = &m_agent, event] {
            if (agent->m_callHandler)
                agent->m_callHandler(event);
        });
    }

    void onDtmfReceived(const std::shared_ptr<linphone::Core>&,
                        const std::shared_ptr<linphone::Call>& from, int dtmf) override
    {
        if (from != m_agent.m_call)
            return;
        m_agent.post([agent = &m_agent, from, key = static_cast<char>(dtmf)] {
            if (agent->m_keyHandler)
                agent->m_keyHandler(from, key);
        });
    }

    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core>&,
                                           const std::shared_ptr<linphone::Account>& changed,
                                           linphone::RegistrationState state,
                                           const std::string&) override
    {
        linphone::Reason reason = linphone::Reason::None;
        int code = 0;
        QString phrase;
        if (const auto info = changed->getErrorInfo()) {
            reason = info->getReason();
            code = info->getProtocolCode();
            phrase = QString::fromStdString(info->getPhrase());
        }
        m_agent.post([agent = &m_agent, changed, state, reason, code, phrase] {
            if (agent->m_registrationHandler)
                agent->m_registrationHandler(changed, state, reason, code, phrase);
        });
    }

private:
    SipAgent& m_agent;
};

SipAgent::SipAgent(const QString& workFolder, QObject* parent)
    : QObject(parent)
    , m_workFolder(workFolder)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &SipAgent::tick);
}

SipAgent::~SipAgent()
{
    shutDown();
}

SipAgent::Start SipAgent::start(int udpPort, const std::function<void(linphone::Core&)>& configure)
{
    shutDown();
    m_listener = std::make_shared<SipAgentListener>(*this);
    m_core = MakeSipCore(m_workFolder, udpPort, m_listener);
    m_core->enableIpv6(false);
    m_core->setMaxCalls(1);
    m_core->setUserAgent("MyDvorlin", "1");
    // No ring or ringback sound of the core's own: the program rings as it sees fit.
    m_core->setRing("");
    m_core->setRingback("");
    if (configure)
        configure(*m_core);
    if (m_core->start() != 0) {
        shutDown();
        return Start::CoreFailed;
    }
    if (!ListenOnSipPort(*m_core, udpPort)) {
        shutDown();
        return Start::PortFailed;
    }
    // The core is iterated as long as it lives, listening or not, so that what a call left
    // behind (its last transactions) runs out.
    m_timer.start();
    return Start::Started;
}

bool SipAgent::listenOn(int udpPort)
{
    return m_core && ListenOnSipPort(*m_core, udpPort);
}

void SipAgent::shutDown()
{
    if (!m_core)
        return;
    m_timer.stop();
    if (m_call)
        m_call->terminate();
    m_call.reset();
    guard(nullptr);
    auto core = m_core;
    StopSipCore(core, m_listener);
    m_core.reset();
    m_listener.reset();
    // What the core said before it stopped, and while it wound down, belongs to no call the owner
    // still has.
    ++m_generation;
}

int SipAgent::sipPort() const
{
    return m_core ? m_core->getTransportsUsed()->getUdpPort() : 0;
}

const std::shared_ptr<linphone::Call>& SipAgent::call() const
{
    return m_call;
}

bool SipAgent::invite(const std::shared_ptr<linphone::Address>& address,
                      const std::shared_ptr<linphone::CallParams>& params)
{
    if (!m_core || m_call)
        return false;
    auto call = m_core->inviteAddressWithParams(address, params);
    if (!call)
        return false;
    if (m_call != call) {
        m_call = call;
        guard(call);
    }
    return true;
}

void SipAgent::terminate()
{
    if (m_call)
        m_call->terminate();
}

void SipAgent::tick()
{
    // A handler that runs an event loop brings the timer back while a round is delivered; the
    // core is never driven from within its own round.
    if (!m_core || m_inRound)
        return;
    m_inRound = true;
    m_core->iterate();
    m_inRound = false;
    // After the events of the round, which were posted during it: a call that arrived in this
    // round is seen by the owner's timed work in this round, not 20 ms later.
    post([this] { emit roundDone(); });
}

void SipAgent::post(std::function<void()> event)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation, event = std::move(event)] {
            if (generation == m_generation)
                event();
        },
        Qt::QueuedConnection);
}

void SipAgent::guard(const std::shared_ptr<linphone::Call>& call)
{
    // Cleared on the port it was set on, even when the agent has left that port since.
    if (m_guardedPort)
        SetSipGuardCurrentCall(m_guardedPort, QByteArray());
    m_guardedPort = call ? sipPort() : 0;
    if (m_guardedPort)
        SetSipGuardCurrentCall(m_guardedPort,
                               QByteArray::fromStdString(call->getCallLog()->getCallId()));
}
