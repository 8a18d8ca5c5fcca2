// SPDX-License-Identifier: GPL-3.0-or-later
#include "homecontrol/engine/OutputSettings.h"

#include "platform/ini/IniFile.h"
#include "platform/secrets/SecretStore.h"

#include <QSysInfo>

namespace {

const QString kBrokerSection = QStringLiteral("MQTT");

QString SecurityKey(MqttBroker::Security security)
{
    switch (security) {
    case MqttBroker::Security::None:
        return QStringLiteral("NONE");
    case MqttBroker::Security::SystemAuthorities:
        return QStringLiteral("TLS");
    case MqttBroker::Security::CaFile:
        return QStringLiteral("CAFILE");
    }
    return QString();
}

MqttBroker::Security SecurityOf(const QString& key)
{
    const QString word = key.trimmed().toUpper();
    if (word == QStringLiteral("TLS"))
        return MqttBroker::Security::SystemAuthorities;
    if (word == QStringLiteral("CAFILE"))
        return MqttBroker::Security::CaFile;
    return MqttBroker::Security::None;
}

bool HasWildcard(const QString& topic)
{
    return topic.contains(u'+') || topic.contains(u'#');
}

QString TopicProblem(const QString& what, const QString& topic)
{
    if (HasWildcard(topic))
        return QStringLiteral("%1 «%2» содержит + или #: нужна тема одного устройства")
            .arg(what, topic);
    if (topic.toUtf8().size() > MqttSwitch::kLongestTopic)
        return QStringLiteral("%1 длиннее %2 байт").arg(what).arg(MqttSwitch::kLongestTopic);
    return QString();
}

} // namespace

bool OutputValues::anyMqtt() const
{
    for (const OutputDriver& output : outputs)
        if (output.isMqtt())
            return true;
    return false;
}

MqttSwitch TasmotaSwitch(const QString& device, int relay)
{
    const QString name = device.trimmed();
    const QString power =
        relay > 0 ? QStringLiteral("POWER%1").arg(relay) : QStringLiteral("POWER");
    MqttSwitch mqtt;
    mqtt.commandTopic = QStringLiteral("cmnd/%1/%2").arg(name, power);
    mqtt.stateTopic = QStringLiteral("stat/%1/%2").arg(name, power);
    mqtt.payloadOn = QStringLiteral("ON");
    mqtt.payloadOff = QStringLiteral("OFF");
    mqtt.availabilityTopic = QStringLiteral("tele/%1/LWT").arg(name);
    mqtt.payloadOnline = QStringLiteral("Online");
    mqtt.payloadOffline = QStringLiteral("Offline");
    return mqtt;
}

MqttSwitch EspHomeSwitch(const QString& prefix, const QString& name)
{
    const QString base = prefix.trimmed();
    MqttSwitch mqtt;
    mqtt.commandTopic = QStringLiteral("%1/switch/%2/command").arg(base, name.trimmed());
    mqtt.stateTopic = QStringLiteral("%1/switch/%2/state").arg(base, name.trimmed());
    mqtt.payloadOn = QStringLiteral("ON");
    mqtt.payloadOff = QStringLiteral("OFF");
    mqtt.availabilityTopic = QStringLiteral("%1/status").arg(base);
    mqtt.payloadOnline = QStringLiteral("online");
    mqtt.payloadOffline = QStringLiteral("offline");
    return mqtt;
}

