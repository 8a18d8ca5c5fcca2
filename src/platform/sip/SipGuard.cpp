// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sip/SipGuard.h"

#include <QList>

namespace {

// Address headers by their full and compact names.
bool isAddressHeader(const QByteArray& name)
{
    static const QList<QByteArray> names = {"from",
                                            "f",
                                            "to",
                                            "t",
                                            "contact",
                                            "m",
                                            "p-asserted-identity",
                                            "p-preferred-identity",
                                            "reply-to",
                                            "referred-by",
                                            "r",
                                            "b"};
    return names.contains(name.trimmed().toLower());
}

// The display name is what stands before the "<" of the address, without its quotes.
bool displayNameTooLong(const QByteArray& value)
{
    const int angle = value.indexOf('<');
    if (angle < 0)
        return false;
    QByteArray name = value.left(angle).trimmed();
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
        name = name.mid(1, name.size() - 2);
    return QString::fromUtf8(name).size() > kLongestDisplayName;
}

} // namespace

std::optional<QByteArray> SipRefusal(const QByteArray& datagram, const QByteArray& currentCall)
{
    const int headEnd = datagram.indexOf("\r\n\r\n");
    const QByteArray head = headEnd < 0 ? datagram : datagram.left(headEnd);
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    // Only requests are checked: a response belongs to a request the line itself sent.
    const QByteArray requestLine = lines.first().trimmed();
    if (!requestLine.endsWith("SIP/2.0") || requestLine.startsWith("SIP/"))
        return std::nullopt;

    bool refused = false;
    QList<QByteArray> copied; // the headers a response repeats
    bool toHasTag = false;
    bool answeredHere = false; // an ACK for a refusal of ours
    QByteArray callId;
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (isAddressHeader(name) && displayNameTooLong(value))
            refused = true;
        if (name == "call-id" || name == "i")
            callId = value;
        if (name == "via" || name == "v" || name == "from" || name == "f" || name == "call-id" ||
            name == "i" || name == "cseq") {
            copied.append(line);
        } else if (name == "to" || name == "t") {
            copied.append(line);
            toHasTag = value.contains(";tag=");
            answeredHere = value.contains(";tag=refused");
        }
    }
    const bool isAck = requestLine.startsWith("ACK ");
    if (isAck && answeredHere)
        return QByteArray(); // the stack never saw the request
    // A new call (an INVITE outside any dialog, not a repeat of the call's own) while the
    // line has one.
    const bool busy = !currentCall.isEmpty() && requestLine.startsWith("INVITE ") && !toHasTag &&
                      callId != currentCall;
    if (!refused && !busy)
        return std::nullopt;
    if (isAck)
        return QByteArray(); // nothing answers an ACK; it is dropped
    QByteArray response = refused ? "SIP/2.0 400 Bad Request\r\n" : "SIP/2.0 486 Busy Here\r\n";
    for (QByteArray line : copied) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        if ((name == "to" || name == "t") && !toHasTag)
            line += ";tag=refused";
        response += line + "\r\n";
    }
    response += "Content-Length: 0\r\n\r\n";
    return response;
}

// The SIP stack reads every datagram through bctoolbox's bctbx_recvfrom. The program defines
// that function itself (the executable's definition comes first when the stack's call is bound)
// and hands on the library's own for everything but a refused request, which is taken off the
// socket, answered, and reported to the stack as "nothing to read".
#include <bctoolbox/port.h>

#include <QHash>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>

namespace {

// The call in progress of each SIP core, by the core's local port.
std::mutex g_callsLock;
QHash<int, QByteArray> g_currentCalls;

int localPort(bctbx_socket_t socket)
{
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    return 0;
}

QByteArray currentCallOn(bctbx_socket_t socket)
{
    const int port = localPort(socket);
    std::lock_guard guard(g_callsLock);
    return g_currentCalls.value(port);
}

} // namespace

void SetSipGuardCurrentCall(int localPort, const QByteArray& callId)
{
    std::lock_guard guard(g_callsLock);
    if (callId.isEmpty())
        g_currentCalls.remove(localPort);
    else
        g_currentCalls.insert(localPort, callId);
}

extern "C" ssize_t bctbx_recvfrom(bctbx_socket_t socket, void* buffer, size_t length, int flags,
                                  struct sockaddr* address, socklen_t* addressLength)
{
    using Receive = ssize_t (*)(bctbx_socket_t, void*, size_t, int, struct sockaddr*, socklen_t*);
    static const auto library = reinterpret_cast<Receive>(dlsym(RTLD_NEXT, "bctbx_recvfrom"));
    const ssize_t got = library(socket, buffer, length, flags, address, addressLength);
    if (got <= 0)
        return got;
    const std::optional<QByteArray> refusal = SipRefusal(
        QByteArray::fromRawData(static_cast<const char*>(buffer), int(got)), currentCallOn(socket));
    if (!refusal)
        return got;
    if (flags & MSG_PEEK) {
        char scrap[1];
        ::recv(socket, scrap, sizeof scrap, MSG_TRUNC);
    }
    if (!refusal->isEmpty() && address && addressLength)
        ::sendto(socket, refusal->constData(), size_t(refusal->size()), 0, address, *addressLength);
    errno = EWOULDBLOCK;
    return -1;
}

bool SipGuardInForce()
{
    return dlsym(RTLD_DEFAULT, "bctbx_recvfrom") == reinterpret_cast<void*>(&bctbx_recvfrom);
}
