// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/oscar/IcqClient.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace oscar;

namespace {

// SNAC families and the commands used.
constexpr uint16_t kGeneric = 0x0001;
constexpr uint16_t kBuddies = 0x0003;
constexpr uint16_t kMessaging = 0x0004;
constexpr uint16_t kServerList = 0x0013;
constexpr uint16_t kAuthorization = 0x0017;

// What the MD5 login's hash is salted with, as the service defined it.
const QByteArray kHashSalt = "AOL Instant Messenger (SM)";
// ICQ message texts in UTF-16 (big-endian), the one charset that carries every language.
constexpr uint16_t kCharsetUnicode = 0x0002;

QString LoginErrorText(uint16_t code)
{
    switch (code) {
    case 0x0001:
    case 0x0004:
    case 0x0005:
        return QStringLiteral("Неверный номер UIN или пароль.");
    case 0x0011:
        return QStringLiteral("Номер UIN заблокирован сервером.");
    case 0x0018:
    case 0x001D:
        return QStringLiteral("Сервер просит подключаться реже; попробуйте позже.");
    default:
        return QStringLiteral("Сервер отказал во входе (код %1).").arg(code);
    }
}

// A message's text in whatever charset it came, as plain text.
QString MessageText(uint16_t charset, const QByteArray& bytes)
{
    QString text;
    if (charset == kCharsetUnicode) {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        text = utf16(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes);
        if (utf8.hasError()) {
            QStringDecoder cp1251("windows-1251");
            text = cp1251.isValid() ? cp1251(bytes) : QString::fromLatin1(bytes);
        }
    }
    // Clients that write rich text send HTML: it is shown as plain text.
    if (text.trimmed().startsWith(QLatin1String("<html"), Qt::CaseInsensitive))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

} // namespace

IcqClient::IcqClient(QObject* parent)
    : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::connected, this, [this] { m_reader = FlapReader(); });
    connect(&m_socket, &QTcpSocket::readyRead, this, &IcqClient::readSocket);
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_state != State::Offline)
            fail(QString());
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_state != State::Offline)
            fail(QString());
    });
}

IcqClient::~IcqClient()
{
    m_state = State::Offline;
    m_socket.abort();
}

void IcqClient::setAccount(quint32 uin, const QString& password)
{
    m_uin = uin;
    m_password = password;
}

void IcqClient::setServer(const QString& host, quint16 port)
{
    m_host = host;
    m_port = port;
}

void IcqClient::connectTo(const QString& host, quint16 port, State state)
{
    m_state = State::Offline; // the old connection's end is no failure
    m_socket.abort();
    m_reader = FlapReader();
    m_sequence = uint16_t(QRandomGenerator::global()->bounded(0x8000));
    m_state = state;
    m_socket.connectToHost(host, port);
}

void IcqClient::login(uint16_t status)
{
    m_status = status;
    connectTo(m_host, m_port, State::LoginServer);
}

void IcqClient::setStatus(uint16_t status)
{
    m_status = status;
    if (loggedIn())
        sendStatus();
}

void IcqClient::logOff()
{
    if (m_state == State::Online || m_state == State::BosServer)
        sendFlap(SignOff, {});
    m_state = State::Offline;
    m_socket.flush();
    m_socket.abort();
}

void IcqClient::dropConnection()
{
    m_state = State::Offline;
    m_socket.abort();
}

void IcqClient::fail(const QString& why)
{
    dropConnection();
    if (!why.isEmpty())
        emit error(why);
    emit connectionFailed();
}

bool IcqClient::addContact(const QString& number)
{
    if (m_contacts.contains(number))
        return false;
    m_contacts.append(number);
    if (loggedIn())
        sendSnac(kBuddies, 0x0004, Writer().string8(number.toLatin1()).data());
    return true;
}

void IcqClient::removeContact(const QString& number)
{
    m_contacts.removeAll(number);
    if (loggedIn())
        sendSnac(kBuddies, 0x0005, Writer().string8(number.toLatin1()).data());
}

bool IcqClient::sendMessage(const QString& number, const QString& text)
{
    if (!loggedIn())
        return false;
    QByteArray cookie(8, '\0');
    QRandomGenerator::global()->generate(cookie.begin(), cookie.end());
    QStringEncoder utf16(QStringEncoder::Utf16BE);
    const QByteArray body = utf16(text);
    const QByteArray fragments = Writer()
                                     .u8(0x05)
                                     .u8(0x01)
                                     .u16(1)
                                     .u8(0x01) // features: text
                                     .u8(0x01)
                                     .u8(0x01)
                                     .u16(uint16_t(body.size() + 4))
                                     .u16(kCharsetUnicode)
                                     .u16(0)
                                     .bytes(body)
                                     .data();
    sendSnac(kMessaging, 0x0006,
             Writer()
                 .bytes(cookie)
                 .u16(1)
                 .string8(number.toLatin1())
                 .tlv(0x0002, fragments)
                 .tlv(0x0006, {}) // kept by the server while the contact is offline
                 .data());
    return true;
}

