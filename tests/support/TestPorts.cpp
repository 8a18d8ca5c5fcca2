// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestPorts.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QUdpSocket>

#include <utility>

namespace {

// The ports the tests hand out lie where nothing else takes ports by itself: above the range
// the kernel gives to sockets bound to port 0 and to outgoing connections (on Linux 32768 to
// 60999 unless set otherwise), and away from the RTP ranges of the line (10000 to 20000) and
// of the IP phone (20001 to 40000). A port the kernel handed out as free could otherwise be
// handed to another test running beside this one before its user binds it.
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

} // namespace

int FreeLocalPort()
{
    static const std::pair<int, int> range = TestPortRange();
    // A port is handed out once per process: the one given before may not be bound yet.
    static QSet<int> handedOut;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = QRandomGenerator::global()->bounded(range.first, range.second + 1);
        if (handedOut.contains(port) || !FreeForUdpAndTcp(port))
            continue;
        handedOut.insert(port);
        return port;
    }
    return 0;
}
