// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/MqttLink.h"
#include "platform/text/SystemErrors.h"

#include <QFile>
#include <QMetaObject>

#include <mosquitto.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

QString MqttBroker::address() const
{
    return QStringLiteral("%1:%2").arg(host.trimmed()).arg(port);
}

QString MqttStateName(MqttLink::State state)
{
    switch (state) {
    case MqttLink::State::Off:
        return QStringLiteral("не подключено");
    case MqttLink::State::Connecting:
        return QStringLiteral("подключение");
    case MqttLink::State::Connected:
        return QStringLiteral("подключено");
    case MqttLink::State::Unreachable:
        return QStringLiteral("нет связи");
    case MqttLink::State::Refused:
        return QStringLiteral("вход отклонён");
    case MqttLink::State::Lost:
        return QStringLiteral("связь потеряна");
    }
    return QString();
}

namespace {

void InitLibrary()
{
    // Once for the process; the library is never cleaned up, as a worker may still end after
    // the last link went.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Why the broker refused the login, by the return code of MQTT 3.1.1.
QString RefusalText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("брокер не поддерживает MQTT 3.1.1");
    case 2:
        return QStringLiteral("брокер отверг имя клиента");
    case 3:
        return QStringLiteral("сервис брокера недоступен");
    case 4:
        return QStringLiteral("неверное имя пользователя или пароль");
    case 5:
        // What mosquitto also answers to a wrong password.
        return QStringLiteral("вход не разрешён (неверное имя, пароль или нет прав)");
    default:
        return QStringLiteral("код отказа %1").arg(code);
    }
}

struct Command {
    enum class Kind { Topics, Publish };
    Kind kind = Kind::Topics;
    std::set<std::string> topics;
    quint64 token = 0;
    std::string topic;
    QByteArray payload;
    int qos = 0;
};

} // namespace

struct MqttWorker {
    // Fixed for the worker's life.
    MqttBroker broker;
    quint64 generation = 0;
    int wakeFd = -1;

    // Shared with the window's thread, under `lock`.
    std::mutex lock;
    MqttLink* link = nullptr; // none once the link has let go of the worker
    bool stop = false;
    bool finished = false;
    std::condition_variable ended;
    std::vector<Command> commands;
    std::map<std::string, QByteArray> messages; // the last of each topic, not yet taken
    bool drainPosted = false;

    // The worker thread's own.
    mosquitto* mosq = nullptr;
    std::set<std::string> topics;
    std::set<std::string> ignoredTopics; // said once a connection
    std::map<int, quint64> inFlight;     // message id -> token
    std::set<int> publishedEarly;        // sent before mosquitto_publish() returned
    bool connackCame = false;
    int connack = 0;
    bool disconnected = false;
    bool connected = false; // the broker took the login
    // The subscriptions it has not yet confirmed: the link is up once it has confirmed them
    // all (a broker that takes the login and then talks nonsense never is).
    std::set<int> awaitedSubscriptions;
    bool up = false;
    QString lastLibraryError;

    // Calls `call` with the link on the window's thread, unless the link has gone or moved on
    // to another worker by then.
    template <class Call> void post(Call call)
    {
        std::lock_guard guard(lock);
        if (!link)
            return;
        MqttLink* target = link;
        const quint64 made = generation;
        QMetaObject::invokeMethod(
            target,
            [target, made, call = std::move(call)]() mutable {
                if (target->m_generation == made)
                    call(*target);
            },
            Qt::QueuedConnection);
    }

    void report(MqttLink::State state, const QString& reason, int retrySeconds)
    {
        post([state, reason, retrySeconds](MqttLink& target) {
            target.workerState(state, reason, retrySeconds);
        });
    }

