// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Sound files as the line plays and records them: 8000 Hz, 16-bit, mono.

// The longest sound the line plays from one file: longer than any message it records.
constexpr int kLongestLineWaveSeconds = 20 * 60;

// Samples at another rate brought to the line's 8000 Hz.
std::vector<int16_t> ToLineRate(const std::vector<int16_t>& samples, int rate);

// Reads any sound file libsndfile knows, mixed down to one channel and brought to 8000 Hz.
// False with a message in *error when the file is missing, no sound file, at a rate no sound is
// kept at, or longer than kLongestLineWaveSeconds (whatever its header says, no more is read).
bool ReadLineWave(const QString& path, std::vector<int16_t>* samples, QString* error);

// How long a sound file plays, in seconds; -1 when it is missing or no sound file.
double WaveSeconds(const QString& path);

// Writes 8000 Hz 16-bit mono PCM WAV through a temporary file and a rename. An existing file
// is kept unless `overwrite` is set.
bool WriteLineWave(const QString& path, const std::vector<int16_t>& samples, bool overwrite,
                   QString* error);
