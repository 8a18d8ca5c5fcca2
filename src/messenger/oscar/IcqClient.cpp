// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/oscar/IcqClient.h"

#include "messenger/oscar/IcqCodes.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace oscar;

namespace {

// SNAC families and the commands used.
constexpr uint16_t kGeneric = 0x0001;
constexpr uint16_t kLocation = 0x0002;
constexpr uint16_t kBuddies = 0x0003;
constexpr uint16_t kMessaging = 0x0004;
constexpr uint16_t kServerList = 0x0013;
constexpr uint16_t kDirectory = 0x0015;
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
    case 0x0002:
    case 0x0010:
        return QStringLiteral("Служба временно недоступна; попробуйте позже.");
    case 0x0006:
        return QStringLiteral("Сервер не понял запрос на вход.");
    case 0x0007:
        return QStringLiteral("Такой учётной записи нет.");
    case 0x0008:
        return QStringLiteral("Учётная запись удалена.");
    case 0x0009:
        return QStringLiteral("Срок действия учётной записи истёк.");
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x000E:
    case 0x000F:
    case 0x0012:
    case 0x0013:
    case 0x0014:
    case 0x0015:
    case 0x001A:
        return QStringLiteral("Внутренняя ошибка сервера (код %1); попробуйте позже.").arg(code);
    case 0x0011:
        return QStringLiteral("Номер UIN заблокирован сервером.");
    case 0x0016:
    case 0x0017:
        return QStringLiteral("С этого адреса подключено слишком много пользователей.");
    case 0x0018:
    case 0x001D:
        return QStringLiteral("Сервер просит подключаться реже; попробуйте позже.");
    case 0x0019:
        return QStringLiteral("На этого пользователя слишком много предупреждений.");
    case 0x001B:
        return QStringLiteral("Сервер не принимает эту версию программы.");
    case 0x001C:
        return QStringLiteral("Сервер советует обновить программу.");
    case 0x001E:
        return QStringLiteral("Сервер не может сейчас зарегистрировать вход; попробуйте через "
                              "несколько минут.");
    case 0x0020:
        return QStringLiteral("Неверный код SecurID.");
    case 0x0022:
        return QStringLiteral("Учётная запись приостановлена из-за возраста владельца.");
    default:
        return QStringLiteral("Сервер отказал во входе (код %1).").arg(code);
    }
}

// Why the server ended the session, from its sign-off frame: the reason of TLV 9 (one or two
// bytes, as servers send it), an error code of TLV 8, or nothing at all in a frame without data.
QString SignOffText(const oscar::TlvList& tlvs)
{
    if (tlvs.has(0x0008))
        return LoginErrorText(tlvs.u16(0x0008));
    const QByteArray reason = tlvs.value(0x0009);
    const int code = reason.size() == 1   ? uint8_t(reason[0])
                     : reason.size() >= 2 ? (uint8_t(reason[0]) << 8) | uint8_t(reason[1])
                                          : -1;
    if (code == 1)
        return QStringLiteral("Под этим номером UIN вошли с другого компьютера.");
    if (code >= 0)
        return QStringLiteral("Сервер закрыл сеанс (причина %1).").arg(code);
    return QStringLiteral("Сервер закрыл сеанс.");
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

// The directory's requests and replies, inside SNAC 15,02 and 15,03.
constexpr uint16_t kDirectoryRequest = 0x07D0;
constexpr uint16_t kDirectoryReply = 0x07DA;
constexpr uint8_t kDirectorySuccess = 0x0A;
enum DirectoryCommand : uint16_t {
    FullInfoRequest = 0x04B2,
    SearchByNameRequest = 0x0515,
    SearchByNumberRequest = 0x051F,
    SearchByEmailRequest = 0x0529,
    WhitePagesRequest = 0x0533,
    RandomSearchRequest = 0x074E,
    GeneralReply = 0x00C8,
    WorkReply = 0x00D2,
    MoreReply = 0x00DC,
    AboutReply = 0x00E6,
    InterestsReply = 0x00F0,
    BackgroundReply = 0x00FA,
    FoundReply = 0x01A4,
    LastFoundReply = 0x01AE,
    RandomFoundReply = 0x0366,
};

// The directory's texts: UTF-8 from clients that write it, the Cyrillic code page from the
// older ones.
QString DirectoryText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1251("windows-1251");
        text = cp1251.isValid() ? cp1251(bytes) : QString::fromLatin1(bytes);
    }
    return text;
}

