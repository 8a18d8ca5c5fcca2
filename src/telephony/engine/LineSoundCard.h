// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telephony/engine/AudioRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct _MSFactory;

// The call audio of the line, in 8000 Hz 16-bit mono samples: what the caller is to hear and
// what the caller said. The media ticker's thread (the card) fills the caller's sound and
// empties the sound for the caller; the line's own code does the opposite. Each ring has one
// writer and one reader and needs no lock; the counts are atomic.
class LineAudio {
public:
    static constexpr int kRate = 8000;

    // The card, sending to the caller: fills `samples` with what waits for the caller, silence
    // where it runs short, after throwing away what `flushToCaller` said belongs to no call.
    void cardSends(int16_t* samples, std::size_t count);
    // The card, hearing the caller: puts the caller's sound in the ring.
    void cardHears(const int16_t* samples, std::size_t count);

    // The line, reading what the caller said.
    std::size_t readFromCaller(int16_t* samples, std::size_t count)
    {
        return m_fromCaller.read(samples, count);
    }
    // The line: how many samples of the caller's sound have come in all, to give
    // `discardFromCallerUpTo` later.
    std::uint64_t heardSoFar() const { return m_fromCaller.written(); }
    // The line: throws away the caller's sound that had come before `mark`, keeping the rest.
    void discardFromCallerUpTo(std::uint64_t mark) { m_fromCaller.discardUpTo(mark); }

    // The line, putting sound for the caller: returns how many samples were put.
    std::size_t writeToCaller(const int16_t* samples, std::size_t count)
    {
        return m_toCaller.write(samples, count);
    }
    // How many samples for the caller wait for the card.
    std::size_t queuedForCaller() const { return m_toCaller.available(); }
    // The line, when what waits for the caller belongs to no call: the card, which reads that
    // ring, throws away what had been put in it up to now at its next turn (a ring has one
    // reader only). Sound put after it, the start of a greeting the new call is to hear, is
    // kept, however late the card's turn comes.
    void flushToCaller() { m_flushToCallerUpTo = m_toCaller.written(); }

    // Samples either ring could not take.
    std::uint64_t dropped() const { return m_fromCaller.dropped() + m_toCaller.dropped(); }
    // Samples the card has sent the caller, silence included.
    std::uint64_t sent() const { return m_sent.load(); }

private:
    AudioRing m_toCaller{kRate * 2};
    AudioRing m_fromCaller{kRate * 2};
    // Samples the card sent that the line had not made ready: silence in their place.
    std::atomic<std::uint64_t> m_underrun{0};
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<std::uint64_t> m_heard{0};
    std::atomic<std::uint64_t> m_flushToCallerUpTo{0};
};

// Our sound card in the media factory of a SIP core: it plays the audio's sound for the caller to
// the call and hands the call's sound to the audio, nothing else. Registered once per factory; the
// returned id ("driver: name") is what the core is told to use for capture and playback. The
// card's filters share the audio, so that a stream the core winds down late never outlives it.
std::string RegisterLineSoundCard(_MSFactory* factory, std::shared_ptr<LineAudio> audio);
