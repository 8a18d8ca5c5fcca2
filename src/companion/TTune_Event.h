// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QHash>

class SpeechOutput;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSlider;

// The notification settings ("Event"): how reminders are announced, and which voice speaks at
// what speed and pitch. Made once at start; making it chooses the voice for the run.
class TTune_Event : public QDialog {
    Q_OBJECT
public:
    TTune_Event(const QString& iniFile, SpeechOutput& speech, QWidget* parent = nullptr);

    QButtonGroup* soundSystem() const { return m_soundSystem; }
    QComboBox* talkEngine() const { return m_talkEngine; }
    QSlider* talkSpeed() const { return m_talkSpeed; }
    QSlider* talkPitch() const { return m_talkPitch; }
    // The seven boxes describing the voice, by their labels ("Диктор", "Диалект", ...).
    QLineEdit* voiceBox(const QString& label) const { return m_voiceBoxes.value(label); }

    // Starts the speech engine and chooses the saved voice, once; everything below that needs
    // the voice does it first.
    void loadVoices();
    // Whether anything can speak: the voice list has a voice.
    bool speechAvailable();
    // The item of "Звуковая система" in force: 0 the warning sound, 1 the desktop's message
    // sound, 2 the voice, 3 the sound file chosen beside item 3.
    int soundSystemInForce() const { return m_soundSystemInForce; }
    // The sound file of item 3 in force; empty when none is chosen.
    QString soundFileInForce() const { return m_soundFile; }
    QLineEdit* soundFileBox() const { return m_soundFileBox; }
    // Asks for the sound file of item 3 (the file chooser beside it), and chooses the item.
    void chooseSoundFile();

    void saveSettings();
    void cancelChanges();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void changeVoice(int position);
    void applySpeed(int position);
    void applyPitch(int position);

    QString m_iniFile;
    SpeechOutput& m_speech;
    int m_soundSystemInForce = 0;
    QString m_soundFile;
    QLineEdit* m_soundFileBox = nullptr;
    QString m_shownSoundFile;
    QButtonGroup* m_soundSystem = nullptr;
    QComboBox* m_talkEngine = nullptr;
    QSlider* m_talkSpeed = nullptr;
    QSlider* m_talkPitch = nullptr;
    QHash<QString, QLineEdit*> m_voiceBoxes;
    // What the dialog showed when it came up, for cancel.
    int m_shownSpeed = 0;
    int m_shownPitch = 0;
    int m_shownVoice = -1;
    int m_shownSystem = 0;
    bool m_voicesLoaded = false;
};
