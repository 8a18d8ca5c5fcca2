// SPDX-License-Identifier: GPL-3.0-or-later
#include "OscarServer.h"

#include <QCryptographicHash>
#include <QStringDecoder>

using namespace oscar;

OscarServer::OscarServer(quint32 uin, const QString& password)
    : m_uin(uin)
    , m_password(password)
{
    connect(&m_login, &QTcpServer::newConnection, this, &OscarServer::acceptLogin);
    connect(&m_bos, &QTcpServer::newConnection, this, &OscarServer::acceptBos);
}

OscarServer::~OscarServer() = default;

bool OscarServer::start()
{
    return m_login.listen(QHostAddress::LocalHost) && m_bos.listen(QHostAddress::LocalHost);
}

void OscarServer::send(QTcpSocket* socket, uint8_t channel, const QByteArray& data)
{
    if (socket)
        socket->write(EncodeFlap(channel, m_sequence++, data));
}

void OscarServer::sendSnacTo(QTcpSocket* socket, uint16_t family, uint16_t subtype,
                             const QByteArray& data)
{
    send(socket, SnacData, Snac{family, subtype, 0, 0, data}.encode());
}

void OscarServer::acceptLogin()
{
    QTcpSocket* socket = m_login.nextPendingConnection();
    m_loginReader = FlapReader();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        m_loginReader.append(socket->readAll());
        while (auto flap = m_loginReader.next())
            handleLogin(socket, *flap);
    });
    send(socket, SignOn, Writer().u32(1).data());
}

void OscarServer::handleLogin(QTcpSocket* socket, const Flap& flap)
{
    const auto snac = flap.channel == SnacData ? Snac::Parse(flap.data) : std::nullopt;
    if (!snac || snac->family != 0x0017)
        return;
    Reader reader(snac->data);
    const TlvList tlvs = TlvList::Read(reader);
    if (snac->subtype == 0x0006) {
        sendSnacTo(socket, 0x0017, 0x0007, Writer().string16(m_key).data());
    } else if (snac->subtype == 0x0002) {
        ++m_loginAttempts;
        const QByteArray salted =
            m_key + QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Md5) +
            QByteArray("AOL Instant Messenger (SM)");
        const QByteArray expected = QCryptographicHash::hash(salted, QCryptographicHash::Md5);
        const bool ok = tlvs.value(0x0001) == QByteArray::number(m_uin) &&
                        tlvs.value(0x0025) == expected && tlvs.has(0x004C);
        Writer reply;
        reply.tlv(0x0001, QByteArray::number(m_uin));
        if (ok) {
            m_cookie = QCryptographicHash::hash(expected, QCryptographicHash::Sha1);
            reply.tlv(0x0005, "127.0.0.1:" + QByteArray::number(m_bos.serverPort()));
            reply.tlv(0x0006, m_cookie);
        } else {
            reply.tlv16(0x0008, 0x0005);
        }
        sendSnacTo(socket, 0x0017, 0x0003, reply.data());
        send(socket, SignOff, {});
        socket->disconnectFromHost();
    }
}

void OscarServer::acceptBos()
{
    QTcpSocket* socket = m_bos.nextPendingConnection();
    if (m_client)
        m_client->abort();
    m_client = socket;
    m_bosReader = FlapReader();
    m_ready = false;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket != m_client)
            return;
        m_bosReader.append(socket->readAll());
        while (auto flap = m_bosReader.next())
            handleBos(*flap);
    });
    send(socket, SignOn, Writer().u32(1).data());
}