QByteArray DirectoryBytes(const QString& text)
{
    return text.trimmed().toUtf8();
}

// Entries of a category code and keywords, as "name=keywords".
QStringList CategoryEntries(Reader& reader, std::span<const IcqCode> table)
{
    QStringList entries;
    const uint8_t count = reader.u8();
    for (uint8_t i = 0; i < count && !reader.failed(); ++i) {
        const uint16_t code = reader.u16le();
        const QString keywords = DirectoryText(reader.string16le());
        if (!reader.failed())
            entries << IcqNameOf(table, code) + u'=' + keywords;
    }
    return entries;
}

// Statuses whose owner has left an away message.
bool HasAwayMessage(uint16_t status)
{
    return status != 0xFFFF && (status & (0x0001 | 0x0002 | 0x0004 | 0x0010)) != 0;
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
    m_awaitingServerList = false;
    m_socket.abort();
    if (m_registration) {
        m_registration->disconnect(this);
        m_registration->abort();
    }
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
    m_awaitingServerList = false;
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
    m_socket.flush();
    dropConnection();
}

void IcqClient::dropConnection()
{
    m_state = State::Offline;
    m_awaitingServerList = false;
    m_socket.abort();
    m_statuses.clear();
    m_infoRequests.clear();
}

void IcqClient::fail(const QString& why)
{
    dropConnection();
    if (!why.isEmpty())
        emit error(why);
    emit connectionFailed();
}

void IcqClient::sendMessagePart(const QString& number, const QString& text)
{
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
    // The lengths inside a message are 16 bits: a long text goes as several messages, each well
    // within them, cut where no character is split in two.
    for (qsizetype at = 0; at < text.size();) {
        qsizetype count = std::min<qsizetype>(kLongestMessagePart, text.size() - at);
        if (at + count < text.size() && text.at(at + count - 1).isHighSurrogate())
            --count;
        sendMessagePart(number, text.mid(at, count));
        at += count;
    }
    if (HasAwayMessage(m_statuses.value(number, 0xFFFF)))
        requestAwayMessage(number);
    return true;
}

void IcqClient::requestAwayMessage(const QString& number)
{
    if (loggedIn())
        sendSnac(kLocation, 0x0005, Writer().u16(0x0003).string8(number.toLatin1()).data());
}

void IcqClient::handleAwayReply(Reader& reader)
{
    const QString number = QString::fromLatin1(reader.string8());
    reader.u16(); // warning level
    TlvList::Read(reader, reader.u16());
    const TlvList tlvs = TlvList::Read(reader);
    if (reader.failed() || number.isEmpty() || !tlvs.has(0x0004))
        return;
    const QByteArray type = tlvs.value(0x0003);
    const QByteArray text = tlvs.value(0x0004);
    QString away;
    if (type.contains("unicode-2")) {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        away = utf16(text);
    } else {
        away = DirectoryText(text);
    }
    if (away.trimmed().startsWith(QLatin1String("<html"), Qt::CaseInsensitive))
        away = QTextDocumentFragment::fromHtml(away).toPlainText();
    if (!away.isEmpty())
        emit awayMessage(number, away);
}

