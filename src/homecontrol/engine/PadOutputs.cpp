// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/PadOutputs.h"

#include "homecontrol/engine/PadSettings.h"
#include "homecontrol/engine/PortOutputs.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTimer>

namespace {

qint64 Now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// 0 up, 1 down, 2 refused: the broker's states as the log tells them apart.
int BrokerCategory(MqttLink::State state)
{
    switch (state) {
    case MqttLink::State::Connected:
        return 0;
    case MqttLink::State::Refused:
        return 2;
    case MqttLink::State::Unreachable:
    case MqttLink::State::Lost:
        return 1;
    case MqttLink::State::Off:
    case MqttLink::State::Connecting:
        break;
    }
    return -1;
}

std::optional<bool> MatchPayload(const QString& text, const QString& yes, const QString& no)
{
    const QString yesWord = yes.trimmed();
    const QString noWord = no.trimmed();
    if (text == yesWord)
        return true;
    if (text == noWord)
        return false;
    if (!yesWord.isEmpty() && text.compare(yesWord, Qt::CaseInsensitive) == 0)
        return true;
    if (!noWord.isEmpty() && text.compare(noWord, Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

} // namespace

QList<SwitchReading> ReadSwitchMessage(const MqttSwitch& mqtt, QStringView topic,
                                       QByteArrayView payload)
{
    const QString state = mqtt.stateTopic.trimmed();
    const QString availability = mqtt.availabilityTopic.trimmed();
    const bool isState = !state.isEmpty() && topic == state;
    const bool isAvailability = !availability.isEmpty() && topic == availability;
    if (!isState && !isAvailability)
        return {};
    QString text;
    bool readable = payload.size() <= MqttLink::kLongestPayload;
    if (readable) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(payload);
        readable = !decoder.hasError();
        text = text.trimmed();
    }
    QList<SwitchReading> readings;
    const auto read = [&](SwitchReading::Kind kind, const QString& yes, const QString& no) {
        const std::optional<bool> value =
            readable ? MatchPayload(text, yes, no) : std::optional<bool>();
        return value ? SwitchReading{kind, *value}
                     : SwitchReading{SwitchReading::Kind::Unreadable, false};
    };
    if (isState)
        readings << read(SwitchReading::Kind::State, mqtt.payloadOn, mqtt.payloadOff);
    if (isAvailability)
        readings << read(SwitchReading::Kind::Availability, mqtt.payloadOnline,
                         mqtt.payloadOffline);
    // A topic that is both: what one of them read is enough.
    if (readings.size() == 2) {
        if (readings.at(0).kind == SwitchReading::Kind::Unreadable)
            readings.removeFirst();
        else if (readings.at(1).kind == SwitchReading::Kind::Unreadable)
            readings.removeLast();
    }
    return readings;
}

PadOutputs::PadOutputs(const PadSettings& pad, OutputSettings& outputs, QObject* parent)
    : QObject(parent)
    , m_pad(pad)
    , m_settings(outputs)
    , m_register(std::make_unique<port::PortOutputs>(pad))
{
    for (int n = 1; n <= OutputValues::kOutputs; ++n) {
        QTimer*& timer = m_switches[n - 1].timer;
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, n] { expire(n); });
    }
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMilliseconds);
    connect(m_settle, &QTimer::timeout, this, &PadOutputs::applySettings);
    connect(&m_settings, &SettingsArea::changed, m_settle, qOverload<>(&QTimer::start));
    connect(&m_link, &MqttLink::stateChanged, this, &PadOutputs::linkChanged);
    connect(&m_link, &MqttLink::received, this, &PadOutputs::received);
    connect(&m_link, &MqttLink::published, this,
            [this](quint64 token) { published(token, true, QString()); });
    connect(&m_link, &MqttLink::publishFailed, this,
            [this](quint64 token, const QString& why) { published(token, false, why); });
    connect(&m_link, &MqttLink::ignored, this, [this](const QString& topic, const QString& why) {
        // Once a topic, however often a broker sends it again.
        if (!m_ignoredTopics.contains(topic)) {
            m_ignoredTopics.insert(topic);
            emit event(QStringLiteral("MQTT: сообщение в теме %1 пропущено (%2)").arg(topic, why),
                       false);
        }
    });
    m_applied = m_settings.values();
    QStringList topics;
    for (const OutputDriver& output : m_applied.outputs) {
        if (!output.isMqtt())
            continue;
        topics << output.mqtt.stateTopic.trimmed() << output.mqtt.availabilityTopic.trimmed();
    }
    m_link.setTopics(topics);
}

PadOutputs::~PadOutputs()
{
    // Nobody is told any more: what waits for an answer goes with the outputs.
    for (Switch& output : m_switches)
        output.pending.clear();
}

