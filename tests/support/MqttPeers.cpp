// SPDX-License-Identifier: GPL-3.0-or-later
#include "MqttPeers.h"
#include "support/Processes.h"

#include "support/MailServers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <mosquitto.h>

#include <sys/socket.h>

namespace {

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

MosquittoBroker::MosquittoBroker() = default;

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

QString MosquittoBroker::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool MosquittoBroker::start(const Options& options, QString* error)
{
    m_port = FreeTcpPort();
    const QByteArray base = m_dir.path().toUtf8();
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    QByteArray config;
    config += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    if (!options.cert.isEmpty() && !options.key.isEmpty())
        config += "certfile " + options.cert.toUtf8() + "\nkeyfile " + options.key.toUtf8() + "\n";
    // Small packets go out at once, as the devices' own do.
    config += "set_tcp_nodelay true\n";
    config += "persistence true\npersistence_location " + base + "/data/\n";
    config += "log_dest file " + base + "/mosquitto.log\nlog_type all\n";
    // Root stays root: the files are the test's.
    config += "user root\n";
    if (options.user.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        const QString passwords = m_dir.filePath(QStringLiteral("passwd"));
        QProcess make;
        make.start(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-b"), QStringLiteral("-c"),
                                                        passwords, options.user, options.password});
        if (!make.waitForFinished(10000) || make.exitCode() != 0) {
            *error = QStringLiteral("mosquitto_passwd: ") +
                     QString::fromLocal8Bit(make.readAllStandardError());
            return false;
        }
        config += "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n";
    }
    if (!WriteText(m_dir.filePath(QStringLiteral("mosquitto.conf")), config)) {
        *error = QStringLiteral("the configuration cannot be written");
        return false;
    }
    return launch(error);
}

bool MosquittoBroker::launch(QString* error)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("/usr/sbin/mosquitto"),
                    {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!WaitForPort(m_port, m_process, 10000)) {
        *error = QStringLiteral("mosquitto did not start: %1 %2")
                     .arg(QString::fromLocal8Bit(m_process.readAll()), log());
        return false;
    }
    return true;
}

bool MosquittoBroker::restart(QString* error)
{
    stop();
    return launch(error);
}

void MosquittoBroker::stop()
{
    // SIGTERM: the retained messages are written to disk first.
    StopProcess(m_process);
}

MqttPeer::~MqttPeer()
{
    disconnect();
}

bool MqttPeer::connectTo(int port, const QString& clientId, QString* error,
                         const QString& willTopic, const QByteArray& willPayload)
{
    InitLibrary();
    const QByteArray id = clientId.toUtf8();
    m_mosq = mosquitto_new(id.constData(), true, this);
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    if (!willTopic.isEmpty())
        mosquitto_will_set(m_mosq, willTopic.toUtf8().constData(), int(willPayload.size()),
                           willPayload.constData(), 1, true);
    mosquitto_connect_callback_set(m_mosq, [](mosquitto* mosq, void* self, int rc) {
        auto& peer = *static_cast<MqttPeer*>(self);
        if (rc != 0)
            return;
        QList<QString> filters;
        {
            std::lock_guard guard(peer.m_lock);
            filters = peer.m_filters;
        }
        for (const QString& filter : filters)
            mosquitto_subscribe(mosq, nullptr, filter.toUtf8().constData(), 1);
        peer.connected();
        peer.m_up = true;
    });
    mosquitto_message_callback_set(
        m_mosq, [](mosquitto*, void* self, const mosquitto_message* received) {
            auto& peer = *static_cast<MqttPeer*>(self);
            Message message;
            message.topic = QString::fromUtf8(received->topic);
            message.payload = QByteArray(static_cast<const char*>(received->payload),
                                         received->payload ? received->payloadlen : 0);
            message.retained = received->retain;
            {
                std::lock_guard guard(peer.m_lock);
                peer.m_messages << message;
            }
            peer.message(message);
        });
    const int rc = mosquitto_connect(m_mosq, "127.0.0.1", port, 10);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QString::fromUtf8(mosquitto_strerror(rc));
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
        return false;
    }
    m_stop = false;
    m_abrupt = false;
    m_thread = std::thread([this] { run(); });
    const QDeadlineTimer deadline(5000);
    while (!m_up && !deadline.hasExpired())
        QTest::qWait(10);
    if (!m_up)
        *error = QStringLiteral("the broker did not take the peer's login");
    return m_up;
}