QString SwitchProblem(const MqttSwitch& mqtt)
{
    const QString command = mqtt.commandTopic.trimmed();
    if (command.isEmpty())
        return QStringLiteral("Не задана тема команд");
    for (const auto& [what, topic] :
         {std::pair{QStringLiteral("Тема команд"), command},
          std::pair{QStringLiteral("Тема состояния"), mqtt.stateTopic.trimmed()},
          std::pair{QStringLiteral("Тема доступности"), mqtt.availabilityTopic.trimmed()}}) {
        const QString problem = TopicProblem(what, topic);
        if (!problem.isEmpty())
            return problem;
    }
    for (const QString& payload :
         {mqtt.payloadOn, mqtt.payloadOff, mqtt.payloadOnline, mqtt.payloadOffline}) {
        if (payload.toUtf8().size() > MqttSwitch::kLongestPayload)
            return QStringLiteral("Значение «%1…» длиннее %2 байт")
                .arg(payload.left(16))
                .arg(MqttSwitch::kLongestPayload);
    }
    if (mqtt.payloadOn.trimmed().isEmpty() || mqtt.payloadOff.trimmed().isEmpty())
        return QStringLiteral("Не заданы значения «включено» и «выключено»");
    if (mqtt.payloadOn.trimmed() == mqtt.payloadOff.trimmed())
        return QStringLiteral("Значения «включено» и «выключено» совпадают");
    if (!mqtt.availabilityTopic.trimmed().isEmpty() &&
        (mqtt.payloadOnline.trimmed().isEmpty() ||
         mqtt.payloadOnline.trimmed() == mqtt.payloadOffline.trimmed()))
        return QStringLiteral("Значения «в сети» и «не в сети» не заданы или совпадают");
    return QString();
}

QString BrokerProblem(const MqttBroker& broker)
{
    if (!broker.configured())
        return QStringLiteral("Не задан адрес брокера MQTT");
    if (broker.port < 1 || broker.port > 65535)
        return QStringLiteral("Порт брокера — число от 1 до 65535");
    if (broker.security == MqttBroker::Security::CaFile && broker.caFile.trimmed().isEmpty())
        return QStringLiteral("Не задан файл центра сертификации");
    if (broker.clientId.toUtf8().size() > 256)
        return QStringLiteral("Имя клиента слишком длинное");
    return QString();
}

OutputSettings::OutputSettings(const QString& iniFile, SecretStore* secrets, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
    , m_secrets(secrets)
{
    const IniFile ini(m_iniFile);
    OutputValues read;
    MqttBroker& broker = read.broker;
    broker.host = ini.readString(kBrokerSection, QStringLiteral("HOST")).trimmed();
    broker.security = SecurityOf(ini.readString(kBrokerSection, QStringLiteral("SECURITY")));
    broker.port =
        ini.readInteger(kBrokerSection, QStringLiteral("PORT"),
                        broker.security == MqttBroker::Security::None ? MqttBroker::kPlainPort
                                                                      : MqttBroker::kTlsPort);
    broker.caFile = ini.readString(kBrokerSection, QStringLiteral("CAFILE")).trimmed();
    broker.user = ini.readString(kBrokerSection, QStringLiteral("USER")).trimmed();
    broker.clientId =
        ini.readString(kBrokerSection, QStringLiteral("CLIENTID"), defaultClientId()).trimmed();
    broker.plainPasswordAllowed =
        ini.readBool(kBrokerSection, QStringLiteral("PLAINPASSWORD"), false);
    if (m_secrets) {
        QString reason;
        if (!m_secrets->unwrap(ini.readString(kBrokerSection, QStringLiteral("PASSWORD")),
                               &broker.password, &reason)) {
            broker.password.clear();
            m_loadWarning =
                QStringLiteral("Пароль брокера MQTT не читается (%1). Введите его заново в "
                               "настройке выходов.")
                    .arg(reason);
        }
    }
    for (int n = 1; n <= OutputValues::kOutputs; ++n) {
        OutputDriver& output = read.outputs[n - 1];
        const QString in = section(n);
        output.drive = ini.readString(in, QStringLiteral("DRIVE")).trimmed().toUpper() ==
                               QStringLiteral("MQTT")
                           ? OutputDriver::Drive::Mqtt
                           : OutputDriver::Drive::Register;
        MqttSwitch& mqtt = output.mqtt;
        mqtt.commandTopic = ini.readString(in, QStringLiteral("COMMAND")).trimmed();
        mqtt.stateTopic = ini.readString(in, QStringLiteral("STATE")).trimmed();
        mqtt.payloadOn = ini.readString(in, QStringLiteral("ON"), mqtt.payloadOn);
        mqtt.payloadOff = ini.readString(in, QStringLiteral("OFF"), mqtt.payloadOff);
        mqtt.availabilityTopic = ini.readString(in, QStringLiteral("AVAILABILITY")).trimmed();
        mqtt.payloadOnline = ini.readString(in, QStringLiteral("ONLINE"), mqtt.payloadOnline);
        mqtt.payloadOffline = ini.readString(in, QStringLiteral("OFFLINE"), mqtt.payloadOffline);
        mqtt.qos = std::clamp(ini.readInteger(in, QStringLiteral("QOS"), 0), 0, 1);
    }
    setRead(read);
    m_stored = read;
}

QString OutputSettings::defaultClientId()
{
    QString host = QSysInfo::machineHostName();
    host.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != u'-'; });
    return QString(QStringLiteral("mydvorlin-") + host).left(23);
}