bool IcqClient::sendDirectoryRequest(uint16_t subtype, const QByteArray& payload)
{
    if (!loggedIn())
        return false;
    const QByteArray inner = Writer()
                                 .u32le(m_uin)
                                 .u16le(kDirectoryRequest)
                                 .u16le(m_directorySequence)
                                 .u16le(subtype)
                                 .bytes(payload)
                                 .data();
    sendSnac(
        kDirectory, 0x0002,
        Writer().tlv(0x0001, Writer().u16le(uint16_t(inner.size())).bytes(inner).data()).data());
    ++m_directorySequence;
    return true;
}

bool IcqClient::requestInfo(const QString& number)
{
    bool ok = false;
    const quint32 uin = number.toUInt(&ok);
    if (!ok || !loggedIn())
        return false;
    m_infoRequests.insert(m_directorySequence, number);
    return sendDirectoryRequest(FullInfoRequest, Writer().u32le(uin).data());
}

bool IcqClient::searchByNumber(quint32 number)
{
    return sendDirectoryRequest(SearchByNumberRequest, Writer().u32le(number).data());
}

bool IcqClient::searchByEmail(const QString& email)
{
    return sendDirectoryRequest(SearchByEmailRequest,
                                Writer().string16le(DirectoryBytes(email)).data());
}

bool IcqClient::searchByName(const QString& nick, const QString& first, const QString& last)
{
    // The server reads the first name, the last name, then the nick.
    return sendDirectoryRequest(SearchByNameRequest, Writer()
                                                         .string16le(DirectoryBytes(first))
                                                         .string16le(DirectoryBytes(last))
                                                         .string16le(DirectoryBytes(nick))
                                                         .data());
}

bool IcqClient::searchRandom(int group)
{
    return sendDirectoryRequest(RandomSearchRequest, Writer().u16le(uint16_t(group)).data());
}

bool IcqClient::searchWhitePages(const IcqWhitePagesQuery& query)
{
    const QByteArray payload =
        Writer()
            .string16le(DirectoryBytes(query.first))
            .string16le(DirectoryBytes(query.last))
            .string16le(DirectoryBytes(query.nick))
            .string16le(DirectoryBytes(query.email))
            .u16le(uint16_t(query.minAge))
            .u16le(uint16_t(query.maxAge))
            .u8(uint8_t(query.gender))
            .u8(uint8_t(IcqCodeOf(IcqLanguages(), query.language)))
            .string16le(DirectoryBytes(query.city))
            .string16le({}) // state
            .u16le(uint16_t(IcqCodeOf(IcqCountries(), query.country)))
            .string16le(DirectoryBytes(query.company))
            .string16le(DirectoryBytes(query.department))
            .string16le(DirectoryBytes(query.position))
            .u16le(uint16_t(IcqCodeOf(IcqOccupations(), query.occupation)))
            .u16le(uint16_t(IcqCodeOf(IcqPastKinds(), query.pastKind)))
            .string16le(DirectoryBytes(query.pastKeywords))
            .u16le(0) // interests: any, with the general keywords
            .string16le(DirectoryBytes(query.keywords))
            .u16le(uint16_t(IcqCodeOf(IcqOrganizations(), query.organization)))
            .string16le(DirectoryBytes(query.organizationKeywords))
            .u16le(0) // home page category
            .string16le({})
            .u8(query.onlineOnly ? 1 : 0)
            .data();
    return sendDirectoryRequest(WhitePagesRequest, payload);
}

