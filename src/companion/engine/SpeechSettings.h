// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsArea.h"

#include <QStringList>
#include <QTime>

class SpeechOutput;

// How reminders are announced and which voice speaks at what speed and pitch: sections SOUND
// (SYSTEM, FILE, BIRTHDAYS, BIRTHDAYTIME) and SS1 (ENGINE, SPEED, PITCH).
struct SpeechValues {
    // 0 the warning sound, 1 the desktop's message sound, 2 the voice, 3 the sound file.
    int soundSystem = 0;
    QString soundFile; // of item 3; empty when none is chosen
    int voice = -1;    // the place in the voice list; -1: none chosen yet
    int speed = 150 / 2;
    int pitch = 200 / 2;
    // Whether the contacts' birthdays are told on the morning of their day, and from when.
    bool birthdays = false;
    QTime birthdayTime = QTime(9, 0);

    bool operator==(const SpeechValues&) const = default;
};

class SpeechSettings : public SettingsAreaOf<SpeechValues> {
public:
    explicit SpeechSettings(const QString& iniFile, QObject* parent = nullptr);

    bool save(QString* error) override;

private:
    QString m_iniFile;
};

// The voice the speech settings choose, kept to them: the speech engine is started and its
// voices listed at the first need of them (starting it takes a noticeable moment, so not while
// the main window comes up); then the saved voice is chosen (when none is saved or it is gone,
// the Russian one, else the first), and from then on the voice, speed and pitch in force.
class VoiceInForce : public QObject {
    Q_OBJECT
public:
    VoiceInForce(SpeechSettings& settings, SpeechOutput& output, QObject* parent = nullptr);

    void load();
    // Whether anything can speak: there is a voice.
    bool available();
    // Empty until load(), and when no voice is installed.
    const QStringList& voices() const { return m_voices; }

signals:
    // Another voice speaks now (its description is the output's current voice).
    void voiceChosen();

private:
    void follow();

    SpeechSettings& m_settings;
    SpeechOutput& m_output;
    QStringList m_voices;
    bool m_loaded = false;
    int m_chosen = -1;
};