void OscarServer::handleBos(const Flap& flap)
{
    if (flap.channel == SignOn) {
        Reader reader(flap.data);
        reader.u32();
        const TlvList tlvs = TlvList::Read(reader);
        if (m_cookie.isEmpty() || tlvs.value(0x0006) != m_cookie) {
            m_client->abort();
            return;
        }
        sendSnac(0x0001, 0x0003, Writer().u16(1).u16(2).u16(3).u16(4).u16(0x13).u16(0x15).data());
        return;
    }
    const auto snac = flap.channel == SnacData ? Snac::Parse(flap.data) : std::nullopt;
    if (!snac)
        return;
    Reader reader(snac->data);
    const auto is = [&](uint16_t family, uint16_t subtype) {
        return snac->family == family && snac->subtype == subtype;
    };
    if (is(0x0001, 0x0017)) {
        sendSnac(0x0001, 0x0018, snac->data);
    } else if (is(0x0001, 0x0006)) {
        sendSnac(0x0001, 0x0007, Writer().u16(1).u16(1).u32(80).u32(2000).data());
    } else if (is(0x0013, 0x0004)) {
        Writer roster;
        roster.u8(0).u16(uint16_t(serverList.size()));
        uint16_t item = 1;
        for (const Entry& entry : std::as_const(serverList))
            roster.string16(entry.number.toUtf8())
                .u16(1)
                .u16(item++)
                .u16(uint16_t(entry.type))
                .u16(0);
        roster.u32(0);
        sendSnac(0x0013, 0x0006, roster.data());
    } else if (is(0x0003, 0x0004)) {
        while (!reader.atEnd() && !reader.failed())
            m_added << QString::fromLatin1(reader.string8());
    } else if (is(0x0003, 0x0005)) {
        while (!reader.atEnd() && !reader.failed())
            m_removed << QString::fromLatin1(reader.string8());
    } else if (is(0x0001, 0x001E)) {
        const TlvList tlvs = TlvList::Read(reader);
        m_status = uint16_t(tlvs.u32(0x0006) & 0xFFFF);
    } else if (is(0x0001, 0x0002)) {
        m_ready = true;
    } else if (is(0x0004, 0x0006)) {
        reader.skip(8);
        reader.u16();
        const QString number = QString::fromLatin1(reader.string8());
        const TlvList tlvs = TlvList::Read(reader);
        Reader fragments(tlvs.value(0x0002));
        while (fragments.remaining() >= 4) {
            const uint8_t id = fragments.u8();
            fragments.u8();
            Reader fragment(fragments.string16());
            if (id != 0x01)
                continue;
            fragment.u16();
            fragment.u16();
            QStringDecoder utf16(QStringDecoder::Utf16BE);
            const QString text = utf16(fragment.rest());
            m_sent << number + QStringLiteral(": ") + text;
        }
    }
}

void OscarServer::sendSnac(uint16_t family, uint16_t subtype, const QByteArray& data)
{
    sendSnacTo(m_client, family, subtype, data);
}

void OscarServer::sendPresence(const QString& number, uint32_t status)
{
    sendSnac(0x0003, 0x000B,
             Writer().string8(number.toLatin1()).u16(0).u16(1).tlv32(0x0006, status).data());
}

void OscarServer::sendOffline(const QString& number)
{
    sendSnac(0x0003, 0x000C, Writer().string8(number.toLatin1()).u16(0).u16(0).data());
}

void OscarServer::sendMessage(const QString& number, const QString& text)
{
    QStringEncoder utf16(QStringEncoder::Utf16BE);
    const QByteArray body = utf16(text);
    const QByteArray fragments = Writer()
                                     .u8(0x05)
                                     .u8(0x01)
                                     .u16(2)
                                     .u16(0x0106)
                                     .u8(0x01)
                                     .u8(0x01)
                                     .u16(uint16_t(body.size() + 4))
                                     .u16(0x0002)
                                     .u16(0)
                                     .bytes(body)
                                     .data();
    sendSnac(0x0004, 0x0007,
             Writer()
                 .bytes(QByteArray(8, 'c'))
                 .u16(1)
                 .string8(number.toLatin1())
                 .u16(0)
                 .u16(1)
                 .tlv16(0x0001, 0x0050)
                 .tlv(0x0002, fragments)
                 .data());
}

void OscarServer::sendOldStyleMessage(quint32 number, uint8_t type, const QByteArray& text)
{
    const QByteArray body = Writer().u32le(number).u8(type).u8(0).string16le(text).data();
    sendSnac(0x0004, 0x0007,
             Writer()
                 .bytes(QByteArray(8, 'c'))
                 .u16(4)
                 .string8(QByteArray::number(number))
                 .u16(0)
                 .u16(0)
                 .tlv(0x0005, body)
                 .data());
}

void OscarServer::sendRaw(const QByteArray& bytes)
{
    if (m_client)
        m_client->write(bytes);
}

void OscarServer::dropClient()
{
    if (m_client)
        m_client->abort();
}
