// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/SoundCard.h"

#include <QDialog>

class QToolButton;
class QTreeWidget;

// The "Answer" dialog: the answering machine's greetings, its beep and a few other sounds,
// recorded from the sound card's input, played on its output and reset to silence. Made once
// at start and reused: a recording left running when it closes is saved by Stop when it is
// opened again.
class Tune_Answer : public QDialog {
    Q_OBJECT
public:
    Tune_Answer(const QString& waveFolder, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    // The file of the selected row; empty when none is selected.
    QString selectedPath() const;

    void record();
    void play();
    void stop();
    void reset();

private:
    void setPlayerButtons(bool idle);
    void showError(const QString& text);

    QString m_waveFolder;
    QTreeWidget* m_list = nullptr;
    QToolButton* m_record = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_reset = nullptr;
    WavePlayer m_player;
    WaveRecorder m_recorder;
    QString m_recording; // the file being recorded
};