void IcqClient::handleDirectoryReply(const QByteArray& block)
{
    Reader reader(block);
    reader.u16le(); // length
    reader.u32le(); // our number
    const uint16_t type = reader.u16le();
    const uint16_t sequence = reader.u16le();
    const uint16_t subtype = reader.u16le();
    const uint8_t result = reader.u8();
    if (reader.failed() || type != kDirectoryReply)
        return;
    const bool searchReply =
        subtype == FoundReply || subtype == LastFoundReply || subtype == RandomFoundReply;
    if (result != kDirectorySuccess) {
        if (searchReply)
            emit userNotFound();
        return;
    }
    const auto string = [&reader] {
        return DirectoryText(reader.string16le());
    };
    if (searchReply) {
        IcqFoundUser user;
        if (subtype == RandomFoundReply) {
            user.number = QString::number(reader.u32le());
            user.status = 1; // the random search finds users who are online
            user.complete = true;
        } else {
            reader.u16le(); // length
            user.number = QString::number(reader.u32le());
            user.nick = string();
            user.first = string();
            user.last = string();
            user.email = string();
            reader.u8(); // authorization
            user.status = reader.u16le();
            user.gender = reader.u8();
            user.age = reader.u16le();
            user.complete = subtype == LastFoundReply;
        }
        if (!reader.failed())
            emit userFound(user);
        return;
    }
    const QString number = m_infoRequests.value(sequence);
    if (number.isEmpty())
        return;
    switch (subtype) {
    case GeneralReply: {
        IcqGeneralInfo info;
        info.number = number;
        info.nick = string();
        info.first = string();
        info.last = string();
        info.email = string();
        info.city = string();
        info.state = string();
        info.phone = string();
        info.fax = string();
        info.street = string();
        info.cellular = string();
        info.zip = string();
        info.country = IcqNameOf(IcqCountries(), reader.u16le());
        info.timezone = int8_t(reader.u8());
        if (!reader.failed())
            emit generalInfo(info);
        break;
    }
    case MoreReply: {
        IcqMoreInfo info;
        info.number = number;
        info.age = reader.u16le();
        info.gender = reader.u8();
        info.homepage = string();
        info.birthYear = reader.u16le();
        info.birthMonth = reader.u8();
        info.birthDay = reader.u8();
        info.language1 = IcqNameOf(IcqLanguages(), reader.u8());
        info.language2 = IcqNameOf(IcqLanguages(), reader.u8());
        info.language3 = IcqNameOf(IcqLanguages(), reader.u8());
        if (!reader.failed())
            emit moreInfo(info);
        break;
    }
    case WorkReply: {
        IcqWorkInfo info;
        info.number = number;
        info.city = string();
        info.state = string();
        info.phone = string();
        info.fax = string();
        info.address = string();
        info.zip = string();
        info.country = IcqNameOf(IcqCountries(), reader.u16le());
        info.company = string();
        info.department = string();
        info.position = string();
        info.occupation = IcqNameOf(IcqOccupations(), reader.u16le());
        info.homepage = string();
        if (!reader.failed())
            emit workInfo(info);
        break;
    }
    case AboutReply: {
        const QString about = string();
        if (!reader.failed())
            emit aboutInfo(number, about);
        break;
    }
    case InterestsReply: {
        const QStringList entries = CategoryEntries(reader, IcqInterests());
        if (!reader.failed())
            emit interestsInfo(number, entries);
        break;
    }
    case BackgroundReply: {
        // The last part of the information: the request is done with.
        m_infoRequests.remove(sequence);
        const QStringList pasts = CategoryEntries(reader, IcqPastKinds());
        const QStringList affiliations = CategoryEntries(reader, IcqOrganizations());
        if (!reader.failed())
            emit backgroundInfo(number, pasts, affiliations);
        break;
    }
    default:
        break;
    }
}

void IcqClient::registerNewUin(const QString& password)
{
    if (m_registration) {
        m_registration->disconnect(this);
        m_registration->abort();
    }
    m_registration = std::make_unique<QTcpSocket>();
    m_registrationReader = FlapReader();
    m_registrationPassword = password;
    QTcpSocket* socket = m_registration.get();
    connect(socket, &QTcpSocket::readyRead, this, &IcqClient::readRegistration);
    const auto refused = [this, socket] {
        if (m_registration.get() != socket)
            return;
        // Away from the socket's own signal: it goes after its signal is over.
        m_registration.release()->deleteLater();
        emit newUinRefused();
    };
    connect(socket, &QTcpSocket::disconnected, this, refused);
    connect(socket, &QTcpSocket::errorOccurred, this, refused);
    socket->connectToHost(m_host, m_port);
}

