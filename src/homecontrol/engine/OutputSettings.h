// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"
#include "homecontrol/engine/MqttLink.h"

#include <array>

class SecretStore;

// What drives an output: its bit of the register (a parallel port, GPIO lines or a file, bit
// n - 1 for output n), or a switch on the home network that speaks MQTT (a Wi-Fi plug, a relay
// board with Tasmota or ESPHome, anything Home Assistant drives).
struct MqttSwitch {
    static constexpr int kLongestTopic = 512;  // bytes of UTF-8
    static constexpr int kLongestPayload = 64; // of a payload set here

    QString commandTopic; // where ON and OFF are sent
    QString stateTopic;   // where the device says what it did; empty: nobody says it
    QString payloadOn = QStringLiteral("ON");
    QString payloadOff = QStringLiteral("OFF");
    QString availabilityTopic; // where the device says it is online; empty: not said
    QString payloadOnline = QStringLiteral("online");
    QString payloadOffline = QStringLiteral("offline");
    int qos = 0; // of the commands: 0 or 1

    bool operator==(const MqttSwitch&) const = default;
};

struct OutputDriver {
    enum class Drive { Register, Mqtt };
    Drive drive = Drive::Register;
    MqttSwitch mqtt;

    bool operator==(const OutputDriver&) const = default;
    bool isMqtt() const { return drive == Drive::Mqtt; }
};

struct OutputValues {
    static constexpr int kOutputs = 8;
    MqttBroker broker;
    std::array<OutputDriver, kOutputs> outputs; // output n at n - 1

    bool operator==(const OutputValues&) const = default;
    bool anyMqtt() const;
};

// The presets: the topics a Tasmota device uses for its relay `relay` (0: a device with one
// relay, whose topics carry no number), and those of an ESPHome switch.
MqttSwitch TasmotaSwitch(const QString& device, int relay);
MqttSwitch EspHomeSwitch(const QString& prefix, const QString& name);

// Empty, or why the switch cannot work as set (a command topic missing, a topic with + or #, a
// topic or payload too long, on and off alike).
QString SwitchProblem(const MqttSwitch& mqtt);
// Empty, or why the broker cannot be used as set.
QString BrokerProblem(const MqttBroker& broker);

// The outputs' settings: the broker (section MQTT: HOST, PORT, SECURITY as NONE, TLS or CAFILE,
// CAFILE, USER, PASSWORD wrapped under the user's key like every stored password, PLAINPASSWORD
// (1: the user chose to send it without TLS), CLIENTID) and
// for each output n a section OUTPUTn: DRIVE (REGISTER or MQTT), COMMAND, STATE, ON, OFF,
// AVAILABILITY, ONLINE, OFFLINE, QOS.
class OutputSettings : public SettingsAreaOf<OutputValues> {
public:
    // Without secrets (a test of the topics alone) the password is neither read nor written.
    OutputSettings(const QString& iniFile, SecretStore* secrets, QObject* parent = nullptr);

    static QString section(int n) { return QStringLiteral("OUTPUT%1").arg(n); }
    // "mydvorlin-" and the computer's name.
    static QString defaultClientId();

    // The password could not be unwrapped (the key file changed): empty until typed again.
    const QString& loadWarning() const { return m_loadWarning; }

    bool save(QString* error) override;

private:
    QString m_iniFile;
    SecretStore* m_secrets;
    QString m_loadWarning;
    // What the file holds, as last read or written.
    OutputValues m_stored;
};
