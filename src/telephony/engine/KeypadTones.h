// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <deque>

struct dtmf_rx_state_s;

// The keypad tones of a call, one per key press, from two sources: tones in the caller's audio
// (found by SpanDSP's DTMF receiver) and telephone events (RFC 4733) the call signals. A press
// the peer both signals and leaves in the audio is delivered once: a tone found in the audio
// waits briefly and is dropped when an event of the same key falls near it. A tone broken by a
// lost packet is one press.
class KeypadTones {
public:
    KeypadTones();
    ~KeypadTones();
    KeypadTones(const KeypadTones&) = delete;
    KeypadTones& operator=(const KeypadTones&) = delete;

    // The caller's audio, 8000 Hz; time is counted in these samples.
    void feed(const int16_t* samples, size_t count);
    // A telephone event of the call, at the audio time reached so far.
    void telephoneEvent(char key);
    // The keys due for delivery, in the order pressed.
    QString take();
    // Forgets everything (a new call).
    void reset();

private:
    struct Press {
        char key;
        uint64_t at;
    };
    static void onTone(void* self, int code, int level, int delay);
    static constexpr uint64_t kNever = UINT64_MAX;

    dtmf_rx_state_s* m_receiver = nullptr;
    uint64_t m_position = 0;
    char m_lastKey = 0;            // the key of the last tone found in the audio
    uint64_t m_lastEnd = kNever;   // where it stopped; kNever while it sounds
    std::deque<Press> m_pending;   // found in the audio, not yet delivered
    std::deque<Press> m_signalled; // recent telephone events
    QString m_due;
};