    QString errorText(int rc, int savedErrno) const
    {
        switch (rc) {
        case MOSQ_ERR_ERRNO:
            return SystemErrorText(savedErrno);
        case MOSQ_ERR_EAI:
        case MOSQ_ERR_LOOKUP:
            return QStringLiteral("имя брокера не найдено");
        case MOSQ_ERR_TLS:
        case MOSQ_ERR_TLS_HANDSHAKE:
            return lastLibraryError.isEmpty()
                       ? QStringLiteral("ошибка TLS")
                       : QStringLiteral("ошибка TLS: %1").arg(lastLibraryError);
        case MOSQ_ERR_PROTOCOL:
        case MOSQ_ERR_MALFORMED_PACKET:
        case MOSQ_ERR_MALFORMED_UTF8:
        case MOSQ_ERR_PAYLOAD_SIZE:
        case MOSQ_ERR_OVERSIZE_PACKET:
            return QStringLiteral("брокер нарушил протокол MQTT");
        case MOSQ_ERR_CONN_LOST:
        case MOSQ_ERR_NO_CONN:
            return QStringLiteral("соединение разорвано");
        case MOSQ_ERR_KEEPALIVE:
            return QStringLiteral("брокер перестал отвечать");
        case MOSQ_ERR_NOMEM:
            return QStringLiteral("не хватает памяти");
        default:
            return QString::fromUtf8(mosquitto_strerror(rc));
        }
    }

    // Sets up TLS and the login; empty, or why the broker cannot be reached as set.
    QString setUp()
    {
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
        switch (broker.security) {
        case MqttBroker::Security::None:
            break;
        case MqttBroker::Security::SystemAuthorities:
            if (mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1) != MOSQ_ERR_SUCCESS)
                return QStringLiteral("TLS недоступен");
            break;
        case MqttBroker::Security::CaFile: {
            const QString file = broker.caFile.trimmed();
            if (file.isEmpty())
                return QStringLiteral("не задан файл центра сертификации");
            if (!QFile::exists(file))
                return QStringLiteral("нет файла центра сертификации %1").arg(file);
            const QByteArray path = QFile::encodeName(file);
            if (mosquitto_tls_set(mosq, path.constData(), nullptr, nullptr, nullptr, nullptr) !=
                MOSQ_ERR_SUCCESS)
                return QStringLiteral("файл центра сертификации %1 не читается").arg(file);
            break;
        }
        }
        if (broker.passwordInClear() && !broker.plainPasswordAllowed)
            return QStringLiteral("пароль без шифрования не передаётся: выберите TLS или "
                                  "разрешите это в настройке выходов");
        const QByteArray user = broker.user.trimmed().toUtf8();
        const QByteArray password = broker.password.toUtf8();
        if (!user.isEmpty() &&
            mosquitto_username_pw_set(mosq, user.constData(),
                                      password.isEmpty() ? nullptr : password.constData()) !=
                MOSQ_ERR_SUCCESS)
            return QStringLiteral("имя пользователя не подходит для MQTT");
        return QString();
    }

    void subscribeAll()
    {
        awaitedSubscriptions.clear();
        for (const std::string& topic : topics) {
            int mid = 0;
            if (mosquitto_subscribe(mosq, &mid, topic.c_str(), 1) == MOSQ_ERR_SUCCESS)
                awaitedSubscriptions.insert(mid);
        }
    }

    void apply(Command& command)
    {
        if (command.kind == Command::Kind::Topics) {
            if (connected) {
                for (const std::string& topic : topics)
                    if (!command.topics.count(topic))
                        mosquitto_unsubscribe(mosq, nullptr, topic.c_str());
                for (const std::string& topic : command.topics)
                    if (!topics.count(topic))
                        mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
            }
            topics = std::move(command.topics);
            std::lock_guard guard(lock);
            for (auto it = messages.begin(); it != messages.end();)
                it = topics.count(it->first) ? std::next(it) : messages.erase(it);
            return;
        }
        const quint64 token = command.token;
        if (!connected) {
            post([token](MqttLink& target) {
                emit target.publishFailed(token, QStringLiteral("нет связи с брокером"));
            });
            return;
        }
        int mid = 0;
        const int rc =
            mosquitto_publish(mosq, &mid, command.topic.c_str(), int(command.payload.size()),
                              command.payload.constData(), command.qos, false);
        const int savedErrno = errno;
        if (rc != MOSQ_ERR_SUCCESS) {
            const QString why = errorText(rc, savedErrno);
            post([token, why](MqttLink& target) { emit target.publishFailed(token, why); });
            return;
        }
        if (publishedEarly.erase(mid))
            post([token](MqttLink& target) { emit target.published(token); });
        else
            inFlight[mid] = token;
    }

    void dropInFlight(const QString& why)
    {
        for (const auto& [mid, token] : inFlight) {
            const quint64 lost = token;
            post([lost, why](MqttLink& target) { emit target.publishFailed(lost, why); });
        }
        inFlight.clear();
        publishedEarly.clear();
    }

    // Waits for a command or the time, whichever comes first.
    void wait(int milliseconds)
    {
        pollfd wake{wakeFd, POLLIN, 0};
        if (::poll(&wake, 1, std::max(0, milliseconds)) > 0)
            drainWake();
    }

    void drainWake()
    {
        std::uint64_t count = 0;
        while (::read(wakeFd, &count, sizeof count) == sizeof count) {
        }
    }

    static void onConnect(mosquitto*, void* self, int rc)
    {
        auto& worker = *static_cast<MqttWorker*>(self);
        worker.connackCame = true;
        worker.connack = rc;
    }
    static void onSubscribe(mosquitto*, void* self, int mid, int, const int*)
    {
        static_cast<MqttWorker*>(self)->awaitedSubscriptions.erase(mid);
    }
    static void onDisconnect(mosquitto*, void* self, int)
    {
        static_cast<MqttWorker*>(self)->disconnected = true;
    }
    static void onPublish(mosquitto*, void* self, int mid)
    {
        auto& worker = *static_cast<MqttWorker*>(self);
        const auto found = worker.inFlight.find(mid);
        if (found == worker.inFlight.end()) {
            worker.publishedEarly.insert(mid);
            return;
        }
        const quint64 token = found->second;
        worker.inFlight.erase(found);
        worker.post([token](MqttLink& target) { emit target.published(token); });
    }
    static void onLog(mosquitto*, void* self, int level, const char* text)
    {
        if ((level & MOSQ_LOG_ERR) && text)
            static_cast<MqttWorker*>(self)->lastLibraryError =
                QString::fromUtf8(text, qsizetype(std::min<size_t>(std::strlen(text), 300)));
    }
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message)
    {
        auto& worker = *static_cast<MqttWorker*>(self);
        if (!message || !message->topic || message->payloadlen < 0)
            return;
        // Only what was asked for: a broker may send anything on any topic.
        const std::string topic(message->topic);
        if (!worker.topics.count(topic))
            return;
        if (message->payloadlen > MqttLink::kLongestPayload) {
            if (worker.ignoredTopics.insert(topic).second) {
                const QString name = QString::fromStdString(topic);
                const QString why = QStringLiteral("%1 байт, больше %2")
                                        .arg(message->payloadlen)
                                        .arg(MqttLink::kLongestPayload);
                worker.post([name, why](MqttLink& target) { emit target.ignored(name, why); });
            }
            return;
        }
        const QByteArray payload(static_cast<const char*>(message->payload),
                                 message->payload ? message->payloadlen : 0);
        bool first = false;
        {
            std::lock_guard guard(worker.lock);
            worker.messages[topic] = payload;
            first = !std::exchange(worker.drainPosted, true);
        }
        if (first)
            worker.post([](MqttLink& target) { target.drainMessages(); });
    }

    static void run(const std::shared_ptr<MqttWorker>& self);
};

