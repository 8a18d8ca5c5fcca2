// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// How the program reaches its MQTT broker: one connection for every output that is a relay on
// the home network.
struct MqttBroker {
    enum class Security {
        None,              // plain TCP: names, passwords and commands readable on the way
        SystemAuthorities, // TLS, the broker's certificate vouched for by the system's authorities
        CaFile,            // TLS, vouched for by the authority in caFile
    };
    static constexpr int kPlainPort = 1883;
    static constexpr int kTlsPort = 8883;

    QString host;
    int port = kPlainPort;
    Security security = Security::None;
    QString caFile;
    QString user;
    QString password;
    // The user chose to send the password over plain TCP; without that choice a password is
    // only ever sent over TLS, and the link does not connect.
    bool plainPasswordAllowed = false;
    QString clientId;

    bool operator==(const MqttBroker&) const = default;
    bool configured() const { return !host.trimmed().isEmpty(); }
    bool passwordInClear() const { return security == Security::None && !password.isEmpty(); }
    // "broker.home:1883"
    QString address() const;
};

// The one connection to the broker. libmosquitto runs on a thread of the link's own, which alone
// touches the library: it connects (the library resolves the name and connects the socket
// synchronously, so never on the window's thread), polls the socket beside an eventfd that
// wakes it for a command, reconnects after 1 s, then 2, 4, ... up to 60 s, and hands what it
// hears to the window's thread as queued calls. Commands are never retained.
//
// What the broker sends is not trusted: a message is taken only on a topic the link subscribed
// to exactly, with at most kLongestPayload bytes (a longer one is reported once and dropped), and
// the messages of one topic that come faster than the window's thread takes them collapse into
// the last one, so that a flood cannot queue up without end. (libmosquitto itself reads a whole
// packet before it hands it over, as MQTT allows, up to its 256 MB limit.)
class MqttLink : public QObject {
    Q_OBJECT
public:
    enum class State {
        Off,         // not started, or no broker set
        Connecting,  // a connection is being made
        Connected,   // the broker took the login
        Unreachable, // no connection could be made (no such host, refused, TLS failed, ...)
        Refused,     // the broker answered and refused the login
        Lost,        // the connection was up and went down
    };
    static constexpr int kLongestPayload = 256;
    static constexpr int kFirstRetrySeconds = 1;
    static constexpr int kLastRetrySeconds = 60;
    // A connection kept this long starts the waits from the first again.
    static constexpr int kSteadySeconds = 60;
    // A connection whose broker has not answered the login in this time is given up.
    static constexpr int kLoginSeconds = 10;
    static constexpr int kKeepAliveSeconds = 30;

    explicit MqttLink(QObject* parent = nullptr);
    ~MqttLink() override;

    // Connects to the broker (and keeps reconnecting); a connection made before goes first.
    void start(const MqttBroker& broker);
    void stop();
    const MqttBroker& broker() const { return m_broker; }

    State state() const { return m_state; }
    // Why the link is not connected, as the library or the system says it.
    const QString& reason() const { return m_reason; }
    // When the next attempt comes, while Unreachable, Refused or Lost.
    const QDeadlineTimer& retryAt() const { return m_retryAt; }
    bool connected() const { return m_state == State::Connected; }

    // The topics listened to (exactly: a topic with + or # is skipped); the broker's retained
    // messages of each come at once when it is subscribed.
    void setTopics(const QStringList& topics);
    // Sends a command, never retained. 0 when not connected; else a token that published()
    // or publishFailed() names once the library has sent it (QoS 0) or the broker took it (1).
    quint64 publish(const QString& topic, const QByteArray& payload, int qos);

signals:
    void stateChanged();
    void received(const QString& topic, const QByteArray& payload);
    void published(quint64 token);
    void publishFailed(quint64 token, const QString& why);
    // A message on one of the topics that was not taken (too long), said once per topic and
    // connection.
    void ignored(const QString& topic, const QString& why);

private:
    friend struct MqttWorker;
    void workerState(State state, const QString& reason, int retrySeconds);
    void drainMessages();

    MqttBroker m_broker;
    State m_state = State::Off;
    QString m_reason;
    QDeadlineTimer m_retryAt;
    QStringList m_topics;
    quint64 m_nextToken = 0;
    quint64 m_generation = 0;
    std::shared_ptr<struct MqttWorker> m_worker;
};

// "подключено", "нет связи", ...
QString MqttStateName(MqttLink::State state);
