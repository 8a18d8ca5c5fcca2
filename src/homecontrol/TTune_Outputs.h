// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "homecontrol/engine/OutputSettings.h"
#include "ui/SettingsDialog.h"

#include <functional>

class PadSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

// "Настройка выходов": what drives each of the pad's eight outputs, its bit of the register or a
// switch on the MQTT broker (command and state topics, payloads, availability, QoS, with presets
// for Tasmota and ESPHome), and the broker the switches are reached through (address, TLS, login,
// client name). What the boxes show is in force at once; the outputs take it a moment after the
// last edit.
class TTune_Outputs : public SettingsDialog {
    Q_OBJECT
public:
    TTune_Outputs(OutputSettings& settings, const PadSettings& pad, QWidget* parent = nullptr);

    // The output whose boxes are shown (1 to 8).
    int currentOutput() const;
    void showOutput(int n);

    // The preset chosen in the boxes fills the output's topics and payloads.
    void fillFromPreset();

    QComboBox* outputBox() const { return m_output; }
    QComboBox* driveBox() const { return m_drive; }
    QComboBox* presetBox() const { return m_preset; }
    QLineEdit* presetNameBox() const { return m_presetName; }
    QSpinBox* presetRelayBox() const { return m_presetRelay; }
    QLineEdit* presetSwitchBox() const { return m_presetSwitch; }
    QPushButton* fillButton() const { return m_fill; }
    QLabel* plainPasswordWarning() const { return m_warning; }
    QCheckBox* plainPasswordBox() const { return m_plainPassword; }

protected:
    bool boxesUsable(Leaving how) override;
    void showValues() override;

private:
    QLineEdit* line(const char* name, QWidget* parent);
    void editBroker(const std::function<void(MqttBroker&)>& edit);
    void editSwitch(const std::function<void(MqttSwitch&)>& edit);
    void chooseCaFile();
    void showPresetBoxes();

    OutputSettings& m_settings;
    const PadSettings& m_pad;

    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QComboBox* m_security = nullptr;
    QLineEdit* m_caFile = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_clientId = nullptr;
    QLabel* m_warning = nullptr;
    QCheckBox* m_plainPassword = nullptr;

    QComboBox* m_output = nullptr;
    QComboBox* m_drive = nullptr;
    QWidget* m_switchBoxes = nullptr;
    QComboBox* m_preset = nullptr;
    QLineEdit* m_presetName = nullptr;
    QSpinBox* m_presetRelay = nullptr;
    QLineEdit* m_presetSwitch = nullptr;
    QLabel* m_presetRelayLabel = nullptr;
    QLabel* m_presetSwitchLabel = nullptr;
    QPushButton* m_fill = nullptr;
    QLineEdit* m_command = nullptr;
    QLineEdit* m_state = nullptr;
    QLineEdit* m_on = nullptr;
    QLineEdit* m_off = nullptr;
    QLineEdit* m_availability = nullptr;
    QLineEdit* m_online = nullptr;
    QLineEdit* m_offline = nullptr;
    QComboBox* m_qos = nullptr;
};