void MqttWorker::run(const std::shared_ptr<MqttWorker>& self)
{
    MqttWorker& w = *self;
    InitLibrary();
    const QByteArray id = w.broker.clientId.trimmed().toUtf8();
    w.mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, &w);
    const QByteArray host = w.broker.host.trimmed().toUtf8();
    QString setupError =
        w.mosq ? w.setUp() : QStringLiteral("библиотека MQTT не создала соединение");
    if (w.mosq) {
        mosquitto_connect_callback_set(w.mosq, &MqttWorker::onConnect);
        mosquitto_disconnect_callback_set(w.mosq, &MqttWorker::onDisconnect);
        mosquitto_publish_callback_set(w.mosq, &MqttWorker::onPublish);
        mosquitto_subscribe_callback_set(w.mosq, &MqttWorker::onSubscribe);
        mosquitto_message_callback_set(w.mosq, &MqttWorker::onMessage);
        mosquitto_log_callback_set(w.mosq, &MqttWorker::onLog);
    }

    int backoff = MqttLink::kFirstRetrySeconds;
    Clock::time_point nextAttempt = Clock::now();
    Clock::time_point loginDeadline;
    Clock::time_point connectedSince;
    bool open = false;
    const auto fail = [&](MqttLink::State state, const QString& reason) {
        w.report(state, reason, backoff);
        nextAttempt = Clock::now() + std::chrono::seconds(backoff);
        backoff = std::min(backoff * 2, MqttLink::kLastRetrySeconds);
    };
    const auto lose = [&](const QString& reason) {
        const bool was = w.up;
        w.connected = false;
        w.up = false;
        open = false;
        w.dropInFlight(reason);
        if (was && Clock::now() - connectedSince >= std::chrono::seconds(MqttLink::kSteadySeconds))
            backoff = MqttLink::kFirstRetrySeconds;
        fail(was ? MqttLink::State::Lost : MqttLink::State::Unreachable, reason);
    };

    for (;;) {
        std::vector<Command> commands;
        {
            std::lock_guard guard(w.lock);
            if (w.stop)
                break;
            commands.swap(w.commands);
        }
        for (Command& command : commands)
            w.apply(command);

        if (!open) {
            const auto now = Clock::now();
            if (now < nextAttempt) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - now);
                w.wait(int(std::min<qint64>(left.count() + 1, 1000)));
                continue;
            }
            if (!setupError.isEmpty()) {
                fail(MqttLink::State::Unreachable, setupError);
                continue;
            }
            w.report(MqttLink::State::Connecting, QString(), 0);
            w.connackCame = false;
            w.disconnected = false;
            w.lastLibraryError.clear();
            w.ignoredTopics.clear();
            // Resolves the name and connects the socket before it returns: here, on the
            // worker's thread.
            const int rc = mosquitto_connect(w.mosq, host.constData(), w.broker.port,
                                             MqttLink::kKeepAliveSeconds);
            const int savedErrno = errno;
            if (rc != MOSQ_ERR_SUCCESS) {
                fail(MqttLink::State::Unreachable, w.errorText(rc, savedErrno));
                continue;
            }
            open = true;
            loginDeadline = Clock::now() + std::chrono::seconds(MqttLink::kLoginSeconds);
        }

        const int socket = mosquitto_socket(w.mosq);
        pollfd fds[2] = {{socket, short(POLLIN | (mosquitto_want_write(w.mosq) ? POLLOUT : 0)), 0},
                         {w.wakeFd, POLLIN, 0}};
        ::poll(fds, 2, 1000);
        if (fds[1].revents & POLLIN)
            w.drainWake();
        int rc = MOSQ_ERR_SUCCESS;
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP))
            rc = mosquitto_loop_read(w.mosq, 1);
        if (rc == MOSQ_ERR_SUCCESS && (fds[0].revents & POLLOUT))
            rc = mosquitto_loop_write(w.mosq, 1);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop_misc(w.mosq);
        const int savedErrno = errno;

        if (w.connackCame && !w.connected) {
            w.connackCame = false;
            if (w.connack != 0) {
                open = false;
                mosquitto_disconnect(w.mosq);
                fail(MqttLink::State::Refused, RefusalText(w.connack));
                continue;
            }
            w.connected = true;
            w.subscribeAll();
        }
        if (w.connected && !w.up && w.awaitedSubscriptions.empty()) {
            w.up = true;
            connectedSince = Clock::now();
            w.report(MqttLink::State::Connected, QString(), 0);
        }
        if (rc != MOSQ_ERR_SUCCESS || w.disconnected || mosquitto_socket(w.mosq) < 0) {
            lose(rc != MOSQ_ERR_SUCCESS ? w.errorText(rc, savedErrno)
                                        : QStringLiteral("брокер закрыл соединение"));
            continue;
        }
        if (!w.up && Clock::now() > loginDeadline) {
            lose(QStringLiteral("брокер не ответил на вход за %1 с").arg(MqttLink::kLoginSeconds));
            mosquitto_disconnect(w.mosq);
        }
    }

    if (w.mosq) {
        if (open && w.connected) {
            // A goodbye, so that the broker does not wait for us; not waited for.
            mosquitto_disconnect(w.mosq);
            mosquitto_loop_write(w.mosq, 1);
        }
        mosquitto_destroy(w.mosq);
        w.mosq = nullptr;
    }
    std::lock_guard guard(w.lock);
    ::close(w.wakeFd);
    w.wakeFd = -1;
    w.finished = true;
    w.ended.notify_all();
}

