// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <linphone++/linphone.hh>

#include <functional>
#include <memory>

class SipAgentListener;

// What the core said of a call, as it reaches the owner of the agent.
struct SipCallEvent {
    std::shared_ptr<linphone::Call> call;
    linphone::Call::State state = linphone::Call::State::Idle;
    // A failed call: the SIP status, or the engine's code for a failure without an answer.
    int code = 0;
    // An incoming call: the From header, its address alone, and the P-Asserted-Identity header.
    QString from;
    QString fromUri;
    QString assertedIdentity;
};

// One SIP user agent of the program (the telephone line, the IP phone): a liblinphone core on one
// UDP port with one call at a time, the call told to the SIP guard, driven by a 20 ms timer.
// What the core reports reaches the owner queued, after the core's round and never from within
// it, so that a handler may take its time or run an event loop without driving the core again
// from inside. Everything runs on the thread that made the agent.
class SipAgent : public QObject {
    Q_OBJECT
public:
    explicit SipAgent(const QString& workFolder, QObject* parent = nullptr);
    ~SipAgent() override;

    enum class Start { Started, CoreFailed, PortFailed };
    // Makes the core, lets `configure` set it up before it starts, and listens on the UDP port
    // (-1: one the system chooses, 0: none). A core already running is shut down first.
    Start start(int udpPort, const std::function<void(linphone::Core&)>& configure);
    // Listens on another UDP port (0: none); false when it cannot be had.
    bool listenOn(int udpPort);
    // Ends the call, lets the core finish what it was doing and stops it.
    void shutDown();
    bool isStarted() const { return m_core != nullptr; }
    int sipPort() const;
    linphone::Core& core() const { return *m_core; }

    // The call in progress, from its first state to its end; none between calls.
    const std::shared_ptr<linphone::Call>& call() const;
    // Calls the address; false when the core would not.
    bool invite(const std::shared_ptr<linphone::Address>& address,
                const std::shared_ptr<linphone::CallParams>& params);
    void terminate();

    // Whether an incoming call may ring while there is no call: Reason::None takes it, anything
    // else refuses it with that reason. A call while there is one is refused as busy.
    void setIncomingPolicy(std::function<linphone::Reason()> policy)
    {
        m_incomingPolicy = std::move(policy);
    }
    // The owner's handlers, called from the event loop after the round that brought the news.
    void setCallHandler(std::function<void(const SipCallEvent&)> handler)
    {
        m_callHandler = std::move(handler);
    }
    void setKeyHandler(std::function<void(const std::shared_ptr<linphone::Call>&, char)> handler)
    {
        m_keyHandler = std::move(handler);
    }
    // A registration's new state; on a failure, the reason with the registrar's status and phrase.
    using RegistrationHandler =
        std::function<void(const std::shared_ptr<linphone::Account>&, linphone::RegistrationState,
                           linphone::Reason, int code, const QString& phrase)>;
    void setRegistrationHandler(RegistrationHandler handler)
    {
        m_registrationHandler = std::move(handler);
    }

    // One round of the core (tests may call it themselves); `roundDone` follows it.
    void tick();

    static constexpr int kTickMs = 20;

signals:
    // A round of the core is over and its events have been delivered: the owner's own timed
    // work (rings, answering, retries) goes here.
    void roundDone();

private:
    friend class SipAgentListener;
    void post(std::function<void()> event);
    void guard(const std::shared_ptr<linphone::Call>& call);

    QString m_workFolder;
    std::shared_ptr<SipAgentListener> m_listener;
    std::shared_ptr<linphone::Core> m_core;
    std::shared_ptr<linphone::Call> m_call;
    QTimer m_timer;
    bool m_inRound = false;
    // Counts the cores made: news of an earlier core is not delivered.
    quint64 m_generation = 0;
    int m_guardedPort = 0;
    std::function<linphone::Reason()> m_incomingPolicy;
    std::function<void(const SipCallEvent&)> m_callHandler;
    std::function<void(const std::shared_ptr<linphone::Call>&, char)> m_keyHandler;
    RegistrationHandler m_registrationHandler;
};
