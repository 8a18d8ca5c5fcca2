// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messenger/engine/OscarRates.h"
#include "messenger/engine/OscarWire.h"

#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

// One connection to an OSCAR server: the socket, the FLAP frames cut from what it hands over and
// the frames written to it with their sequence numbers, and the SNAC commands, which go out paced
// by the server's rate classes and wait while the server pauses the session. What the frames mean
// is left to whoever reads them.
class OscarConnection : public QObject {
    Q_OBJECT
public:
    explicit OscarConnection(QObject* parent = nullptr);
    ~OscarConnection() override;

    // Drops what was connected and starts afresh: each server connection has its frames, its
    // rates and its queue of its own, and a sequence that starts anywhere.
    void restart();
    void connectToHost(const QString& host, quint16 port);
    // Drops the socket and the commands waiting, and ends a pause; rates and sequence stay.
    void drop();
    void abort() { m_socket.abort(); }
    void flush() { m_socket.flush(); }

    // Bytes as the socket would hand them over; `readArrived` takes what the socket has.
    void append(const QByteArray& bytes) { m_reader.append(bytes); }
    void readArrived() { m_reader.append(m_socket.readAll()); }
    // The next whole frame of what has come, when one has.
    std::optional<oscar::Flap> nextFrame() { return m_reader.next(); }
    // What came is no FLAP stream: nothing more can be read of it.
    bool broken() const { return m_reader.broken(); }

    // Writes a frame at once; false (and nothing written) when the data are longer than a frame
    // carries.
    bool sendFlap(uint8_t channel, const QByteArray& data);
    // Sends the command, or queues it behind others, for the rate classes or a pause; false
    // (and nothing sent) when it cannot be written. Gives its request id in `requestId`.
    bool sendSnac(uint16_t family, uint16_t subtype, const oscar::Writer& data,
                  uint32_t* requestId = nullptr);
    // Commands waiting for the rate classes or for the server to resume.
    int queuedCommands() const { return int(m_queue.size()); }

    // The server's rate classes, and its word about one of them, pace what follows.
    void setRates(const oscar::RateTable& table);
    void updateRate(const oscar::RateClass& rateClass);
    // While the server pauses the session only what sets it up goes out (the generic service).
    void setPaused(bool paused) { m_paused = paused; }
    // Sends what the rate classes let go now, and waits for the rest.
    void drainQueue();

signals:
    // Bytes have come: `readArrived` takes them.
    void readyRead();
    // The socket was closed or failed.
    void closed();

private:
    QTcpSocket m_socket;
    oscar::FlapReader m_reader;
    uint16_t m_sequence = 0;
    uint32_t m_requestId = 0;
    QQueue<oscar::Snac> m_queue;
    QTimer m_queueTimer;
    QElapsedTimer m_clock;
    oscar::RatePacer m_pacer;
    bool m_paused = false;
};