MqttLink::MqttLink(QObject* parent)
    : QObject(parent)
{}

MqttLink::~MqttLink()
{
    if (!m_worker)
        return;
    const std::shared_ptr<MqttWorker> worker = m_worker;
    stop();
    // The worker ends at once unless the library is still connecting a socket; then it is left
    // to end by itself.
    std::unique_lock guard(worker->lock);
    worker->ended.wait_for(guard, std::chrono::milliseconds(500),
                           [&worker] { return worker->finished; });
}

void MqttLink::start(const MqttBroker& broker)
{
    stop();
    m_broker = broker;
    if (!broker.configured()) {
        workerState(State::Off, QString(), 0);
        return;
    }
    ++m_generation;
    auto worker = std::make_shared<MqttWorker>();
    worker->broker = broker;
    worker->generation = m_generation;
    worker->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    worker->link = this;
    for (const QString& topic : std::as_const(m_topics))
        worker->topics.insert(topic.toStdString());
    m_worker = worker;
    workerState(State::Connecting, QString(), 0);
    std::thread([worker] { MqttWorker::run(worker); }).detach();
}

void MqttLink::stop()
{
    if (!m_worker)
        return;
    const std::shared_ptr<MqttWorker> worker = std::move(m_worker);
    ++m_generation;
    std::lock_guard guard(worker->lock);
    worker->link = nullptr;
    worker->stop = true;
    if (!worker->finished) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(worker->wakeFd, &one, sizeof one);
    }
    if (m_state != State::Off) {
        m_state = State::Off;
        m_reason.clear();
    }
}