void IcqClient::sendFlap(uint8_t channel, const QByteArray& data)
{
    m_socket.write(EncodeFlap(channel, m_sequence++, data));
}

void IcqClient::sendSnac(uint16_t family, uint16_t subtype, const QByteArray& data)
{
    sendFlap(SnacData, Snac{family, subtype, 0, ++m_requestId, data}.encode());
}

void IcqClient::sendStatus()
{
    sendSnac(kGeneric, 0x001E, Writer().tlv32(0x0006, m_status).data());
}

void IcqClient::readSocket()
{
    m_reader.append(m_socket.readAll());
    while (m_state != State::Offline) {
        const std::optional<Flap> flap = m_reader.next();
        if (!flap)
            break;
        handleFlap(*flap);
    }
    if (m_reader.broken() && m_state != State::Offline)
        fail(QString());
}

void IcqClient::handleFlap(const Flap& flap)
{
    switch (flap.channel) {
    case SignOn:
        // The server's hello: our own, with the BOS server's cookie when we have one.
        if (m_state == State::LoginServer) {
            sendFlap(SignOn, Writer().u32(1).data());
            sendSnac(kAuthorization, 0x0006,
                     Writer()
                         .tlv(0x0001, QByteArray::number(m_uin))
                         .tlv(0x004B, {})
                         .tlv(0x005A, {})
                         .data());
        } else if (m_state == State::BosServer) {
            sendFlap(SignOn, Writer().u32(1).tlv(0x0006, m_cookie).data());
        }
        break;
    case SnacData:
        if (const std::optional<Snac> snac = Snac::Parse(flap.data)) {
            if (m_state == State::LoginServer)
                handleLoginSnac(*snac);
            else
                handleBosSnac(*snac);
        }
        break;
    case SignOff: {
        if (m_state == State::LoginServer)
            break; // the login server closes after its answer
        Reader reader(flap.data);
        const TlvList tlvs = TlvList::Read(reader);
        fail(tlvs.u16(0x0009) == 1
                 ? QStringLiteral("Под этим номером UIN вошли с другого компьютера.")
                 : QString());
        break;
    }
    default:
        break;
    }
}

void IcqClient::handleLoginSnac(const Snac& snac)
{
    if (snac.family != kAuthorization)
        return;
    Reader reader(snac.data);
    if (snac.subtype == 0x0007) {
        const QByteArray key = reader.string16();
        const QByteArray passwordHash =
            QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Md5);
        const QByteArray hash = QCryptographicHash::hash(QByteArray(key + passwordHash + kHashSalt),
                                                         QCryptographicHash::Md5);
        sendSnac(kAuthorization, 0x0002,
                 Writer()
                     .tlv(0x0001, QByteArray::number(m_uin))
                     .tlv(0x0025, hash)
                     .tlv(0x004C, {}) // the password is hashed before salting
                     .tlv(0x0003, "ICQ Client")
                     .tlv16(0x0016, 0x010A)
                     .tlv16(0x0017, 6)
                     .tlv16(0x0018, 5)
                     .tlv16(0x0019, 0)
                     .tlv16(0x001A, 1000)
                     .tlv32(0x0014, 0x7535)
                     .tlv(0x000F, "ru")
                     .tlv(0x000E, "ru")
                     .data());
    } else if (snac.subtype == 0x0003) {
        const TlvList tlvs = TlvList::Read(reader);
        const QByteArray bos = tlvs.value(0x0005);
        m_cookie = tlvs.value(0x0006);
        if (tlvs.has(0x0008) || bos.isEmpty() || m_cookie.isEmpty()) {
            fail(LoginErrorText(tlvs.u16(0x0008)));
            return;
        }
        const qsizetype colon = bos.lastIndexOf(':');
        const QString host = QString::fromLatin1(colon < 0 ? bos : bos.left(colon));
        const quint16 port = colon < 0 ? m_port : quint16(bos.mid(colon + 1).toUShort());
        // Away from the socket's own signal: the login server's connection goes first.
        QTimer::singleShot(0, this,
                           [this, host, port] { connectTo(host, port, State::BosServer); });
        m_state = State::Offline;
    } else if (snac.subtype == 0x0001) {
        fail(LoginErrorText(reader.u16()));
    }
}

