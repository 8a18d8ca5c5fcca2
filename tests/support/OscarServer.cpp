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
    if (snac->subtype == 0x0004) {
        // A new number: the password sits after the request's fixed 40 bytes.
        Reader request(tlvs.value(0x0001));
        request.skip(40);
        const QByteArray password = request.string16le();
        if (request.failed())
            return;
        m_registrations << QString::fromUtf8(password);
        if (newUin != 0)
            sendSnacTo(socket, 0x0017, 0x0005,
                       Writer()
                           .tlv(0x0001, Writer().bytes(QByteArray(46, 0)).u32le(newUin).data())
                           .data());
        else
            sendSnacTo(socket, 0x0017, 0x0001, Writer().u16(0x000E).data());
    } else if (snac->subtype == 0x0006) {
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
    m_snacs << QStringLiteral("%1/%2").arg(snac->family, 0, 16).arg(snac->subtype, 0, 16);
    const auto is = [&](uint16_t family, uint16_t subtype) {
        return snac->family == family && snac->subtype == subtype;
    };
    if (is(0x0001, 0x0017)) {
        sendSnac(0x0001, 0x0018, snac->data);
    } else if (is(0x0001, 0x0006)) {
        sendSnac(0x0001, 0x0007,
                 rateParams.isEmpty() ? Writer().u16(1).u16(1).u32(80).u32(2000).data()
                                      : rateParams);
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
    } else if (is(0x0002, 0x0005)) {
        reader.u16();
        const QString number = QString::fromLatin1(reader.string8());
        m_awayRequests << number;
        if (awayMessages.contains(number))
            sendSnac(0x0002, 0x0006,
                     Writer()
                         .string8(number.toLatin1())
                         .u16(0)
                         .u16(0)
                         .tlv(0x0003, "text/aolrtf; charset=\"utf-8\"")
                         .tlv(0x0004, awayMessages.value(number).toUtf8())
                         .data());
    } else if (is(0x0015, 0x0002)) {
        handleDirectory(TlvList::Read(reader).value(0x0001));
    } else if (is(0x0004, 0x0006)) {
        m_messageRequestIds << snac->requestId;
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
            const uint16_t charset = fragment.u16();
            fragment.u16();
            const QByteArray bytes = fragment.rest();
            // 2: UTF-16; 0: ASCII; 3: the local code page, Windows-1251 here.
            QString text;
            if (charset == 0x0002) {
                QStringDecoder utf16(QStringDecoder::Utf16BE);
                text = utf16(bytes);
            } else if (charset == 0x0003) {
                QStringDecoder cp1251("windows-1251");
                text = cp1251(bytes);
            } else {
                text = QString::fromLatin1(bytes);
            }
            m_sent << number + QStringLiteral(": ") + text;
            m_sentCharsets << charset;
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

namespace {

QString Lnts(Reader& reader)
{
    return QString::fromUtf8(reader.string16le());
}

bool Matches(const QString& wanted, const QString& value)
{
    return wanted.isEmpty() || wanted.compare(value, Qt::CaseInsensitive) == 0;
}

} // namespace

void OscarServer::handleDirectory(const QByteArray& block)
{
    Reader reader(block);
    reader.u16le();
    reader.u32le();
    const uint16_t kind = reader.u16le();
    if (kind == 0x003C || kind == 0x003E)
        m_offlineBlocks << block;
    else
        m_directoryBlocks << block;
    if (kind == 0x003C) {
        // The messages kept while the user was offline, each in a frame 0x0041, then 0x0042.
        const uint16_t asked = reader.u16le();
        m_offlineRequests << QStringLiteral("offline messages");
        for (const QByteArray& body : std::as_const(offlineMessages))
            sendDirectoryFrame(0x0041, asked, body);
        sendDirectoryFrame(0x0042, asked, QByteArray(1, '\0'));
        return;
    }
    if (kind == 0x003E) {
        m_offlineRequests << QStringLiteral("delete offline messages");
        return;
    }
    if (kind != 0x07D0)
        return;
    const uint16_t sequence = reader.u16le();
    const uint16_t subtype = reader.u16le();
    QList<User> found;
    if (subtype == 0x04B2) {
        const quint32 number = reader.u32le();
        m_directoryRequests << QStringLiteral("info %1").arg(number);
        for (const User& user : std::as_const(directory))
            if (user.number == number)
                sendInfo(sequence, user);
        return;
    }
    if (subtype == 0x051F) {
        const quint32 number = reader.u32le();
        m_directoryRequests << QStringLiteral("number %1").arg(number);
        for (const User& user : std::as_const(directory))
            if (user.number == number)
                found << user;
    } else if (subtype == 0x0529) {
        const QString email = Lnts(reader);
        m_directoryRequests << QStringLiteral("email ") + email;
        for (const User& user : std::as_const(directory))
            if (Matches(email, user.email))
                found << user;
    } else if (subtype == 0x0515) {
        // As the servers read it: first name, last name, nick.
        const QString first = Lnts(reader);
        const QString last = Lnts(reader);
        const QString nick = Lnts(reader);
        m_directoryRequests << QStringLiteral("name %1/%2/%3").arg(nick, first, last);
        for (const User& user : std::as_const(directory))
            if (Matches(nick, user.nick) && Matches(first, user.first) && Matches(last, user.last))
                found << user;
    } else if (subtype == 0x074E) {
        m_directoryRequests << QStringLiteral("random %1").arg(reader.u16le());
        for (const User& user : std::as_const(directory))
            if (user.status == 1 && found.isEmpty())
                found << user;
        if (found.isEmpty())
            sendDirectoryReply(sequence, 0x0366, 0x32, {});
        else
            sendDirectoryReply(sequence, 0x0366, 0x0A,
                               Writer().u32le(found.first().number).u32(0x7F000001).data());
        return;
    } else if (subtype == 0x0533) {
        WhitePages query;
        query.first = Lnts(reader);
        query.last = Lnts(reader);
        query.nick = Lnts(reader);
        query.email = Lnts(reader);
        query.minAge = reader.u16le();
        query.maxAge = reader.u16le();
        query.gender = reader.u8();
        query.language = reader.u8();
        query.city = Lnts(reader);
        Lnts(reader);
        query.country = reader.u16le();
        query.company = Lnts(reader);
        query.department = Lnts(reader);
        query.position = Lnts(reader);
        query.occupation = reader.u16le();
        query.past = reader.u16le();
        query.pastKeywords = Lnts(reader);
        reader.u16le();
        query.keywords = Lnts(reader);
        query.organization = reader.u16le();
        query.organizationKeywords = Lnts(reader);
        reader.u16le();
        Lnts(reader);
        query.onlineOnly = reader.u8() != 0;
        if (reader.failed())
            return;
        m_whitePages = query;
        m_directoryRequests << QStringLiteral("white pages");
        for (const User& user : std::as_const(directory))
            if (Matches(query.first, user.first) && Matches(query.nick, user.nick) &&
                (query.gender == 0 || query.gender == user.gender))
                found << user;
    } else {
        return;
    }
    sendFound(sequence, found);
}

void OscarServer::sendDirectoryFrame(uint16_t kind, uint16_t sequence, const QByteArray& body)
{
    const QByteArray inner = Writer().u32le(m_uin).u16le(kind).u16le(sequence).bytes(body).data();
    sendSnac(
        0x0015, 0x0003,
        Writer().tlv(0x0001, Writer().u16le(uint16_t(inner.size())).bytes(inner).data()).data());
}

void OscarServer::sendDirectoryReply(uint16_t sequence, uint16_t subtype, uint8_t result,
                                     const QByteArray& payload)
{
    const QByteArray inner = Writer()
                                 .u32le(m_uin)
                                 .u16le(0x07DA)
                                 .u16le(sequence)
                                 .u16le(subtype)
                                 .u8(result)
                                 .bytes(payload)
                                 .data();
    sendSnac(
        0x0015, 0x0003,
        Writer().tlv(0x0001, Writer().u16le(uint16_t(inner.size())).bytes(inner).data()).data());
}

void OscarServer::sendFound(uint16_t sequence, const QList<User>& found)
{
    if (found.isEmpty()) {
        sendDirectoryReply(sequence, 0x01AE, 0x32, {});
        return;
    }
    for (qsizetype i = 0; i < found.size(); ++i) {
        const User& user = found[i];
        const bool last = i + 1 == found.size();
        const QByteArray data = Writer()
                                    .u32le(user.number)
                                    .string16le(user.nick.toUtf8())
                                    .string16le(user.first.toUtf8())
                                    .string16le(user.last.toUtf8())
                                    .string16le(user.email.toUtf8())
                                    .u8(0)
                                    .u16le(uint16_t(user.status))
                                    .u8(uint8_t(user.gender))
                                    .u16le(uint16_t(user.age))
                                    .data();
        Writer payload;
        payload.u16le(uint16_t(data.size())).bytes(data);
        if (last)
            payload.u32le(0);
        sendDirectoryReply(sequence, last ? 0x01AE : 0x01A4, 0x0A, payload.data());
    }
}

void OscarServer::sendInfo(uint16_t sequence, const User& user)
{
    sendDirectoryReply(sequence, 0x00C8, 0x0A,
                       Writer()
                           .string16le(user.nick.toUtf8())
                           .string16le(user.first.toUtf8())
                           .string16le(user.last.toUtf8())
                           .string16le(user.email.toUtf8())
                           .string16le(user.city.toUtf8())
                           .string16le("state")
                           .string16le("phone")
                           .string16le("fax")
                           .string16le(user.street.toUtf8())
                           .string16le(user.cellular.toUtf8())
                           .string16le(user.zip.toUtf8())
                           .u16le(uint16_t(user.country))
                           .u8(uint8_t(int8_t(user.timezone)))
                           .u8(0)
                           .u8(1)
                           .u8(0)
                           .u8(0)
                           .data());
    sendDirectoryReply(sequence, 0x00DC, 0x0A,
                       Writer()
                           .u16le(uint16_t(user.age))
                           .u8(uint8_t(user.gender))
                           .string16le(user.homepage.toUtf8())
                           .u16le(uint16_t(user.birthYear))
                           .u8(uint8_t(user.birthMonth))
                           .u8(uint8_t(user.birthDay))
                           .u8(uint8_t(user.languages[0]))
                           .u8(uint8_t(user.languages[1]))
                           .u8(uint8_t(user.languages[2]))
                           .data());
    sendDirectoryReply(sequence, 0x00D2, 0x0A,
                       Writer()
                           .string16le(user.workCity.toUtf8())
                           .string16le({})
                           .string16le({})
                           .string16le({})
                           .string16le({})
                           .string16le({})
                           .u16le(0)
                           .string16le(user.company.toUtf8())
                           .string16le({})
                           .string16le(user.position.toUtf8())
                           .u16le(uint16_t(user.occupation))
                           .string16le({})
                           .data());
    sendDirectoryReply(sequence, 0x00E6, 0x0A, Writer().string16le(user.about.toUtf8()).data());
    const auto entries = [](Writer& writer, const QList<std::pair<int, QString>>& list) {
        writer.u8(uint8_t(list.size()));
        for (const auto& [code, keywords] : list)
            writer.u16le(uint16_t(code)).string16le(keywords.toUtf8());
    };
    Writer interests;
    entries(interests, user.interests);
    sendDirectoryReply(sequence, 0x00F0, 0x0A, interests.data());
    Writer background;
    entries(background, user.pasts);
    entries(background, user.affiliations);
    sendDirectoryReply(sequence, 0x00FA, 0x0A, background.data());
}