bool OutputSettings::save(QString* error)
{
    const OutputValues& values = this->values();
    const MqttBroker& broker = values.broker;
    IniFile ini(m_iniFile);
    QString wrapped;
    if (m_secrets && !m_secrets->wrap(broker.password, &wrapped, error))
        return false;
    bool ok =
        ini.writeString(kBrokerSection, QStringLiteral("HOST"), broker.host.trimmed(), error) &&
        ini.writeInteger(kBrokerSection, QStringLiteral("PORT"), broker.port, error) &&
        ini.writeString(kBrokerSection, QStringLiteral("SECURITY"), SecurityKey(broker.security),
                        error) &&
        ini.writeString(kBrokerSection, QStringLiteral("CAFILE"), broker.caFile.trimmed(), error) &&
        ini.writeString(kBrokerSection, QStringLiteral("USER"), broker.user.trimmed(), error) &&
        (!m_secrets ||
         ini.writeString(kBrokerSection, QStringLiteral("PASSWORD"), wrapped, error)) &&
        ini.writeString(kBrokerSection, QStringLiteral("CLIENTID"), broker.clientId.trimmed(),
                        error) &&
        ini.writeBool(kBrokerSection, QStringLiteral("PLAINPASSWORD"), broker.plainPasswordAllowed,
                      error);
    for (int n = 1; ok && n <= OutputValues::kOutputs; ++n) {
        const OutputDriver& output = values.outputs[n - 1];
        // Each key is a write of the whole file: a section that holds the output already stays.
        if (output == m_stored.outputs[n - 1] && IniFile(m_iniFile).sectionExists(section(n)))
            continue;
        const MqttSwitch& mqtt = output.mqtt;
        const QString in = section(n);
        ok = ini.writeString(in, QStringLiteral("DRIVE"),
                             output.isMqtt() ? QStringLiteral("MQTT") : QStringLiteral("REGISTER"),
                             error) &&
             ini.writeString(in, QStringLiteral("COMMAND"), mqtt.commandTopic.trimmed(), error) &&
             ini.writeString(in, QStringLiteral("STATE"), mqtt.stateTopic.trimmed(), error) &&
             ini.writeString(in, QStringLiteral("ON"), mqtt.payloadOn.trimmed(), error) &&
             ini.writeString(in, QStringLiteral("OFF"), mqtt.payloadOff.trimmed(), error) &&
             ini.writeString(in, QStringLiteral("AVAILABILITY"), mqtt.availabilityTopic.trimmed(),
                             error) &&
             ini.writeString(in, QStringLiteral("ONLINE"), mqtt.payloadOnline.trimmed(), error) &&
             ini.writeString(in, QStringLiteral("OFFLINE"), mqtt.payloadOffline.trimmed(), error) &&
             ini.writeInteger(in, QStringLiteral("QOS"), mqtt.qos, error);
    }
    if (ok) {
        m_loadWarning.clear();
        m_stored = values;
    }
    return ok;
}