void PadOutputs::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_applied.anyMqtt())
        m_link.start(m_applied.broker);
    emit brokerChanged();
}

void PadOutputs::applySettings()
{
    const OutputValues next = m_settings.values();
    if (next == m_applied)
        return;
    const OutputValues before = std::exchange(m_applied, next);
    QStringList topics;
    for (int n = 1; n <= OutputValues::kOutputs; ++n) {
        const OutputDriver& output = m_applied.outputs[n - 1];
        if (output.isMqtt())
            topics << output.mqtt.stateTopic.trimmed() << output.mqtt.availabilityTopic.trimmed();
        if (!(output == before.outputs[n - 1])) {
            // Another device, or none: nothing it said before holds.
            resolve(n, [](const Pending&) { return true; },
                    {PadSwitchResult::Outcome::Unavailable, false,
                     QStringLiteral("настройка выхода изменена")});
            Switch& state = m_switches[n - 1];
            state.reported.reset();
            state.online.reset();
            state.unreadableSaid = false;
        }
    }
    m_link.setTopics(topics);
    if (m_started) {
        const bool wanted = m_applied.anyMqtt();
        if (!wanted)
            m_link.stop();
        else if (!(m_applied.broker == before.broker) || !before.anyMqtt() ||
                 m_link.state() == MqttLink::State::Off)
            m_link.start(m_applied.broker);
    }
    emit brokerChanged();
    for (int n = 1; n <= OutputValues::kOutputs; ++n)
        emit outputChanged(n);
}

bool PadOutputs::isMqtt(int n) const
{
    return n >= 1 && n <= OutputValues::kOutputs && m_applied.outputs[n - 1].isMqtt();
}

bool PadOutputs::available(int n) const
{
    if (!m_link.connected())
        return false;
    if (mqtt(n).availabilityTopic.trimmed().isEmpty())
        return true;
    return m_switches[n - 1].online.value_or(false);
}

PadOutputState PadOutputs::state(int n) const
{
    if (n < 1 || n > OutputValues::kOutputs)
        return PadOutputState::Unknown;
    if (!isMqtt(n))
        return m_registerOn[n - 1] ? PadOutputState::On : PadOutputState::Off;
    if (!available(n))
        return PadOutputState::Unavailable;
    const std::optional<bool>& reported = m_switches[n - 1].reported;
    if (!reported)
        return PadOutputState::Unknown;
    return *reported ? PadOutputState::On : PadOutputState::Off;
}

bool PadOutputs::pending(int n) const
{
    return isMqtt(n) && !m_switches[n - 1].pending.empty();
}

QString PadOutputs::unavailableReason(int n) const
{
    if (!isMqtt(n) || available(n))
        return QString();
    if (!m_link.connected()) {
        if (!m_started || m_link.state() == MqttLink::State::Connecting)
            return QStringLiteral("нет связи с брокером MQTT (подключение ещё не готово)");
        if (!m_applied.broker.configured())
            return QStringLiteral("не задан брокер MQTT");
        return m_link.reason().isEmpty()
                   ? QStringLiteral("нет связи с брокером MQTT")
                   : QStringLiteral("нет связи с брокером MQTT: %1").arg(m_link.reason());
    }
    const std::optional<bool>& online = m_switches[n - 1].online;
    if (online.has_value())
        return QStringLiteral("устройство не в сети");
    return QStringLiteral("устройство не сообщило, что оно в сети");
}

QString PadOutputs::label(int n) const
{
    const QString text =
        n >= 1 && n <= OutputValues::kOutputs ? m_pad.values().labels[n - 1].trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("Выход %1").arg(n) : text;
}

QString PadOutputs::stateWord(bool on) const
{
    return on ? QStringLiteral("включено") : QStringLiteral("выключено");
}

void PadOutputs::request(int n, bool on, PadSwitchDone done)
{
    if (n < 1 || n > OutputValues::kOutputs) {
        done({PadSwitchResult::Outcome::Failed, false, QStringLiteral("Выхода %1 нет.").arg(n)});
        return;
    }
    if (!isMqtt(n)) {
        requestRegister(n, on, done);
        return;
    }
    const QString why = unavailableReason(n);
    if (!why.isEmpty()) {
        emit told(QStringLiteral("%1: недоступно — %2").arg(label(n), why));
        done({PadSwitchResult::Outcome::Unavailable, false, why});
        return;
    }
    const MqttSwitch& device = mqtt(n);
    const quint64 token =
        m_link.publish(device.commandTopic.trimmed(),
                       (on ? device.payloadOn : device.payloadOff).trimmed().toUtf8(), device.qos);
    if (token == 0) {
        const QString lost = QStringLiteral("нет связи с брокером MQTT");
        emit told(QStringLiteral("%1: недоступно — %2").arg(label(n), lost));
        done({PadSwitchResult::Outcome::Unavailable, false, lost});
        return;
    }
    Switch& output = m_switches[n - 1];
    output.pending.push_back({on, Now() + kConfirmMilliseconds, token, std::move(done)});
    armTimer(n);
    emit told(QStringLiteral("%1: команда «%2» отправлена, ждём ответа устройства")
                  .arg(label(n), on ? device.payloadOn.trimmed() : device.payloadOff.trimmed()));
    emit outputChanged(n);
}

