// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A recording written to disk while it is made, so that a crash, a kill or a power cut leaves
// what was said: an 8000 Hz, 16-bit mono WAV whose lengths in the header are brought up to date
// with every block. The line's sound thread only hands samples over; a second of them at a time
// goes to the disk from a thread of the journal's own, so writing never holds up the call's
// sound. Finished, the file is synced to the disk by that thread too, after finish() has
// returned: whoever finishes it (the window's thread, when a message is saved) never waits for
// the disk.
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
    bool isOpen() const { return m_writer != nullptr; }
    const QString& path() const { return m_path; }
    // From the sound thread: cheap, never touches the disk itself.
    void append(const int16_t* samples, size_t count);
    // Writes what is left and brings the header up to date: when it returns, the file holds the
    // whole recording, and a crash of the program can no longer take any of it. The journal's
    // thread then syncs the file to the disk and closes it. The file stays.
    void finish();
    // Ends the journal and removes the file (the recording was kept whole elsewhere), with
    // nothing more written or synced.
    void discard();

    // A journal left by a crash made into a whole WAV: the header's lengths set to the samples
    // on disk, a torn last sample dropped. The number of samples, or -1 when the file is no
    // journal of this kind (then it is left as it was).
    static qint64 Recover(const QString& path, QString* error);

    // How a finished journal is brought to the disk (fdatasync by default), called on the
    // journal's thread; a test puts a slow disk in its place.
    using DiskSync = void (*)(int fd);
    static void setDiskSync(DiskSync sync);

private:
    // What the journal's thread works with. It stays with the thread until the file is synced
    // and closed, after the journal itself may be gone.
    struct Writer {
        int fd = -1;
        qint64 dataBytes = 0;
        std::mutex lock;
        std::condition_variable wake;    // blocks to write, or the end
        std::condition_variable written; // every block handed over is on the disk's way
        std::deque<std::vector<int16_t>> blocks;
        bool stop = false;
        bool drained = false;
        bool sync = true; // false when the file goes anyway
        bool failed = false;
    };
    static void run(const std::shared_ptr<Writer>& writer);
    static bool writeBlock(Writer& writer, const std::vector<int16_t>& block);
    static bool writeLengths(Writer& writer);
    // Hands what is left to the thread and lets it go; with `keep` it is written and synced
    // first.
    void end(bool keep);

    QString m_path;
    std::shared_ptr<Writer> m_writer;
    std::vector<int16_t> m_pending; // filled by the sound thread
    std::thread m_thread;
};
