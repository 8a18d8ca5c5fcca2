// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what a broker sends the pad's switches: any bytes as a message's topic
// and payload, read for switches set up as Tasmota's, ESPHome's and a hand-made one (a state
// topic that is its availability topic too); and any bytes as the sections MQTT and OUTPUTn of
// the settings file, read into the outputs' settings and checked as the dialog checks them. A
// reading must name at most the two kinds of the switch's topics, a payload longer than the cap
// or not UTF-8 must read as unreadable, and the same message must read alike twice (abort() when
// not).
// Input: one byte giving the topic's length, the topic, then the payload; the whole input is
// also the settings file.
#include "homecontrol/engine/MqttLink.h"
#include "homecontrol/engine/OutputSettings.h"
#include "homecontrol/engine/PadOutputs.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QList<MqttSwitch>& Switches()
{
    static const QList<MqttSwitch> switches = [] {
        MqttSwitch same;
        same.commandTopic = QStringLiteral("x/set");
        same.stateTopic = QStringLiteral("x");
        same.availabilityTopic = QStringLiteral("x");
        same.payloadOnline = QStringLiteral("ON");
        same.payloadOffline = QStringLiteral("gone");
        return QList<MqttSwitch>{TasmotaSwitch(QStringLiteral("plug"), 1),
                                 EspHomeSwitch(QStringLiteral("porch"), QStringLiteral("lamp")),
                                 same};
    }();
    return switches;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    FuzzCoreApplication();
    if (size < 1)
        return 0;
    const qsizetype topicLength = std::min<qsizetype>(data[0], qsizetype(size) - 1);
    const QByteArray topicBytes(reinterpret_cast<const char*>(data) + 1, topicLength);
    const QByteArrayView payload(reinterpret_cast<const char*>(data) + 1 + topicLength,
                                 qsizetype(size) - 1 - topicLength);
    const QString topic = QString::fromUtf8(topicBytes);
    QStringDecoder decoder(QStringDecoder::Utf8);
    decoder.decode(payload);
    const bool readable = payload.size() <= MqttLink::kLongestPayload && !decoder.hasError();
    for (const MqttSwitch& mqtt : Switches()) {
        const QList<SwitchReading> readings = ReadSwitchMessage(mqtt, topic, payload);
        if (readings.size() > 2 || readings != ReadSwitchMessage(mqtt, topic, payload))
            std::abort();
        for (const SwitchReading& reading : readings)
            if (!readable && reading.kind != SwitchReading::Kind::Unreadable)
                std::abort();
    }

    static QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("dvorlin.ini"));
    {
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    OutputSettings settings(ini, nullptr);
    const OutputValues& values = settings.values();
    BrokerProblem(values.broker);
    for (const OutputDriver& output : values.outputs) {
        if (output.mqtt.qos < 0 || output.mqtt.qos > 1)
            std::abort();
        SwitchProblem(output.mqtt);
    }
    return 0;
}
