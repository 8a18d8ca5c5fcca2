// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/PageFrame.h"

#include <QList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class PadSettings;

namespace port {
class PortOutputs;
}

// The "Пульт" page: twelve latching keys laid out as a telephone keypad; keys 1 to 8 switch the
// eight outputs, each key has a label saying what it switches.
class PadPage : public PageFrame {
    Q_OBJECT
public:
    explicit PadPage(QWidget* parent = nullptr);
    ~PadPage() override;

    // The labels and the output device from the pad's settings in the settings file. The keys
    // start up, whatever the outputs hold, and nothing is written to them.
    void attach(const QString& iniFile);
    // The settings the page edits; none before attach().
    const PadSettings* settings() const { return m_settings.get(); }

    // Key n (1 to 8) changes its latched state and its output follows. A switch that cannot be
    // written leaves the key as it was; false then, with the reason in *why when it is given,
    // else in a box (the telephone's switches give it: nobody may be at the computer).
    bool TogglePad(int n, QString* why = nullptr);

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
    QLabel* lineStateLabel() const { return m_lineState; }

    // Where the state of the telephone menu and its line is read, while the page is in front.
    void setLineStateSource(std::function<QString()> source) { m_lineSource = std::move(source); }
    void refreshStatus() override;

private:
    bool switchOutput(int n, bool down, QString* why = nullptr);
    // The boxes show the labels in force.
    void showLabels();

    std::unique_ptr<PadSettings> m_settings;
    QList<QToolButton*> m_keys;
    QList<QLineEdit*> m_labels;
    QAction* m_phoneMenu = nullptr;
    QAction* m_phoneCancel = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_greeting = nullptr;
    std::unique_ptr<port::PortOutputs> m_outputs;
    QLabel* m_lineState = nullptr;
    std::function<QString()> m_lineSource;
};
