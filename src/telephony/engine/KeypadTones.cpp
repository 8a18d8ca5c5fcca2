// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/KeypadTones.h"

#include <spandsp.h>

#include <cstdlib>

namespace {

constexpr uint64_t kRate = 8000;
// How long a tone found in the audio waits for a telephone event of the same press, and how
// far apart the two may be: the events and the audio come through the same jitter buffer, so
// they meet within a few packets.
constexpr uint64_t kHold = kRate * 3 / 10;
constexpr uint64_t kSamePress = kRate * 4 / 10;
// A tone that comes back this soon after it stopped is the same press: a 20 ms packet of it was
// lost on the way. The receiver sees a tone start and stop up to 13 ms late, so a hole of 20 ms
// looks like one of up to 33 ms; two presses of a key more than 48 ms apart always stay two.
constexpr uint64_t kLostPacket = kRate * 35 / 1000;
// Twist accepted between the two tones of a key, either way, in dB.
constexpr int kTwist = 8;

bool near(uint64_t a, uint64_t b)
{
    return (a > b ? a - b : b - a) <= kSamePress;
}

} // namespace

KeypadTones::KeypadTones()
{
    m_receiver = dtmf_rx_init(nullptr, nullptr, nullptr);
    dtmf_rx_set_realtime_callback(m_receiver, &KeypadTones::onTone, this);
    dtmf_rx_parms(m_receiver, 0, kTwist, kTwist, -99);
}

KeypadTones::~KeypadTones()
{
    dtmf_rx_free(m_receiver);
}

void KeypadTones::onTone(void* self, int code, int, int)
{
    auto* tones = static_cast<KeypadTones*>(self);
    if (code == 0) {
        tones->m_lastEnd = tones->m_position;
        return;
    }
    const char key = static_cast<char>(code);
    const bool resumed = key == tones->m_lastKey && tones->m_lastEnd != kNever &&
                         tones->m_position - tones->m_lastEnd < kLostPacket;
    tones->m_lastKey = key;
    tones->m_lastEnd = kNever;
    if (resumed)
        return;
    for (auto it = tones->m_signalled.begin(); it != tones->m_signalled.end(); ++it) {
        if (it->key == key && near(it->at, tones->m_position)) {
            tones->m_signalled.erase(it);
            return; // the event already delivered this press
        }
    }
    tones->m_pending.push_back({key, tones->m_position});
}

void KeypadTones::feed(const int16_t* samples, size_t count)
{
    // The receiver's callback reads m_position, so blocks are fed small enough for the time
    // of a tone's start to be right within a few milliseconds.
    constexpr size_t kBlock = 80;
    for (size_t done = 0; done < count; done += kBlock) {
        const size_t n = std::min(kBlock, count - done);
        dtmf_rx(m_receiver, samples + done, static_cast<int>(n));
        m_position += n;
    }
    while (!m_pending.empty() && m_position - m_pending.front().at >= kHold) {
        m_due += QLatin1Char(m_pending.front().key);
        m_pending.pop_front();
    }
    while (!m_signalled.empty() && m_position - m_signalled.front().at > kSamePress)
        m_signalled.pop_front();
}

void KeypadTones::telephoneEvent(char key)
{
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->key == key && near(it->at, m_position)) {
            m_pending.erase(it);
            break;
        }
    }
    // Tones found earlier in the audio were pressed before this one.
    while (!m_pending.empty() && m_pending.front().at < m_position) {
        m_due += QLatin1Char(m_pending.front().key);
        m_pending.pop_front();
    }
    m_due += QLatin1Char(key);
    m_signalled.push_back({key, m_position});
}

QString KeypadTones::take()
{
    QString due;
    due.swap(m_due);
    return due;
}

void KeypadTones::reset()
{
    dtmf_rx_init(m_receiver, nullptr, nullptr);
    dtmf_rx_set_realtime_callback(m_receiver, &KeypadTones::onTone, this);
    dtmf_rx_parms(m_receiver, 0, kTwist, kTwist, -99);
    m_position = 0;
    m_lastKey = 0;
    m_lastEnd = kNever;
    m_pending.clear();
    m_signalled.clear();
    m_due.clear();
}