void PadOutputs::requestRegister(int n, bool on, const PadSwitchDone& done)
{
    const std::uint8_t bit = std::uint8_t(1u << (n - 1));
    std::uint8_t value = 0;
    QString error;
    const bool switched = on ? m_register->PortSetBits(bit, &value, &error)
                             : m_register->PortClearBits(std::uint8_t(~bit), &value, &error);
    if (!switched) {
        done({PadSwitchResult::Outcome::Failed, m_registerOn[n - 1],
              QStringLiteral("Не удалось переключить выход %1 (%2).\n%3")
                  .arg(n)
                  .arg(m_register->device(), error)});
        emit outputChanged(n);
        return;
    }
    m_registerOn[n - 1] = on;
    emit outputChanged(n);
    done({PadSwitchResult::Outcome::Switched, on, QString()});
}

void PadOutputs::armTimer(int n)
{
    Switch& output = m_switches[n - 1];
    if (output.pending.empty()) {
        output.timer->stop();
        return;
    }
    qint64 earliest = output.pending.front().deadline;
    for (const Pending& waiting : output.pending)
        earliest = std::min(earliest, waiting.deadline);
    output.timer->start(int(std::max<qint64>(0, earliest - Now())));
}

void PadOutputs::resolve(int n, const std::function<bool(const Pending&)>& which,
                         const PadSwitchResult& result)
{
    Switch& output = m_switches[n - 1];
    std::vector<PadSwitchDone> told;
    for (auto it = output.pending.begin(); it != output.pending.end();) {
        if (which(*it)) {
            told.push_back(std::move(it->done));
            it = output.pending.erase(it);
        } else {
            ++it;
        }
    }
    armTimer(n);
    // Told last: a listener may switch again.
    for (const PadSwitchDone& done : told)
        if (done)
            done(result);
}

void PadOutputs::expire(int n)
{
    if (!isMqtt(n))
        return;
    const qint64 now = Now();
    const auto late = [now](const Pending& waiting) {
        return waiting.deadline <= now;
    };
    Switch& output = m_switches[n - 1];
    if (std::none_of(output.pending.begin(), output.pending.end(), late)) {
        armTimer(n);
        return;
    }
    const QString why =
        QStringLiteral("устройство не ответило за %1 с").arg(kConfirmMilliseconds / 1000);
    const QString shown =
        output.reported ? stateWord(*output.reported) : QStringLiteral("состояние неизвестно");
    emit told(QStringLiteral("%1: нет ответа — %2; показано последнее известное: %3")
                  .arg(label(n), why, shown));
    emit event(QStringLiteral("Выход %1 (%2): %3").arg(n).arg(label(n), why), true);
    resolve(n, late, {PadSwitchResult::Outcome::NoAnswer, output.reported.value_or(false), why});
    emit outputChanged(n);
}

void PadOutputs::published(quint64 token, bool ok, const QString& why)
{
    for (int n = 1; n <= OutputValues::kOutputs; ++n) {
        if (!isMqtt(n))
            continue;
        Switch& output = m_switches[n - 1];
        const auto found = std::find_if(output.pending.begin(), output.pending.end(),
                                        [token](const Pending& p) { return p.token == token; });
        if (found == output.pending.end())
            continue;
        const bool target = found->target;
        const auto isIt = [token](const Pending& p) {
            return p.token == token;
        };
        if (!ok) {
            emit told(QStringLiteral("%1: команда не отправлена — %2").arg(label(n), why));
            resolve(n, isIt, {PadSwitchResult::Outcome::Unavailable, false, why});
            emit outputChanged(n);
        } else if (mqtt(n).stateTopic.trimmed().isEmpty()) {
            // Nobody reports the state: what was sent is all there is to know.
            output.reported = target;
            emit told(QStringLiteral("%1: %2 (команда отправлена, устройство состояние не "
                                     "сообщает)")
                          .arg(label(n), stateWord(target)));
            resolve(n, isIt, {PadSwitchResult::Outcome::Switched, target, QString()});
            emit outputChanged(n);
        }
        return;
    }
}

