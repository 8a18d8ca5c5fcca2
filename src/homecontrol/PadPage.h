// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Services.h"
#include "ui/PageFrame.h"

#include <QIcon>
#include <QList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class OutputSettings;
class PadOutputs;
class PadSettings;
class SecretStore;
class TTune_Outputs;

// The "Пульт" page: twelve latching keys laid out as a telephone keypad; keys 1 to 8 switch the
// eight outputs, each key has a label saying what it switches. An output that is a relay on the
// home network (MQTT) shows what its device reports: a click sends the command and the key
// lights once the device says it is on; an unavailable device's key says so and refuses.
class PadPage : public PageFrame {
    Q_OBJECT
public:
    explicit PadPage(QWidget* parent = nullptr);
    ~PadPage() override;

    // The labels, the output device and what drives each output, from the settings file. The
    // keys of the register start up, whatever the outputs hold, and nothing is written to them;
    // those of MQTT switches show what their devices report once the broker is reached
    // (startOutputs()). Without secrets the broker's password is neither read nor saved.
    void attach(const QString& iniFile, SecretStore* secrets = nullptr);
    // The connection to the broker begins: the window is up.
    void startOutputs();
    // The settings the page edits; none before attach().
    const PadSettings* settings() const { return m_settings.get(); }
    OutputSettings* outputSettings() const { return m_outputSettings.get(); }
    PadOutputs* outputs() const { return m_outputs.get(); }

    // Key n (1 to 8) changes its state and its output follows. A switch of the register that
    // cannot be written leaves the key as it was; false then, with the reason in *why when it is
    // given, else in a box (the telephone's switches give it: nobody may be at the computer). A
    // switch on the network sends its command (true) and its key follows the device's report;
    // an unavailable one refuses (false, the reason in *why and on the status line).
    bool TogglePad(int n, QString* why = nullptr);
    // The same for the telephone, with the outcome as the device reports it.
    void SwitchPad(int n, PadSwitchDone done);
    PadOutputState outputState(int n) const;

    // Inverts the latched look of the key of that object name; no output is switched.
    void InvertKeyLook(const QString& key);

    // Writes the twelve labels to the settings file (the labels edited are in force at once).
    void saveLabels();

    // The keys in keypad order: 1 ... 9, *, 0, #; and their labels in the same order.
    const QList<QToolButton*>& keys() const { return m_keys; }
    const QList<QLineEdit*>& labels() const { return m_labels; }
    QAction* phoneMenuAction() const { return m_phoneMenu; }
    QAction* phoneCancelAction() const { return m_phoneCancel; }
    QToolButton* saveButton() const { return m_save; }
    QToolButton* greetingButton() const { return m_greeting; }
    QToolButton* outputsButton() const { return m_tuneOutputs; }
    QLabel* lineStateLabel() const { return m_lineState; }
    // Beside the line's state, how the camera's guard stands (hidden without a guard).
    QLabel* guardStateLabel() const { return m_guardState; }
    // The broker's state (hidden while no output is a switch), and what a key last said.
    QLabel* brokerStateLabel() const { return m_brokerState; }
    QLabel* statusLabel() const { return m_status; }
    // "Настройка выходов", made at its first use.
    TTune_Outputs* outputsDialog();
    // What the key of output n looks like: "off", "on", "pending", "unavailable".
    static QString LookOf(const QToolButton* key);

    // Where a change of the outputs' state goes (the log): one call a change.
    void setEventSink(std::function<void(const QString&, bool trouble)> sink)
    {
        m_eventSink = std::move(sink);
    }

    // Where the state of the telephone menu and its line is read, while the page is in front.
    void setLineStateSource(std::function<QString()> source) { m_lineSource = std::move(source); }
    void setGuardStateSource(std::function<QString()> source) { m_guardSource = std::move(source); }
    void refreshStatus() override;

private:
    void clicked(int n);
    // The key of output n shows what the output reports.
    void showOutput(int n);
    void showBroker();
    void showStatus(const QString& text);
    void tuneOutputs();
    // The boxes show the labels in force.
    void showLabels();

    std::unique_ptr<PadSettings> m_settings;
    std::unique_ptr<OutputSettings> m_outputSettings;
    std::unique_ptr<PadOutputs> m_outputs;
    TTune_Outputs* m_outputsDialog = nullptr;
    QList<QToolButton*> m_keys;
    QList<QLineEdit*> m_labels;
    QAction* m_phoneMenu = nullptr;
    QAction* m_phoneCancel = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_greeting = nullptr;
    QToolButton* m_tuneOutputs = nullptr;
    QLabel* m_lineState = nullptr;
    QLabel* m_guardState = nullptr;
    QLabel* m_brokerState = nullptr;
    QLabel* m_status = nullptr;
    std::function<QString()> m_lineSource;
    std::function<QString()> m_guardSource;
    std::function<void(const QString&, bool)> m_eventSink;
    // Of each key: its usual look, the look while its device is asked, and unavailable.
    QList<QIcon> m_icons, m_pendingIcons, m_unavailableIcons;
};
