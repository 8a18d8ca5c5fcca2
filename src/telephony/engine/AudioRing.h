// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Samples handed between one writing thread and one reading thread without a lock: the media
// ticker on one side, the user-interface thread on the other. The writer never waits; what
// does not fit is counted as dropped.
class AudioRing {
public:
    explicit AudioRing(std::size_t capacity)
        : m_buffer(capacity + 1)
    {}

    // Writer side: puts as many samples as fit, counts the rest as dropped, returns the number put.
    std::size_t write(const int16_t* samples, std::size_t count)
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t tail = m_tail.load(std::memory_order_acquire);
        const std::size_t room = (tail + m_buffer.size() - head - 1) % m_buffer.size();
        const std::size_t put = count < room ? count : room;
        for (std::size_t i = 0; i < put; ++i)
            m_buffer[(head + i) % m_buffer.size()] = samples[i];
        m_written.fetch_add(put, std::memory_order_relaxed);
        m_head.store((head + put) % m_buffer.size(), std::memory_order_release);
        if (put < count)
            m_dropped.fetch_add(count - put, std::memory_order_relaxed);
        return put;
    }

    // Reader side: takes up to `count` samples, returns how many were taken.
    std::size_t read(int16_t* samples, std::size_t count)
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t head = m_head.load(std::memory_order_acquire);
        const std::size_t held = (head + m_buffer.size() - tail) % m_buffer.size();
        const std::size_t taken = count < held ? count : held;
        for (std::size_t i = 0; i < taken; ++i)
            samples[i] = m_buffer[(tail + i) % m_buffer.size()];
        m_read.fetch_add(taken, std::memory_order_relaxed);
        m_tail.store((tail + taken) % m_buffer.size(), std::memory_order_release);
        return taken;
    }

    // Either side: how many samples have been put so far.
    std::uint64_t written() const { return m_written.load(std::memory_order_acquire); }

    // Reader side: throws away what was put before the writer had put `mark` samples in all,
    // and keeps whatever came after it.
    void discardUpTo(std::uint64_t mark)
    {
        const std::uint64_t read = m_read.load(std::memory_order_relaxed);
        if (mark <= read)
            return;
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t head = m_head.load(std::memory_order_acquire);
        const std::size_t held = (head + m_buffer.size() - tail) % m_buffer.size();
        const std::size_t skipped = std::size_t(std::min<std::uint64_t>(mark - read, held));
        m_read.fetch_add(skipped, std::memory_order_relaxed);
        m_tail.store((tail + skipped) % m_buffer.size(), std::memory_order_release);
    }

    // Either side: how many samples wait to be read.
    std::size_t available() const
    {
        const std::size_t head = m_head.load(std::memory_order_acquire);
        const std::size_t tail = m_tail.load(std::memory_order_acquire);
        return (head + m_buffer.size() - tail) % m_buffer.size();
    }

    std::size_t capacity() const { return m_buffer.size() - 1; }
    std::uint64_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    std::vector<int16_t> m_buffer;
    std::atomic<std::size_t> m_head{0}; // next place to write
    std::atomic<std::size_t> m_tail{0}; // next place to read
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_written{0}; // samples put, in all
    std::atomic<std::uint64_t> m_read{0};    // samples taken or thrown away, in all
};
