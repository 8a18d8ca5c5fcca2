// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Plays the desktop's warning sound ("dialog-warning" of the sound theme) without waiting for
// it to end; where no sound can be played, the display's bell rings instead.
void PlayWarningSound();

// The desktop's sound of a message arriving ("message-new-instant"); the bell where none plays.
void PlayMessageSound();

// Plays a sound file (WAV, OGG) through the sound server without waiting; false, with the
// reason, when it cannot be played.
bool PlaySoundFile(const QString& path, QString* error = nullptr);
