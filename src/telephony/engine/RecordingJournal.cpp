// SPDX-License-Identifier: GPL-3.0-or-later
#include "telephony/engine/RecordingJournal.h"
#include "platform/text/SystemErrors.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRate = 8000;

void PutU32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutU16(unsigned char* at, uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

// The 44 bytes of a PCM WAV header for `dataBytes` of 8000 Hz 16-bit mono sound.
void Header(unsigned char* header, uint32_t dataBytes)
{
    std::memcpy(header, "RIFF", 4);
    PutU32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    PutU16(header + 20, 1); // PCM
    PutU16(header + 22, 1); // mono
    PutU32(header + 24, kRate);
    PutU32(header + 28, kRate * 2);
    PutU16(header + 32, 2);
    PutU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutU32(header + 40, dataBytes);
}

bool WriteAll(int fd, const void* data, size_t size, off_t at)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
        at += written;
    }
    return true;
}

void DataSync(int fd)
{
    ::fdatasync(fd);
}

std::atomic<RecordingJournal::DiskSync> g_diskSync{&DataSync};

} // namespace

void RecordingJournal::setDiskSync(DiskSync sync)
{
    g_diskSync = sync ? sync : &DataSync;
}

RecordingJournal::~RecordingJournal()
{
    finish();
}

bool RecordingJournal::open(const QString& path, QString* error)
{
    finish();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("Запись не сохраняется по ходу в «%1»: %2")
                     .arg(path, SystemErrorText(errno));
        return false;
    }
    unsigned char header[kHeaderBytes];
    Header(header, 0);
    if (!WriteAll(fd, header, sizeof header, 0)) {
        *error = QStringLiteral("Запись не сохраняется по ходу в «%1».").arg(path);
        ::close(fd);
        QFile::remove(path);
        return false;
    }
    m_path = path;
    m_writer = std::make_shared<Writer>();
    m_writer->fd = fd;
    m_pending.clear();
    m_pending.reserve(kBlockSamples);
    m_thread = std::thread([writer = m_writer] { run(writer); });
    return true;
}

void RecordingJournal::append(const int16_t* samples, size_t count)
{
    if (!m_writer || count == 0)
        return;
    // Blocks of a second at most: what the disk has is never more than a second behind.
    while (count > 0) {
        const size_t taken = std::min(count, kBlockSamples - m_pending.size());
        m_pending.insert(m_pending.end(), samples, samples + taken);
        samples += taken;
        count -= taken;
        if (m_pending.size() < kBlockSamples)
            return;
        std::vector<int16_t> block;
        block.reserve(kBlockSamples);
        block.swap(m_pending);
        {
            std::lock_guard guard(m_writer->lock);
            m_writer->blocks.push_back(std::move(block));
        }
        m_writer->wake.notify_one();
    }
}

void RecordingJournal::run(const std::shared_ptr<Writer>& writer)
{
    std::unique_lock guard(writer->lock);
    for (;;) {
        writer->wake.wait(guard, [&writer] { return writer->stop || !writer->blocks.empty(); });
        while (!writer->blocks.empty()) {
            std::vector<int16_t> block = std::move(writer->blocks.front());
            writer->blocks.pop_front();
            guard.unlock();
            if (!writer->failed)
                writer->failed = !writeBlock(*writer, block);
            guard.lock();
        }
        if (writer->stop)
            break;
    }
    // Every sample is in the file: whoever finished the journal goes on, and the disk is waited
    // for here.
    writer->drained = true;
    const bool sync = writer->sync;
    guard.unlock();
    writer->written.notify_all();
    if (sync)
        g_diskSync.load()(writer->fd);
    ::close(writer->fd);
}

bool RecordingJournal::writeBlock(Writer& writer, const std::vector<int16_t>& block)
{
    // Samples are little-endian on the disk, as on this machine.
    const size_t bytes = block.size() * sizeof(int16_t);
    if (!WriteAll(writer.fd, block.data(), bytes, off_t(kHeaderBytes + writer.dataBytes)))
        return false;
    writer.dataBytes += qint64(bytes);
    return writeLengths(writer);
}

bool RecordingJournal::writeLengths(Writer& writer)
{
    unsigned char lengths[4];
    PutU32(lengths, uint32_t(36 + writer.dataBytes));
    if (!WriteAll(writer.fd, lengths, 4, 4))
        return false;
    PutU32(lengths, uint32_t(writer.dataBytes));
    return WriteAll(writer.fd, lengths, 4, 40);
}

void RecordingJournal::end(bool keep)
{
    if (!m_writer)
        return;
    const std::shared_ptr<Writer> writer = std::move(m_writer);
    {
        std::lock_guard guard(writer->lock);
        if (keep && !m_pending.empty())
            writer->blocks.push_back(std::exchange(m_pending, {}));
        if (!keep) {
            writer->blocks.clear();
            writer->sync = false;
        }
        writer->stop = true;
    }
    m_pending.clear();
    writer->wake.notify_one();
    if (keep) {
        // Only the writes of the last block or two are waited for, never the disk.
        std::unique_lock guard(writer->lock);
        writer->written.wait(guard, [&writer] { return writer->drained; });
    }
    m_thread.detach();
}

void RecordingJournal::finish()
{
    end(true);
}

void RecordingJournal::discard()
{
    end(false);
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

qint64 RecordingJournal::Recover(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("«%1» не открывается: %2").arg(path, file.errorString());
        return -1;
    }
    const QByteArray head = file.read(kHeaderBytes);
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.constData());
    unsigned char expected[kHeaderBytes];
    Header(expected, 0);
    // Everything but the two lengths is as the journal writes it.
    if (head.size() != kHeaderBytes || std::memcmp(bytes, expected, 4) != 0 ||
        std::memcmp(bytes + 8, expected + 8, 32) != 0) {
        *error = QStringLiteral("«%1» — не запись автоответчика.").arg(path);
        return -1;
    }
    const qint64 samples = (file.size() - kHeaderBytes) / 2;
    const qint64 dataBytes = samples * 2;
    if (!file.resize(kHeaderBytes + dataBytes)) {
        *error = QStringLiteral("«%1» не укорачивается: %2").arg(path, file.errorString());
        return -1;
    }
    unsigned char header[kHeaderBytes];
    Header(header, uint32_t(dataBytes));
    if (!file.seek(0) ||
        file.write(reinterpret_cast<const char*>(header), kHeaderBytes) != kHeaderBytes ||
        !file.flush()) {
        *error = QStringLiteral("«%1» не записывается: %2").arg(path, file.errorString());
        return -1;
    }
    ::fdatasync(file.handle());
    return samples;
}