void MqttLink::setTopics(const QStringList& topics)
{
    QStringList usable;
    std::set<std::string> set;
    for (const QString& topic : topics) {
        const QByteArray bytes = topic.toUtf8();
        if (bytes.isEmpty() || bytes.size() > 65535 || topic.contains(u'+') ||
            topic.contains(u'#') || set.count(bytes.toStdString()))
            continue;
        set.insert(bytes.toStdString());
        usable << topic;
    }
    if (usable == m_topics)
        return;
    m_topics = usable;
    if (!m_worker)
        return;
    Command command;
    command.kind = Command::Kind::Topics;
    command.topics = std::move(set);
    std::lock_guard guard(m_worker->lock);
    m_worker->commands.push_back(std::move(command));
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_worker->wakeFd, &one, sizeof one);
}

quint64 MqttLink::publish(const QString& topic, const QByteArray& payload, int qos)
{
    if (!m_worker || m_state != State::Connected || topic.isEmpty())
        return 0;
    Command command;
    command.kind = Command::Kind::Publish;
    command.token = ++m_nextToken;
    command.topic = topic.toStdString();
    command.payload = payload;
    command.qos = std::clamp(qos, 0, 1);
    std::lock_guard guard(m_worker->lock);
    m_worker->commands.push_back(std::move(command));
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_worker->wakeFd, &one, sizeof one);
    return m_nextToken;
}

void MqttLink::workerState(State state, const QString& reason, int retrySeconds)
{
    m_state = state;
    m_reason = reason;
    m_retryAt = retrySeconds > 0 ? QDeadlineTimer(qint64(retrySeconds) * 1000)
                                 : QDeadlineTimer(QDeadlineTimer::Forever);
    emit stateChanged();
}

void MqttLink::drainMessages()
{
    if (!m_worker)
        return;
    std::map<std::string, QByteArray> messages;
    {
        std::lock_guard guard(m_worker->lock);
        messages.swap(m_worker->messages);
        m_worker->drainPosted = false;
    }
    // A slot may stop or restart the link: the messages are ours now.
    const quint64 generation = m_generation;
    for (const auto& [topic, payload] : messages) {
        if (m_generation != generation)
            return;
        emit received(QString::fromStdString(topic), payload);
    }
}
