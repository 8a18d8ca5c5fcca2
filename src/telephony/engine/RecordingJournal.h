// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A recording written to disk while it is made, so that a crash, a kill or a power cut leaves
// what was said: an 8000 Hz, 16-bit mono WAV whose lengths in the header are brought up to date
// with every block. The line's sound thread only hands samples over; a second of them at a time
// goes to the disk from a thread of the journal's own, so writing never holds up the call's
// sound. Finished, the file is synced to the disk.
class RecordingJournal {
public:
    RecordingJournal() = default;
    ~RecordingJournal();
    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    // The samples handed over before they go to the disk: a second of the line's sound.
    static constexpr size_t kBlockSamples = 8000;
    static constexpr qint64 kHeaderBytes = 44;

    // Starts a journal in a new file; false with the reason (then nothing is journaled).
    bool open(const QString& path, QString* error);
    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    // From the sound thread: cheap, never touches the disk itself.
    void append(const int16_t* samples, size_t count);
    // Writes what is left, brings the header up to date, syncs and closes. The file stays.
    void finish();
    // Finishes and removes the file (the recording was kept whole elsewhere).
    void discard();

    // A journal left by a crash made into a whole WAV: the header's lengths set to the samples
    // on disk, a torn last sample dropped. The number of samples, or -1 when the file is no
    // journal of this kind (then it is left as it was).
    static qint64 Recover(const QString& path, QString* error);

private:
    void run();
    bool writeBlock(const std::vector<int16_t>& block);
    bool writeLengths();

    QString m_path;
    int m_fd = -1;
    qint64 m_dataBytes = 0;
    std::vector<int16_t> m_pending; // filled by the sound thread
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::vector<int16_t>> m_blocks;
    bool m_stop = false;
    bool m_failed = false;
    std::thread m_writer;
};
