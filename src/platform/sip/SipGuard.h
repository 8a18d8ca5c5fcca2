// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <optional>

// Requests the SIP stack must not see. The SIP library the line is built on crashes on a
// caller's display name of about a kilobyte, which anyone who can reach the line could send;
// such a request is answered here with "400 Bad Request" and never handed on. While the line
// has a call, a new call to it is answered here with "486 Busy Here": the stack would build a whole
// call for each only to refuse it, and a flood of them would hold up the program.

// The longest display name of an address header (From, To, Contact, ...) let through.
constexpr int kLongestDisplayName = 256;

// The answer for a datagram that is refused, or nothing when it may go on to the stack.
// `currentCall`: the Call-ID of the call in progress, empty when there is none.
std::optional<QByteArray> SipRefusal(const QByteArray& datagram,
                                     const QByteArray& currentCall = QByteArray());

// A SIP core tells the guard the Call-ID of its call in progress (empty when it has none), by
// the local SIP port it listens on: each core is busy only with its own call.
void SetSipGuardCurrentCall(int localPort, const QByteArray& callId);

// Whether the SIP stack's reads pass the guard (the program exports the guard's read).
bool SipGuardInForce();
