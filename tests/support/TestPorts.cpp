// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestPorts.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

// The ports the tests hand out lie where nothing else takes ports by itself: above the range
// the kernel gives to sockets bound to port 0 and to outgoing connections (on Linux 32768 to
// 60999 unless set otherwise), and away from the RTP ranges of the line (10000 to 20000) and
// of the IP phone (20001 to 30000), and from the blocks of sound ports below (30016 to 32767). A
// port the kernel handed out as free could otherwise be handed to another test running beside this
// one before its user binds it.
std::pair<int, int> TestPortRange()
{
    int ephemeralEnd = 60999;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
        if (bounds.size() == 2)
            ephemeralEnd = bounds.at(1).toInt();
    }
    if (65535 - ephemeralEnd >= 1000)
        return {ephemeralEnd + 1, 65535};
    return {1100, 9999};
}

bool FreeForUdpAndTcp(int port)
{
    QUdpSocket udp;
    if (!udp.bind(QHostAddress::LocalHost, quint16(port)))
        return false;
    QTcpServer tcp;
    return tcp.listen(QHostAddress::LocalHost, quint16(port));
}

// The test programs that run at once (one run's, or two runs side by side) hold their ports by
// a lock on a file named after the port: the kernel lets go of it when the program ends, however
// it ends.
int LockPortFile(int port)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/mydvorlin-test-ports");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/%1").arg(port));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The blocks of sound ports lie between the IP phone's range and the kernel's: 30016 to 32767.
// Each holds two halves: the program's own line's and a peer's.
constexpr int kMediaBlock = 32;
constexpr int kFirstMediaBlock = 30016;

std::pair<int, int> MediaBlock()
{
    const int lastStart = 32768 - kMediaBlock;
    const int blocks = (lastStart - kFirstMediaBlock) / kMediaBlock + 1;
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int first =
            kFirstMediaBlock + QRandomGenerator::global()->bounded(blocks) * kMediaBlock;
        const int fd = LockPortFile(first);
        if (fd < 0)
            continue;
        bool free = true;
        for (int port = first; port < first + kMediaBlock && free; ++port) {
            QUdpSocket udp;
            free = udp.bind(QHostAddress::AnyIPv4, quint16(port));
        }
        if (!free) {
            ::close(fd);
            continue;
        }
        // Held for the rest of the program, as the ports of FreeLocalPort are.
        static std::vector<int> held;
        held.push_back(fd);
        return {first, first + kMediaBlock - 1};
    }
    return {10000, 20000};
}

const std::pair<int, int>& OwnMediaBlock()
{
    static const std::pair<int, int> block = MediaBlock();
    return block;
}

} // namespace

std::pair<int, int> TestMediaPortRange()
{
    const int first = OwnMediaBlock().first;
    return {first, first + kMediaBlock / 2 - 1};
}

QString TestMediaPorts()
{
    const auto [first, last] = TestMediaPortRange();
    return QStringLiteral("%1-%2").arg(first).arg(last);
}

QString TestPeerMediaPorts()
{
    const int first = OwnMediaBlock().first + kMediaBlock / 2;
    return QStringLiteral("%1-%2").arg(first).arg(first + kMediaBlock / 2 - 1);
}

int FreeLocalPort()
{
    static const std::pair<int, int> range = TestPortRange();
    // Held for the rest of the program: the port may be bound late, bound again by a peer
    // started anew, or probed by nobody else meanwhile. The lock is on its own opening of the
    // file, so this program is not given the same port twice either.
    static std::vector<int> held;
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int port = QRandomGenerator::global()->bounded(range.first, range.second + 1);
        const int fd = LockPortFile(port);
        if (fd < 0)
            continue;
        if (!FreeForUdpAndTcp(port)) {
            ::close(fd);
            continue;
        }
        held.push_back(fd);
        return port;
    }
    return 0;
}

PortReservation::PortReservation(int port, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while ((m_fd = LockPortFile(port)) < 0 && clock.elapsed() < timeoutMs)
        QThread::msleep(100);
}

PortReservation::~PortReservation()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
