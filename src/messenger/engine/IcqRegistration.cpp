// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqRegistration.h"

#include <QRandomGenerator>

using namespace oscar;

// Asks a server for a new number over a connection of its own. start() opens it, read() answers
// the server's sign-on with a hello and the request holding the password, then waits for the
// authorization family's answer, and finish() closes the connection and emits granted or refused.
// m_socket doubles as the state: while it is null no attempt is running, which is how late socket
// signals are recognised. A new start() drops a running attempt without a signal.
IcqRegistration::IcqRegistration(QObject* parent)
    : QObject(parent)
{}

IcqRegistration::~IcqRegistration()
{
    if (m_socket) {
        // Disconnected first, since abort() can emit signals that would reach an object being
        // destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void IcqRegistration::start(const QString& host, quint16 port, const QString& password)
{
    if (m_socket) {
        // Cut off before the abort, so that the old attempt does not report a refusal as the new
        // one begins.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_socket = std::make_unique<QTcpSocket>();
    // A fresh reader, or bytes left from the earlier connection would be taken for the start of
    // this one.
    m_reader = FlapReader();
    m_password = password;
    QTcpSocket* socket = m_socket.get();
    connect(socket, &QTcpSocket::readyRead, this, &IcqRegistration::read);
    const auto failed = [this, socket] {
        // One failure can raise both errorOccurred and disconnected. The first call releases
        // m_socket, so the second finds it changed and refused() is emitted once.
        if (m_socket.get() != socket)
            return;
        // Away from the socket's own signal: it goes after its signal is over.
        m_socket.release()->deleteLater();
        emit refused();
    };
    connect(socket, &QTcpSocket::disconnected, this, failed);
    connect(socket, &QTcpSocket::errorOccurred, this, failed);
    socket->connectToHost(host, port);
}

void IcqRegistration::finish(quint32 uin)
{
    // Released before the signals go out, so a slot may call start() again at once. deleteLater is
    // needed because read() runs inside this socket's own signal.
    QTcpSocket* socket = m_socket.release();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // Zero stands for no number granted.
    if (uin != 0)
        emit granted(uin);
    else
        emit refused();
}

void IcqRegistration::read()
{
    QTcpSocket* socket = m_socket.get();
    if (!socket)
        return;
    m_reader.append(socket->readAll());
    uint16_t sequence = 1;
    while (const std::optional<Flap> flap = m_reader.next()) {
        if (flap->channel == SignOn) {
            // One random value fills all three cookie fields of the request.
            const uint32_t cookie = QRandomGenerator::global()->generate();
            Writer request;
            request.u32(0)
                .u16le(0x0028)
                .u16le(0x0003)
                .u32(0)
                .u32(0)
                .u32le(cookie)
                .u32le(cookie)
                .u32(0)
                .u32(0)
                .u32(0)
                .u32(0)
                .string16le(m_password.toUtf8())
                .u32le(cookie)
                .u32(0);
            // A request that could not be written whole is not sent; the attempt ends as refused.
            if (request.failed()) {
                finish(0);
                return;
            }
            socket->write(EncodeFlap(SignOn, sequence++, Writer().u32(1).data()));
            socket->write(EncodeFlap(
                SnacData, sequence++,
                Snac{AuthorizationFamily, 0x0004, 0, 1, Writer().tlv(0x0001, request).data()}
                    .encode()));
            continue;
        }
        const std::optional<Snac> snac =
            flap->channel == SnacData ? Snac::Parse(flap->data) : std::nullopt;
        // Other frames and families may arrive in between and are passed over.
        if (!snac || snac->family != AuthorizationFamily)
            continue;
        quint32 uin = 0;
        if (snac->subtype == 0x0005) {
            Reader reader(snac->data);
            Reader answer(TlvList::Read(reader).value(0x0001));
            // The new number lies 46 bytes into the answer, little-endian. For an error, subtype
            // 0x0001, `uin` stays 0 and finish() reports a refusal.
            answer.skip(46);
            uin = answer.u32le();
        } else if (snac->subtype != 0x0001) {
            continue;
        }
        finish(uin);
        // The socket has been given up by now, so any frames still buffered must not be handled.
        return;
    }
    // Checked after the loop, so that complete frames ahead of the damage are still handled.
    if (m_reader.broken())
        finish(0);
}
