// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct mosquitto;

// Mosquitto from Debian on 127.0.0.1, on a free port, with a configuration of the test's own in
// a temporary folder; its retained messages are kept on disk across a stop and a start, as a
// broker in a house keeps them.
class MosquittoBroker {
public:
    struct Options {
        QString cert, key; // TLS only, when both are set
        // One user with this password, and nobody else; anybody when empty.
        QString user, password;
    };

    MosquittoBroker();
    ~MosquittoBroker();

    bool start(const Options& options, QString* error);
    // The same port and messages again after stop().
    bool restart(QString* error);
    void stop();

    int port() const { return m_port; }
    QString log() const;

private:
    bool launch(QString* error);

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A client of the broker on a thread of its own (libmosquitto's loop), for the tests' peers.
class MqttPeer {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    virtual ~MqttPeer();

    // Connected (the broker took the login) within a few seconds; false with the reason.
    bool connectTo(int port, const QString& clientId, QString* error,
                   const QString& willTopic = QString(), const QByteArray& willPayload = {});
    // A goodbye: the broker sends no will.
    void disconnect();
    // The connection dropped without a goodbye, as when the power goes: the broker sends the
    // will.
    void unplug();

    bool publish(const QString& topic, const QByteArray& payload, bool retain, int qos = 1);
    bool subscribe(const QString& filter);
    // What came on the subscribed topics, in order.
    QList<Message> messages() const;

protected:
    virtual void connected() {}
    virtual void message(const Message& received) { Q_UNUSED(received); }
    // Runs `work` on the peer's thread after `ms`.
    void later(int ms, std::function<void()> work);

    mutable std::mutex m_lock;

private:
    void run();

    mosquitto* m_mosq = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_abrupt{false};
    std::atomic<bool> m_up{false};
    QList<Message> m_messages;
    QList<QString> m_filters;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> m_later;
};

// A relay with Tasmota on it, as the broker sees one: its relays answer cmnd/NAME/POWERn (ON,
// OFF, TOGGLE, or nothing to ask) on stat/NAME/POWERn, retained (PowerRetain on); it says
// tele/NAME/LWT "Online" (retained) when it connects, with "Offline" as its will; at each
// connection it reports every relay.
class TasmotaStandIn : public MqttPeer {
public:
    struct Options {
        QString name = QStringLiteral("kitchen");
        int relays = 1;
        bool answers = true; // a broken device takes commands and says nothing
        int answerDelayMs = 0;
        bool startOn = false;
    };

    explicit TasmotaStandIn(Options options);
    ~TasmotaStandIn() override;

    bool start(int port, QString* error);

    // The device's own button: the relay changes and says so.
    void pressButton(int relay);
    bool on(int relay) const;
    // The commands it was given, and how many of them came retained.
    QStringList commands() const;
    int retainedCommands() const;
    void setAnswers(bool answers);

    static QString commandTopic(const QString& name, int relay);
    static QString stateTopic(const QString& name, int relay);
    static QString lwtTopic(const QString& name);

protected:
    void connected() override;
    void message(const Message& received) override;

private:
    void report(int relay);

    Options m_options;
    std::vector<char> m_on;
    QStringList m_commands;
    int m_retainedCommands = 0;
};
