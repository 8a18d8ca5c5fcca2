// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a wave notification of the line says.
enum class WaveNotify {
    PlayDone,        // the last of a wave has been played
    PlayClosed,      // playing has ended, also when stopped early; follows PlayDone
    RecordDataReady, // recording has stopped; the audio can be saved
    RecordClosed,    // the recording is over; follows RecordDataReady
};

// How the line's account stands with its registrar.
enum class LineRegistration {
    None, // direct calls: nothing to register
    InProgress,
    Registered,
    Failed, // see the reason given with it
};
