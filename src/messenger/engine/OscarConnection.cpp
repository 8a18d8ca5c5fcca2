// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/OscarConnection.h"

#include <QRandomGenerator>

#include <algorithm>

using namespace oscar;

OscarConnection::OscarConnection(QObject* parent)
    : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::connected, this, [this] { m_reader = FlapReader(); });
    connect(&m_socket, &QTcpSocket::readyRead, this, &OscarConnection::readyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &OscarConnection::closed);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &OscarConnection::closed);
    m_queueTimer.setSingleShot(true);
    connect(&m_queueTimer, &QTimer::timeout, this, &OscarConnection::drainQueue);
    m_clock.start();
}

OscarConnection::~OscarConnection()
{
    m_socket.disconnect(this);
    m_socket.abort();
}

void OscarConnection::restart()
{
    m_socket.abort();
    m_reader = FlapReader();
    m_queue.clear();
    m_queueTimer.stop();
    m_pacer = RatePacer();
    m_paused = false;
    m_sequence = uint16_t(QRandomGenerator::global()->bounded(0x8000));
}

void OscarConnection::connectToHost(const QString& host, quint16 port)
{
    m_socket.connectToHost(host, port);
}

void OscarConnection::drop()
{
    m_socket.abort();
    m_queue.clear();
    m_queueTimer.stop();
    m_paused = false;
}

bool OscarConnection::sendFlap(uint8_t channel, const QByteArray& data)
{
    const QByteArray frame = EncodeFlap(channel, m_sequence, data);
    if (frame.isEmpty())
        return false;
    ++m_sequence;
    m_socket.write(frame);
    return true;
}

bool OscarConnection::sendSnac(uint16_t family, uint16_t subtype, const Writer& data,
                               uint32_t* requestId)
{
    const Snac snac{family, subtype, 0, ++m_requestId, data.data()};
    // A command whose lengths would lie, or that no frame can carry, is not sent at all.
    if (data.failed() || snac.encode().size() > kLongestField)
        return false;
    if (requestId)
        *requestId = snac.requestId;
    m_queue.enqueue(snac);
    drainQueue();
    return true;
}

void OscarConnection::setRates(const RateTable& table)
{
    m_pacer.setTable(table);
}

void OscarConnection::updateRate(const RateClass& rateClass)
{
    m_pacer.update(rateClass);
}

void OscarConnection::drainQueue()
{
    while (!m_queue.isEmpty() && m_socket.state() == QAbstractSocket::ConnectedState) {
        const Snac& snac = m_queue.head();
        // Only what the session is set up by goes while the server pauses it.
        if (m_paused && snac.family != ServiceFamily)
            return;
        const qint64 now = m_clock.elapsed();
        const qint64 wait = m_pacer.waitFor(snac.family, snac.subtype, now);
        if (wait > 0) {
            if (!m_queueTimer.isActive())
                m_queueTimer.start(int(std::min<qint64>(wait, 60000)));
            return;
        }
        m_pacer.sent(snac.family, snac.subtype, now);
        sendFlap(SnacData, snac.encode());
        m_queue.dequeue();
    }
}