void PadOutputs::received(const QString& topic, const QByteArray& payload)
{
    for (int n = 1; n <= OutputValues::kOutputs; ++n) {
        if (!isMqtt(n))
            continue;
        Switch& output = m_switches[n - 1];
        for (const SwitchReading& reading : ReadSwitchMessage(mqtt(n), topic, payload)) {
            switch (reading.kind) {
            case SwitchReading::Kind::Unreadable:
                if (!std::exchange(output.unreadableSaid, true))
                    emit event(QStringLiteral("Выход %1 (%2): непонятное сообщение в теме %3 "
                                              "пропущено")
                                   .arg(n)
                                   .arg(label(n), topic),
                               false);
                break;
            case SwitchReading::Kind::State: {
                output.reported = reading.value;
                const bool confirms =
                    std::any_of(output.pending.begin(), output.pending.end(),
                                [&reading](const Pending& p) { return p.target == reading.value; });
                if (confirms)
                    emit told(QStringLiteral("%1: %2").arg(label(n), stateWord(reading.value)));
                resolve(n, [&reading](const Pending& p) { return p.target == reading.value; },
                        {PadSwitchResult::Outcome::Switched, reading.value, QString()});
                emit outputChanged(n);
                break;
            }
            case SwitchReading::Kind::Availability: {
                const std::optional<bool> before = output.online;
                output.online = reading.value;
                if (before != output.online && (before.has_value() || !reading.value))
                    emit event(QStringLiteral("Выход %1 (%2): устройство %3")
                                   .arg(n)
                                   .arg(label(n), reading.value ? QStringLiteral("в сети")
                                                                : QStringLiteral("не в сети")),
                               !reading.value);
                if (!reading.value)
                    resolve(n, [](const Pending&) { return true; },
                            {PadSwitchResult::Outcome::Unavailable, false,
                             QStringLiteral("устройство не в сети")});
                emit outputChanged(n);
                break;
            }
            }
        }
    }
}

void PadOutputs::linkChanged()
{
    const MqttLink::State state = m_link.state();
    const int category = BrokerCategory(state);
    if (category >= 0 && category != m_loggedBroker) {
        m_loggedBroker = category;
        const QString address = m_link.broker().address();
        switch (state) {
        case MqttLink::State::Connected:
            emit event(QStringLiteral("MQTT: подключено к брокеру %1").arg(address), false);
            break;
        case MqttLink::State::Refused:
            emit event(QStringLiteral("MQTT: брокер %1 отказал во входе: %2")
                           .arg(address, m_link.reason()),
                       true);
            break;
        case MqttLink::State::Lost:
            emit event(QStringLiteral("MQTT: связь с брокером %1 потеряна: %2")
                           .arg(address, m_link.reason()),
                       true);
            break;
        default:
            emit event(
                QStringLiteral("MQTT: нет связи с брокером %1: %2").arg(address, m_link.reason()),
                true);
            break;
        }
    }
    if (!m_link.connected()) {
        for (int n = 1; n <= OutputValues::kOutputs; ++n) {
            if (!isMqtt(n))
                continue;
            resolve(n, [](const Pending&) { return true; },
                    {PadSwitchResult::Outcome::Unavailable, false,
                     QStringLiteral("нет связи с брокером MQTT")});
        }
    }
    emit brokerChanged();
    for (int n = 1; n <= OutputValues::kOutputs; ++n)
        if (isMqtt(n))
            emit outputChanged(n);
}

QString PadOutputs::brokerStatus() const
{
    if (!m_applied.anyMqtt())
        return QString();
    const MqttBroker& broker = m_applied.broker;
    if (!broker.configured())
        return QStringLiteral("MQTT: брокер не задан (Настройка выходов)");
    const QString address = broker.address();
    switch (m_link.state()) {
    case MqttLink::State::Off:
        return QStringLiteral("MQTT: %1, не подключено").arg(address);
    case MqttLink::State::Connecting:
        return QStringLiteral("MQTT: подключение к %1…").arg(address);
    case MqttLink::State::Connected:
        return QStringLiteral("MQTT: подключено к %1").arg(address);
    case MqttLink::State::Unreachable:
    case MqttLink::State::Refused:
    case MqttLink::State::Lost:
        break;
    }
    const qint64 left = m_link.retryAt().isForever() ? 0 : m_link.retryAt().remainingTime();
    return QStringLiteral("MQTT: %1 (%2): %3; новая попытка через %4 с")
        .arg(MqttStateName(m_link.state()), address, m_link.reason())
        .arg((left + 999) / 1000);
}
