// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telephony/engine/AudioRing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct _MSFactory;

// The call audio of the line, in 8000 Hz 16-bit mono samples: what the caller is to hear and
// what the caller said. The media ticker's thread fills `fromCaller` and empties `toCaller`;
// the line's own code on the user-interface thread does the opposite.
struct LineAudio {
    static constexpr int kRate = 8000;

    AudioRing toCaller{kRate * 2};
    AudioRing fromCaller{kRate * 2};
    // Samples the card sent that the line had not made ready: silence in their place.
    std::atomic<std::uint64_t> underrun{0};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> heard{0};
    // Set by the line when what waits in `toCaller` belongs to no call: the card, which reads
    // that ring, throws away what had been put in it up to this count at its next turn (a ring
    // has one reader only). Sound put after it, the start of a greeting the new call is to
    // hear, is kept, however late the card's turn comes.
    std::atomic<std::uint64_t> flushToCallerUpTo{0};
};

// Our sound card in the media factory of a SIP core: it plays `audio.toCaller` to the call and
// hands the call's sound to `audio.fromCaller`, nothing else. Registered once per factory; the
// returned id ("driver: name") is what the core is told to use for capture and playback. The
// card's filters share the audio, so that a stream the core winds down late never outlives it.
std::string RegisterLineSoundCard(_MSFactory* factory, std::shared_ptr<LineAudio> audio);