void IcqClient::readRegistration()
{
    QTcpSocket* socket = m_registration.get();
    if (!socket)
        return;
    m_registrationReader.append(socket->readAll());
    uint16_t sequence = 1;
    while (const std::optional<Flap> flap = m_registrationReader.next()) {
        if (flap->channel == SignOn) {
            const uint32_t cookie = QRandomGenerator::global()->generate();
            const QByteArray request = Writer()
                                           .u32(0)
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
                                           .string16le(m_registrationPassword.toUtf8())
                                           .u32le(cookie)
                                           .u32(0)
                                           .data();
            socket->write(EncodeFlap(SignOn, sequence++, Writer().u32(1).data()));
            socket->write(EncodeFlap(
                SnacData, sequence++,
                Snac{kAuthorization, 0x0004, 0, 1, Writer().tlv(0x0001, request).data()}.encode()));
            continue;
        }
        const std::optional<Snac> snac =
            flap->channel == SnacData ? Snac::Parse(flap->data) : std::nullopt;
        if (!snac || snac->family != kAuthorization)
            continue;
        quint32 uin = 0;
        if (snac->subtype == 0x0005) {
            Reader reader(snac->data);
            Reader answer(TlvList::Read(reader).value(0x0001));
            answer.skip(46);
            uin = answer.u32le();
        } else if (snac->subtype != 0x0001) {
            continue;
        }
        m_registration.release()->deleteLater();
        socket->abort();
        if (uin != 0)
            emit newUinGranted(uin);
        else
            emit newUinRefused();
        return;
    }
    if (m_registrationReader.broken()) {
        m_registration.release()->deleteLater();
        socket->abort();
        emit newUinRefused();
    }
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
        fail(SignOffText(TlvList::Read(reader)));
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
        m_awaitingServerList = false;
    } else if (snac.subtype == 0x0001) {
        fail(LoginErrorText(reader.u16()));
    }
}

void IcqClient::finishLogin()
{
    if (!m_awaitingServerList)
        return;
    m_awaitingServerList = false;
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
        // The server's contact list first: the session is ready once it has come and is in
        // force, for a server keeps to the stored list only when it is activated before the
        // client says it is ready. A server that sends no list is not waited for long.
        sendSnac(kServerList, 0x0004, {});
        m_awaitingServerList = true;
        QTimer::singleShot(kServerListWaitMs, this, [this] {
            if (m_awaitingServerList)
                finishLogin();
        });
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
        // The last part of the list (the flags say when more follows) makes the session ready.
        if (!(snac.flags & 0x0001))
            finishLogin();
    } else if (is(kBuddies, 0x000B)) {
        const QString number = QString::fromLatin1(reader.string8());
        reader.u16(); // warning level
        const TlvList tlvs = TlvList::Read(reader, reader.u16());
        if (!reader.failed() && !number.isEmpty()) {
            const auto status = uint16_t(tlvs.u32(0x0006) & 0xFFFF);
            m_statuses.insert(number, status);
            emit statusChanged(number, status);
        }
    } else if (is(kBuddies, 0x000C)) {
        const QString number = QString::fromLatin1(reader.string8());
        m_statuses.remove(number);
        if (!reader.failed() && !number.isEmpty())
            emit contactOffline(number);
    } else if (is(kLocation, 0x0006)) {
        handleAwayReply(reader);
    } else if (is(kDirectory, 0x0003)) {
        handleDirectoryReply(TlvList::Read(reader).value(0x0001));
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
            // The number inside the message is the sender's own word; the server's field
            // above is who sent it.
            message.u32le();
            const QString& from = sender;
            const uint8_t type = message.u8();
            message.u8(); // flags
            const QByteArray text = message.string16le();
            if (message.failed() || from.isEmpty())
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