void IcqClient::handleBosSnac(const Snac& snac)
{
    Reader reader(snac.data);
    const auto is = [&](uint16_t family, uint16_t subtype) {
        return snac.family == family && snac.subtype == subtype;
    };
    if (is(kGeneric, 0x0003)) {
        // The server's families: the versions we speak.
        Writer versions;
        for (auto [family, version] : {std::pair{0x0001, 4},
                                       {0x0002, 1},
                                       {0x0003, 1},
                                       {0x0004, 1},
                                       {0x0013, 4},
                                       {0x0015, 1}})
            versions.u16(uint16_t(family)).u16(uint16_t(version));
        sendSnac(kGeneric, 0x0017, versions.data());
    } else if (is(kGeneric, 0x0018)) {
        sendSnac(kGeneric, 0x0006, {});
    } else if (is(kGeneric, 0x0007)) {
        // The rate classes are acknowledged as they came; then the session is set up.
        const uint16_t classes = reader.u16();
        Writer ack;
        for (uint16_t id = 1; id <= classes && id < 64; ++id)
            ack.u16(id);
        sendSnac(kGeneric, 0x0008, ack.data());
        sendSnac(kServerList, 0x0004, {});
        Writer buddies;
        for (const QString& number : std::as_const(m_contacts))
            buddies.string8(number.toLatin1());
        if (!m_contacts.isEmpty())
            sendSnac(kBuddies, 0x0004, buddies.data());
        sendStatus();
        Writer ready;
        for (uint16_t family : {0x0001, 0x0002, 0x0003, 0x0004, 0x0013, 0x0015})
            ready.u16(family).u16(family == 0x0001 || family == 0x0013 ? 4 : 1).u32(0x0110047B);
        sendSnac(kGeneric, 0x0002, ready.data());
        m_state = State::Online;
        emit loggedInEvent();
    } else if (is(kServerList, 0x0006)) {
        reader.u8(); // version
        const uint16_t count = reader.u16();
        QList<ServerEntry> entries;
        for (uint16_t i = 0; i < count && !reader.failed(); ++i) {
            const QByteArray name = reader.string16();
            reader.u16(); // group
            reader.u16(); // item
            const uint16_t type = reader.u16();
            reader.skip(reader.u16());
            if (!reader.failed())
                entries.append({QString::fromUtf8(name), type});
        }
        sendSnac(kServerList, 0x0007, {});
        emit serverList(entries);
    } else if (is(kBuddies, 0x000B)) {
        const QString number = QString::fromLatin1(reader.string8());
        reader.u16(); // warning level
        const TlvList tlvs = TlvList::Read(reader, reader.u16());
        if (!reader.failed() && !number.isEmpty())
            emit statusChanged(number, uint16_t(tlvs.u32(0x0006) & 0xFFFF));
    } else if (is(kBuddies, 0x000C)) {
        const QString number = QString::fromLatin1(reader.string8());
        if (!reader.failed() && !number.isEmpty())
            emit contactOffline(number);
    } else if (is(kMessaging, 0x0007)) {
        reader.skip(8); // cookie
        const uint16_t channel = reader.u16();
        const QString sender = QString::fromLatin1(reader.string8());
        reader.u16();                        // warning level
        TlvList::Read(reader, reader.u16()); // the sender's own details
        const TlvList tlvs = TlvList::Read(reader);
        if (reader.failed() && tlvs.all().isEmpty())
            return;
        if (channel == 1) {
            Reader fragments(tlvs.value(0x0002));
            while (fragments.remaining() >= 4) {
                const uint8_t id = fragments.u8();
                fragments.u8();
                Reader fragment(fragments.string16());
                if (id != 0x01)
                    continue;
                const uint16_t charset = fragment.u16();
                fragment.u16();
                if (!fragment.failed())
                    emit messageReceived(sender, MessageText(charset, fragment.rest()));
                break;
            }
        } else if (channel == 4) {
            Reader message(tlvs.value(0x0005));
            const QString from = QString::number(message.u32le());
            const uint8_t type = message.u8();
            message.u8(); // flags
            const QByteArray text = message.string16le();
            if (message.failed())
                return;
            if (type == 0x01) {
                emit messageReceived(from, MessageText(0, text));
            } else if (type == 0x04) {
                const qsizetype separator = text.indexOf('\xFE');
                emit urlReceived(
                    from, MessageText(0, separator < 0 ? text : text.left(separator)),
                    MessageText(0, separator < 0 ? QByteArray() : text.mid(separator + 1)));
            }
        }
    }
}
