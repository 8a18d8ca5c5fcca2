// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingsDialog.h"

#include <QHash>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QTimeEdit;
class QLineEdit;
class QSlider;
class SpeechOutput;
class SpeechSettings;
class VoiceInForce;

// The notification settings ("Event"): how reminders are announced, and which voice speaks at
// what speed and pitch, as the speech settings hold them for the run.
class TTune_Event : public SettingsDialog {
    Q_OBJECT
public:
    TTune_Event(SpeechSettings& settings, VoiceInForce& voice, SpeechOutput& speech,
                QWidget* parent = nullptr);

    QButtonGroup* soundSystem() const { return m_soundSystem; }
    QComboBox* talkEngine() const { return m_talkEngine; }
    QSlider* talkSpeed() const { return m_talkSpeed; }
    QSlider* talkPitch() const { return m_talkPitch; }
    // The seven boxes describing the voice, by their labels ("Диктор", "Диалект", ...).
    QLineEdit* voiceBox(const QString& label) const { return m_voiceBoxes.value(label); }
    QLineEdit* soundFileBox() const { return m_soundFileBox; }
    // Whether the contacts' birthdays are told on the morning of their day, and from when.
    QCheckBox* birthdaysBox() const { return m_birthdays; }
    QTimeEdit* birthdayTimeBox() const { return m_birthdayTime; }

    // Starts the speech engine (once) and shows its voices; done when the dialog comes up.
    void loadVoices();
    // Asks for the sound file of item 3 (the file chooser beside it), and chooses the item.
    void chooseSoundFile();

protected:
    void showValues() override;
    void showEvent(QShowEvent* event) override;

private:
    void describeVoice();

    SpeechSettings& m_settings;
    VoiceInForce& m_voice;
    SpeechOutput& m_speech;
    QLineEdit* m_soundFileBox = nullptr;
    QButtonGroup* m_soundSystem = nullptr;
    QComboBox* m_talkEngine = nullptr;
    QSlider* m_talkSpeed = nullptr;
    QSlider* m_talkPitch = nullptr;
    QHash<QString, QLineEdit*> m_voiceBoxes;
    QCheckBox* m_birthdays = nullptr;
    QTimeEdit* m_birthdayTime = nullptr;
};
