// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <utility>

// A free UDP and TCP port on 127.0.0.1, as far as one can tell before using it, from a range no
// program takes ports from by itself. It is this process's for as long as it runs: no other
// test program asks for it meanwhile, even one of another test run beside this one.
int FreeLocalPort();

// A block of UDP ports for the call sound (RTP) of one line, as its MEDIAPORTS setting takes
// them: "first-last". Two lines of test programs running at once never share one: a sound
// socket shares its port with any other that asks (the SIP stack sets SO_REUSEADDR), and the
// one bound last then hears the other's call. The same block for the rest of the program.
QString TestMediaPorts();
std::pair<int, int> TestMediaPortRange();
// Another block of this program's, for a peer process it starts (a fax machine on a line).
QString TestPeerMediaPorts();

// A fixed port (465, 995, ...) held against the other test programs that hold it, waiting for
// it while one of them does; given back when this goes.
class PortReservation {
public:
    explicit PortReservation(int port, int timeoutMs = 180000);
    ~PortReservation();
    PortReservation(const PortReservation&) = delete;
    PortReservation& operator=(const PortReservation&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
