// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <optional>

// Requests the SIP stack must not see. The SIP library the line is built on crashes on a
// caller's display name of about a kilobyte, which anyone who can reach the line could send;
// such a request is answered here with "400 Bad Request" and never handed on.

// The longest display name of an address header (From, To, Contact, ...) let through.
constexpr int kLongestDisplayName = 256;

// The answer for a datagram that is refused, or nothing when it may go on to the stack.
std::optional<QByteArray> SipRefusal(const QByteArray& datagram);

// Whether the SIP stack's reads pass the guard (the program exports the guard's read).
bool SipGuardInForce();
