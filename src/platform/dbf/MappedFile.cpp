// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/MappedFile.h"

#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

namespace dbf {

namespace {

// Where a thread is reading a map: a SIGBUS at an address in [begin, end) comes back to `jump`.
struct ReadGuard {
    sigjmp_buf jump;
    const char* begin = nullptr;
    const char* end = nullptr;
};

constinit thread_local std::atomic<ReadGuard*> t_guard{nullptr};
struct sigaction g_previous {};

void onBusError(int signal, siginfo_t* info, void* context)
{
    ReadGuard* guard = t_guard.load(std::memory_order_relaxed);
    const char* at = static_cast<const char*>(info->si_addr);
    if (guard && at >= guard->begin && at < guard->end)
        siglongjmp(guard->jump, 1);
    // Not a read of a map: what was in force before this handler.
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!(g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_handler != SIG_DFL &&
        g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: the faulting instruction runs again on return and the fault ends the
    // program as it would have without this handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

// Installs the handler once, keeping the one it replaces for faults elsewhere. SA_NODEFER leaves
// SIGBUS unblocked while it runs, so that the jump out of it leaves the signal mask as it was.
void catchBusErrors()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        sigaction(SIGBUS, nullptr, &g_previous);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
    });
}

// Local file systems: their map and their reads share one cache of the file. On network file
// systems a read asks the server whether the file changed and a map need not.
bool onLocalFileSystem(int fd)
{
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The copy itself, apart from gather() so that nothing gather() keeps is changed after its
// sigsetjmp: a SIGBUS in here leaves every value of gather() as it was.
[[gnu::noinline]] void copySpans(const char* record, int recordLength, int count,
                                 const MappedFile::Span* spans, qsizetype spanCount, char* out)
{
    for (int i = 0; i < count; ++i, record += recordLength) {
        for (qsizetype s = 0; s < spanCount; ++s) {
            std::memcpy(out, record + spans[s].from, size_t(spans[s].length));
            out += spans[s].length;
        }
    }
}

} // namespace

MappedFile::~MappedFile()
{
    unmap();
}

bool MappedFile::cover(int fd, qint64 length)
{
    if (m_data && length <= m_length)
        return true;
    if (m_refused || fd < 0 || length <= 0)
        return false;
    unmap();
    if (!onLocalFileSystem(fd)) {
        m_refused = true;
        return false;
    }
    // Room for the records appended later, so that each of them does not map the file anew;
    // bytes past the end of the file are never read.
    const qint64 page = std::max<qint64>(4096, sysconf(_SC_PAGESIZE));
    qint64 wanted = length + std::max<qint64>(length / 8, qint64(1) << 20);
    wanted = (wanted + page - 1) / page * page;
    void* data = ::mmap(nullptr, size_t(wanted), PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        m_refused = true;
        return false;
    }
    catchBusErrors();
    m_data = static_cast<const char*>(data);
    m_length = wanted;
    return true;
}

void MappedFile::unmap()
{
    if (m_data)
        ::munmap(const_cast<char*>(m_data), size_t(m_length));
    m_data = nullptr;
    m_length = 0;
    m_refused = false;
}

bool MappedFile::gather(qint64 offset, int recordLength, int count, const QList<Span>& spans,
                        char* out) const
{
    if (!m_data || offset < 0 || recordLength <= 0 || count < 0 ||
        offset > m_length - qint64(count) * recordLength)
        return false;
    for (const Span& span : spans) {
        if (span.from < 0 || span.length < 0 || span.from + span.length > recordLength)
            return false;
    }
    ReadGuard guard;
    guard.begin = m_data;
    guard.end = m_data + m_length;
    if (sigsetjmp(guard.jump, 0) != 0) {
        // The file was cut short under the map: its bytes from there on are gone.
        t_guard.store(nullptr, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return false;
    }
    t_guard.store(&guard, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copySpans(m_data + offset, recordLength, count, spans.constData(), spans.size(), out);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard.store(nullptr, std::memory_order_relaxed);
    return true;
}

void MappedFile::swap(MappedFile& other) noexcept
{
    using std::swap;
    swap(m_data, other.m_data);
    swap(m_length, other.m_length);
    swap(m_refused, other.m_refused);
}

} // namespace dbf