void MqttPeer::run()
{
    while (!m_stop) {
        if (mosquitto_loop(m_mosq, 10, 1) != MOSQ_ERR_SUCCESS) {
            m_up = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!m_stop)
                mosquitto_reconnect(m_mosq);
        }
        std::vector<std::function<void()>> due;
        {
            std::lock_guard guard(m_lock);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_later.begin(); it != m_later.end();) {
                if (it->first <= now) {
                    due.push_back(std::move(it->second));
                    it = m_later.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const std::function<void()>& work : due)
            work();
    }
    if (m_abrupt) {
        const int socket = mosquitto_socket(m_mosq);
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
    } else {
        mosquitto_disconnect(m_mosq);
        for (int i = 0; i < 5; ++i)
            mosquitto_loop(m_mosq, 10, 1);
    }
}

void MqttPeer::later(int ms, std::function<void()> work)
{
    std::lock_guard guard(m_lock);
    m_later.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                         std::move(work));
}

void MqttPeer::disconnect()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    m_up = false;
}

void MqttPeer::unplug()
{
    m_abrupt = true;
    disconnect();
}

bool MqttPeer::publish(const QString& topic, const QByteArray& payload, bool retain, int qos)
{
    return m_mosq &&
           mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()),
                             payload.constData(), qos, retain) == MOSQ_ERR_SUCCESS;
}

bool MqttPeer::subscribe(const QString& filter)
{
    {
        std::lock_guard guard(m_lock);
        m_filters << filter;
    }
    return m_mosq &&
           mosquitto_subscribe(m_mosq, nullptr, filter.toUtf8().constData(), 1) == MOSQ_ERR_SUCCESS;
}

QList<MqttPeer::Message> MqttPeer::messages() const
{
    std::lock_guard guard(m_lock);
    return m_messages;
}

TasmotaStandIn::TasmotaStandIn(Options options)
    : m_options(std::move(options))
    , m_on(size_t(std::max(1, m_options.relays)), char(m_options.startOn))
{}

TasmotaStandIn::~TasmotaStandIn()
{
    disconnect();
}

QString TasmotaStandIn::commandTopic(const QString& name, int relay)
{
    return QStringLiteral("cmnd/%1/POWER%2").arg(name).arg(relay);
}

QString TasmotaStandIn::stateTopic(const QString& name, int relay)
{
    return QStringLiteral("stat/%1/POWER%2").arg(name).arg(relay);
}

QString TasmotaStandIn::lwtTopic(const QString& name)
{
    return QStringLiteral("tele/%1/LWT").arg(name);
}

bool TasmotaStandIn::start(int port, QString* error)
{
    subscribe(QStringLiteral("cmnd/%1/#").arg(m_options.name));
    return connectTo(port, QStringLiteral("tasmota-") + m_options.name, error,
                     lwtTopic(m_options.name), "Offline");
}

void TasmotaStandIn::connected()
{
    publish(lwtTopic(m_options.name), "Online", true);
    for (int relay = 1; relay <= int(m_on.size()); ++relay)
        report(relay);
}

void TasmotaStandIn::report(int relay)
{
    bool on = false;
    {
        std::lock_guard guard(m_lock);
        on = m_on[size_t(relay - 1)];
    }
    publish(stateTopic(m_options.name, relay), on ? "ON" : "OFF", true);
}

void TasmotaStandIn::message(const Message& received)
{
    const QString prefix = QStringLiteral("cmnd/%1/POWER").arg(m_options.name);
    if (!received.topic.startsWith(prefix))
        return;
    bool number = false;
    const int relay = received.topic.mid(prefix.size()).toInt(&number);
    if (!number || relay < 1 || relay > int(m_on.size()))
        return;
    const QByteArray word = received.payload.trimmed().toUpper();
    bool answers = false;
    {
        std::lock_guard guard(m_lock);
        m_commands << QString::fromUtf8(received.payload);
        if (received.retained)
            ++m_retainedCommands;
        char& on = m_on[size_t(relay - 1)];
        if (word == "ON" || word == "1")
            on = true;
        else if (word == "OFF" || word == "0")
            on = false;
        else if (word == "TOGGLE" || word == "2")
            on = !on;
        answers = m_options.answers;
    }
    if (!answers)
        return;
    if (m_options.answerDelayMs > 0)
        later(m_options.answerDelayMs, [this, relay] { report(relay); });
    else
        report(relay);
}

void TasmotaStandIn::pressButton(int relay)
{
    {
        std::lock_guard guard(m_lock);
        m_on[size_t(relay - 1)] = char(!m_on[size_t(relay - 1)]);
    }
    report(relay);
}

bool TasmotaStandIn::on(int relay) const
{
    std::lock_guard guard(m_lock);
    return m_on[size_t(relay - 1)];
}

QStringList TasmotaStandIn::commands() const
{
    std::lock_guard guard(m_lock);
    return m_commands;
}

int TasmotaStandIn::retainedCommands() const
{
    std::lock_guard guard(m_lock);
    return m_retainedCommands;
}

void TasmotaStandIn::setAnswers(bool answers)
{
    std::lock_guard guard(m_lock);
    m_options.answers = answers;
}
