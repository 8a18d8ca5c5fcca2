// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QtGlobal>

namespace dbf {

// An open file's bytes seen through a shared, read-only memory map, for the scans that look at a
// few bytes of every record: a read copies every byte of the file, a map shows the pages of the
// file's cache as they are, so only the bytes looked at are touched. The pages are those every
// program on this computer reads and writes the file through, so what another program writes is
// seen at once, as by a read; the map is made only on local file systems, whose cache is that.
//
// A map stays valid when the file is cut short by another program, but its bytes past the new end
// are gone: reading them raises SIGBUS. Bytes are therefore read only through gather(), which
// turns that into a failure, so that the caller reads the file the ordinary way instead.
class MappedFile {
public:
    // A run of bytes in each record: its first byte and its length.
    struct Span {
        int from = 0;
        int length = 0;
    };

    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Makes the first `length` bytes of the file open as `fd` readable through gather(): maps
    // it anew when the map is shorter (with room for records appended later). False when the
    // file cannot be mapped or lies on a file system where a map may lag behind what other
    // computers write (network and user-space file systems); it is not tried again until unmap().
    bool cover(int fd, qint64 length);
    void unmap();
    // Trades maps with `other`.
    void swap(MappedFile& other) noexcept;
    bool isMapped() const { return m_data != nullptr; }
    // How many bytes of the file the map covers (past the end of the file too).
    qint64 length() const { return m_length; }

    // For `count` records of `recordLength` bytes from byte `offset` of the file on, copies the
    // spans of each record one after the other into `out`: count times their total length. False,
    // with `out` partly written, when the bytes are outside the map or no longer in the file.
    bool gather(qint64 offset, int recordLength, int count, const QList<Span>& spans,
                char* out) const;

private:
    const char* m_data = nullptr;
    qint64 m_length = 0;
    bool m_refused = false;
};

} // namespace dbf
