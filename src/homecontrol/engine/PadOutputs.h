// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"
#include "homecontrol/engine/MqttLink.h"
#include "homecontrol/engine/OutputSettings.h"

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class PadSettings;
class QTimer;

namespace port {
class PortOutputs;
}

// What a message from the broker says of one output.
struct SwitchReading {
    enum class Kind {
        State,        // the device reports the output on (`value`) or off
        Availability, // the device says it is online (`value`) or going offline
        Unreadable,   // on one of the output's topics, but none of its payloads
    };
    Kind kind = Kind::Unreadable;
    bool value = false;
    bool operator==(const SwitchReading&) const = default;
};

// The readings of one message for a switch: none when the topic is none of the switch's, one for
// its state or availability topic (two where both are the same). A payload is read as UTF-8 with
// blanks at either end dropped, compared with the payloads set, exactly and then without regard
// to letter case; one longer than MqttLink::kLongestPayload bytes, or not UTF-8, is unreadable.
QList<SwitchReading> ReadSwitchMessage(const MqttSwitch& mqtt, QStringView topic,
                                       QByteArrayView payload);

// The eight outputs of the pad, each driven as the outputs' settings say: its bit of the
// register, written at once, or a switch on the broker, whose state is what the device reports.
// A command to a switch waits kConfirmMilliseconds for the device to report the state it asked
// for; the state shown meanwhile is the one last reported. An unavailable switch (the broker out
// of reach, the device offline or silent about it) refuses commands.
//
// Changes of the settings come in force a moment after the last one (typing a host does not
// reconnect at every key).
class PadOutputs : public QObject {
    Q_OBJECT
public:
    static constexpr int kConfirmMilliseconds = 3000;
    static constexpr int kSettleMilliseconds = 700;

    PadOutputs(const PadSettings& pad, OutputSettings& outputs, QObject* parent = nullptr);
    ~PadOutputs() override;

    // The connection to the broker begins (the window is up). Until then the switches are
    // unavailable.
    void start();
    bool started() const { return m_started; }
    MqttLink& link() { return m_link; }

    bool isMqtt(int n) const;
    PadOutputState state(int n) const;
    bool on(int n) const { return state(n) == PadOutputState::On; }
    // A command waits for the device's answer.
    bool pending(int n) const;
    // Why output n refuses commands; empty when it takes them.
    QString unavailableReason(int n) const;
    // What output n switches (its key's label), or "Выход n".
    QString label(int n) const;

    // Switches output n on or off; `done` hears how it ended (see ControlPadService::SwitchPad).
    void request(int n, bool on, PadSwitchDone done);

    // The broker's state for the status line; empty while no output is a switch.
    QString brokerStatus() const;

signals:
    void outputChanged(int n);
    void brokerChanged();
    // A change of state for the log: the broker reached or lost, a device gone offline or back,
    // a command not confirmed; `trouble` when it is bad news.
    void event(const QString& text, bool trouble);
    // What the status line says of a key: confirmed, not confirmed, refused.
    void told(const QString& text);

private:
    struct Pending {
        bool target = false;
        qint64 deadline = 0; // ms of the steady clock
        quint64 token = 0;
        PadSwitchDone done;
    };
    struct Switch {
        std::optional<bool> reported;
        std::optional<bool> online;
        std::vector<Pending> pending;
        QTimer* timer = nullptr;
        // A message none of the payloads is said once, until the output is set up anew.
        bool unreadableSaid = false;
    };

    void applySettings();
    void linkChanged();
    void received(const QString& topic, const QByteArray& payload);
    void published(quint64 token, bool ok, const QString& why);
    void expire(int n);
    void resolve(int n, const std::function<bool(const Pending&)>& which,
                 const PadSwitchResult& result);
    void armTimer(int n);
    bool available(int n) const;
    const MqttSwitch& mqtt(int n) const { return m_applied.outputs[n - 1].mqtt; }
    QString stateWord(bool on) const;
    void requestRegister(int n, bool on, const PadSwitchDone& done);

    const PadSettings& m_pad;
    OutputSettings& m_settings;
    OutputValues m_applied;
    bool m_started = false;
    MqttLink m_link;
    std::unique_ptr<port::PortOutputs> m_register;
    std::array<bool, OutputValues::kOutputs> m_registerOn{};
    std::array<Switch, OutputValues::kOutputs> m_switches;
    QTimer* m_settle = nullptr;
    // The broker as last logged: up, down or refused; the log has a line when it changes.
    int m_loggedBroker = -1;
    // The topics whose messages were dropped as too long, said once each.
    QSet<QString> m_ignoredTopics;
};
