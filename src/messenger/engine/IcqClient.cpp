// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqClient.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocumentFragment>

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

// Why the server refused a command (the code of a SNAC error, x,01).
QString SnacErrorText(uint16_t code)
{
    switch (code) {
    case 0x0002:
    case 0x0003:
        return QStringLiteral("сообщения шли слишком часто");
    case 0x0004:
        return QStringLiteral("адресат не в сети");
    case 0x0005:
    case 0x0013:
        return QStringLiteral("служба или адресат временно недоступны");
    case 0x0009:
        return QStringLiteral("программа адресата этого не поддерживает");
    case 0x000A:
        return QStringLiteral("программа адресата отказалась принять сообщение");
    case 0x000E:
    case 0x000D:
    case 0x0001:
        return QStringLiteral("сервер не принял запрос (код %1)").arg(code);
    case 0x0010:
        return QStringLiteral("адресат не принимает сообщения от вас");
    case 0x0011:
        return QStringLiteral("у вас слишком много предупреждений");
    case 0x0012:
        return QStringLiteral("у адресата слишком много предупреждений");
    case 0x0014:
        return QStringLiteral("ничего не найдено");
    case 0x0017:
        return QStringLiteral("очередь сервера переполнена");
    default:
        return QStringLiteral("сервер отказал (код %1)").arg(code);
    }
}

// Outgoing texts: ASCII as it is; to a contact who is online, UTF-16, which carries every
// language; to one who is not, the Cyrillic code page when it holds the text, for a server
// keeps an offline message as bytes with no word of their charset, and the code page is what
// Russian clients read such bytes as.
constexpr uint16_t kCharsetAscii = 0x0000;
constexpr uint16_t kCharsetLocal = 0x0003;
std::pair<uint16_t, QByteArray> OutgoingText(const QString& text, bool recipientOnline)
{
    QStringEncoder utf16(QStringEncoder::Utf16BE);
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return {kCharsetAscii, text.toLatin1()};
    if (recipientOnline)
        return {kCharsetUnicode, utf16(text)};
    QStringEncoder cp1251("windows-1251");
    const QByteArray bytes = cp1251.isValid() ? cp1251(text) : QByteArray();
    if (cp1251.isValid() && !cp1251.hasError())
        return {kCharsetLocal, bytes};
    return {kCharsetUnicode, utf16(text)};
}

// How many refused messages the session can still name: older ones are forgotten.
constexpr qsizetype kRememberedMessages = 256;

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
    connect(&m_registration, &IcqRegistration::granted, this, &IcqClient::newUinGranted);
    connect(&m_registration, &IcqRegistration::refused, this, &IcqClient::newUinRefused);
    m_queueTimer.setSingleShot(true);
    connect(&m_queueTimer, &QTimer::timeout, this, &IcqClient::drainQueue);
    m_clock.start();
}

IcqClient::~IcqClient()
{
    m_state = State::Offline;
    m_awaitingServerList = false;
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
    m_awaitingServerList = false;
    m_socket.abort();
    m_reader = FlapReader();
    // Each server connection has rates and a queue of its own.
    m_queue.clear();
    m_queueTimer.stop();
    m_pacer = RatePacer();
    m_paused = false;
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
    m_queue.clear();
    m_queueTimer.stop();
    m_sentMessages.clear();
    m_paused = false;
}

void IcqClient::fail(const QString& why)
{
    dropConnection();
    if (!why.isEmpty())
        emit error(why);
    emit connectionFailed();
}

bool IcqClient::sendMessagePart(const QString& number, const QString& text)
{
    QByteArray cookie(8, '\0');
    QRandomGenerator::global()->generate(cookie.begin(), cookie.end());
    const auto [charset, body] = OutgoingText(text, m_statuses.contains(number));
    Writer fragment;
    fragment.u16(charset).u16(0).bytes(body);
    Writer fragments;
    fragments.u8(0x05).u8(0x01).string16(QByteArray(1, 0x01)); // features: text
    fragments.u8(0x01).u8(0x01).string16(fragment.data());
    Writer message;
    message.bytes(cookie)
        .u16(1)
        .string8(number.toLatin1())
        .tlv(0x0002, fragments)
        .tlv(0x0003, QByteArray())  // the server acknowledges the message
        .tlv(0x0006, QByteArray()); // kept by the server while the contact is offline
    uint32_t requestId = 0;
    if (fragment.failed() || !sendSnac(kMessaging, 0x0006, message, &requestId))
        return false;
    m_sentMessages.insert(requestId, {number, text});
    // Request ids grow: the oldest are those furthest below the newest.
    if (m_sentMessages.size() > kRememberedMessages)
        m_sentMessages.removeIf([requestId](const auto& entry) {
            return entry.key() + kRememberedMessages <= requestId;
        });
    return true;
}

bool IcqClient::IsContactName(const QString& number)
{
    if (number.isEmpty() || number.size() > 0xFF || number.front() == u' ' || number.back() == u' ')
        return false;
    for (const QChar c : number)
        if (c.unicode() < u' ' || c.unicode() > u'~')
            return false;
    return true;
}

bool IcqClient::addContact(const QString& number)
{
    if (!IsContactName(number) || m_contacts.contains(number))
        return false;
    m_contacts.append(number);
    if (loggedIn())
        sendSnac(kBuddies, 0x0004, Writer().string8(number.toLatin1()));
    return true;
}

void IcqClient::removeContact(const QString& number)
{
    m_contacts.removeAll(number);
    if (loggedIn())
        sendSnac(kBuddies, 0x0005, Writer().string8(number.toLatin1()));
}

bool IcqClient::sendMessage(const QString& number, const QString& text)
{
    if (!loggedIn() || number.toLatin1().size() > 0xFF)
        return false;
    // The lengths inside a message are 16 bits: a long text goes as several messages, each well
    // within them, cut where no character is split in two.
    bool sent = true;
    for (qsizetype at = 0; at < text.size() && sent;) {
        qsizetype count = std::min<qsizetype>(kLongestMessagePart, text.size() - at);
        if (at + count < text.size() && text.at(at + count - 1).isHighSurrogate())
            --count;
        sent = sendMessagePart(number, text.mid(at, count));
        at += count;
    }
    if (sent && HasAwayMessage(m_statuses.value(number, 0xFFFF)))
        requestAwayMessage(number);
    return sent;
}

void IcqClient::requestAwayMessage(const QString& number)
{
    if (loggedIn())
        sendSnac(kLocation, 0x0005, Writer().u16(0x0003).string8(number.toLatin1()));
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
        away = icqdir::Text(text);
    }
    if (away.trimmed().startsWith(QLatin1String("<html"), Qt::CaseInsensitive))
        away = QTextDocumentFragment::fromHtml(away).toPlainText();
    if (!away.isEmpty())
        emit awayMessage(number, away);
}

bool IcqClient::sendDirectoryFrame(const std::optional<QByteArray>& frame)
{
    if (!frame)
        return false;
    const bool sent = sendSnac(kDirectory, 0x0002, Writer().tlv(0x0001, *frame));
    if (sent)
        ++m_directorySequence;
    return sent;
}

bool IcqClient::sendDirectoryRequest(uint16_t subtype, const QByteArray& payload)
{
    if (!loggedIn())
        return false;
    return sendDirectoryFrame(icqdir::MetaRequest(m_uin, m_directorySequence, subtype, payload));
}

bool IcqClient::requestInfo(const QString& number)
{
    bool ok = false;
    const quint32 uin = number.toUInt(&ok);
    if (!ok || !loggedIn())
        return false;
    m_infoRequests.insert(m_directorySequence, number);
    return sendDirectoryRequest(icqdir::FullInfoRequest, icqdir::InfoPayload(uin));
}

bool IcqClient::searchByNumber(quint32 number)
{
    return sendDirectoryRequest(icqdir::SearchByNumberRequest, icqdir::NumberSearchPayload(number));
}

bool IcqClient::searchByEmail(const QString& email)
{
    return sendDirectoryRequest(icqdir::SearchByEmailRequest, icqdir::EmailSearchPayload(email));
}

bool IcqClient::searchByName(const QString& nick, const QString& first, const QString& last)
{
    return sendDirectoryRequest(icqdir::SearchByNameRequest,
                                icqdir::NameSearchPayload(nick, first, last));
}

bool IcqClient::searchRandom(int group)
{
    return sendDirectoryRequest(icqdir::RandomSearchRequest, icqdir::RandomSearchPayload(group));
}

bool IcqClient::searchWhitePages(const IcqWhitePagesQuery& query)
{
    return sendDirectoryRequest(icqdir::WhitePagesRequest, icqdir::WhitePagesPayload(query));
}

void IcqClient::handleDirectoryReply(const QByteArray& block)
{
    const std::optional<icqdir::Reply> reply = icqdir::ParseReply(block);
    if (!reply)
        return;
    switch (reply->kind) {
    case icqdir::kOfflineMessage:
        if (const auto message = icqdir::ParseOfflineMessage(reply->body))
            emit offlineMessageReceived(*message);
        break;
    case icqdir::kEndOfOfflineMessages:
        // All of them have come: the server may forget them.
        sendDirectoryFrame(
            icqdir::Request(m_uin, icqdir::kDeleteOfflineMessages, m_directorySequence));
        break;
    case icqdir::kMetaReply:
        handleMetaReply(*reply);
        break;
    default:
        break;
    }
}

void IcqClient::handleMetaReply(const icqdir::Reply& reply)
{
    using namespace icqdir;
    if (IsSearchReply(reply.command)) {
        const std::optional<IcqFoundUser> user =
            reply.success ? ParseFoundUser(reply.command, reply.body) : std::nullopt;
        if (user)
            emit userFound(*user);
        else if (!reply.success)
            emit userNotFound();
        return;
    }
    const QString number = m_infoRequests.value(reply.sequence);
    if (number.isEmpty() || !reply.success)
        return;
    switch (reply.command) {
    case GeneralReply:
        if (const auto info = ParseGeneralInfo(number, reply.body))
            emit generalInfo(*info);
        break;
    case MoreReply:
        if (const auto info = ParseMoreInfo(number, reply.body))
            emit moreInfo(*info);
        break;
    case WorkReply:
        if (const auto info = ParseWorkInfo(number, reply.body))
            emit workInfo(*info);
        break;
    case AboutReply:
        if (const auto about = ParseAbout(reply.body))
            emit aboutInfo(number, *about);
        break;
    case InterestsReply:
        if (const auto entries = ParseInterests(reply.body))
            emit interestsInfo(number, *entries);
        break;
    case BackgroundReply:
        // The last part of the information: the request is done with.
        m_infoRequests.remove(reply.sequence);
        if (const auto background = ParseBackground(reply.body))
            emit backgroundInfo(number, background->first, background->second);
        break;
    default:
        break;
    }
}

void IcqClient::registerNewUin(const QString& password)
{
    m_registration.start(m_host, m_port, password);
}

bool IcqClient::sendFlap(uint8_t channel, const QByteArray& data)
{
    const QByteArray frame = EncodeFlap(channel, m_sequence, data);
    if (frame.isEmpty())
        return false;
    ++m_sequence;
    m_socket.write(frame);
    return true;
}

bool IcqClient::sendSnac(uint16_t family, uint16_t subtype, const Writer& data, uint32_t* requestId)
{
    const Snac snac{family, subtype, 0, ++m_requestId, data.data()};
    // A command whose lengths would lie, or that no frame can carry, is not sent at all.
    if (data.failed() || snac.encode().size() > kLongestField)
        return false;
    if (requestId)
        *requestId = snac.requestId;
    m_queue.enqueue({snac});
    drainQueue();
    return true;
}

void IcqClient::drainQueue()
{
    while (!m_queue.isEmpty() && m_socket.state() == QAbstractSocket::ConnectedState) {
        const Snac& snac = m_queue.head().snac;
        // Only what the session is set up by goes while the server pauses it.
        if (m_paused && snac.family != kGeneric)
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

void IcqClient::handleSnacError(const Snac& snac, uint16_t code)
{
    if (snac.family == kMessaging) {
        const auto sent = m_sentMessages.constFind(snac.requestId);
        if (sent != m_sentMessages.cend()) {
            emit messageRefused(sent->number, sent->text, SnacErrorText(code));
            return;
        }
    }
    if (snac.family == kDirectory) {
        emit userNotFound();
        return;
    }
    emit notice(QStringLiteral("Сервер не выполнил команду: %1.").arg(SnacErrorText(code)));
}

void IcqClient::handleRateNotice(Reader& reader)
{
    const uint16_t code = reader.u16();
    const bool withTimeAndState = reader.remaining() >= 35;
    if (const std::optional<RateClass> rateClass = RateClass::Read(reader, withTimeAndState))
        m_pacer.update(*rateClass);
    switch (code) {
    case 2:
        emit notice(QStringLiteral("Сервер предупреждает: команды идут слишком часто. "
                                   "Отправка замедлена."));
        break;
    case 3:
        emit notice(QStringLiteral("Сервер ограничил частоту команд: сообщения ждут своей "
                                   "очереди."));
        break;
    case 4:
        emit notice(QStringLiteral("Сервер снял ограничение частоты команд."));
        break;
    default:
        break;
    }
    drainQueue();
}

void IcqClient::sendStatus()
{
    sendSnac(kGeneric, 0x001E, Writer().tlv32(0x0006, m_status));
}

void IcqClient::receive(const QByteArray& bytes, bool fromLoginServer)
{
    if (m_state == State::Offline)
        m_state = fromLoginServer ? State::LoginServer : State::BosServer;
    m_reader.append(bytes);
    readSocket();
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
                         .tlv(0x004B, QByteArray())
                         .tlv(0x005A, QByteArray()));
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
                     .tlv(0x004C, QByteArray()) // the password is hashed before salting
                     .tlv(0x0003, "ICQ Client")
                     .tlv16(0x0016, 0x010A)
                     .tlv16(0x0017, 6)
                     .tlv16(0x0018, 5)
                     .tlv16(0x0019, 0)
                     .tlv16(0x001A, 1000)
                     .tlv32(0x0014, 0x7535)
                     .tlv(0x000F, "ru")
                     .tlv(0x000E, "ru"));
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
        sendSnac(kBuddies, 0x0004, buddies);
    sendStatus();
    Writer ready;
    for (uint16_t family : {0x0001, 0x0002, 0x0003, 0x0004, 0x0013, 0x0015})
        ready.u16(family).u16(family == 0x0001 || family == 0x0013 ? 4 : 1).u32(0x0110047B);
    sendSnac(kGeneric, 0x0002, ready);
    m_state = State::Online;
    emit loggedInEvent();
    // What was sent while the user was away; deleted on the server once all of it has come.
    if (loggedIn())
        sendDirectoryFrame(
            icqdir::Request(m_uin, icqdir::kOfflineMessagesRequest, m_directorySequence));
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
        sendSnac(kGeneric, 0x0017, versions);
    } else if (is(kGeneric, 0x0018)) {
        sendSnac(kGeneric, 0x0006, Writer());
    } else if (is(kGeneric, 0x0007)) {
        // The rate classes pace what follows; they are acknowledged as they came, then the
        // session is set up.
        Writer ack;
        if (const std::optional<RateTable> table = RateTable::Parse(snac.data)) {
            m_pacer.setTable(*table);
            for (const RateClass& rateClass : table->classes)
                ack.u16(rateClass.id);
        } else {
            const uint16_t classes = reader.u16();
            for (uint16_t id = 1; id <= classes && id < 64; ++id)
                ack.u16(id);
        }
        sendSnac(kGeneric, 0x0008, ack);
        // The server's contact list first: the session is ready once it has come and is in
        // force, for a server keeps to the stored list only when it is activated before the
        // client says it is ready. A server that sends no list is not waited for long.
        sendSnac(kServerList, 0x0004, Writer());
        m_awaitingServerList = true;
        QTimer::singleShot(kServerListWaitMs, this, [this] {
            if (m_awaitingServerList)
                finishLogin();
        });
    } else if (is(kGeneric, 0x000A)) {
        handleRateNotice(reader);
    } else if (is(kGeneric, 0x000B)) {
        m_paused = true;
        emit notice(QStringLiteral("Сервер приостановил сеанс: сообщения ждут, пока он не "
                                   "продолжит."));
    } else if (is(kGeneric, 0x000D)) {
        m_paused = false;
        emit notice(QStringLiteral("Сервер продолжил сеанс."));
        drainQueue();
    } else if (snac.subtype == 0x0001) {
        handleSnacError(snac, reader.u16());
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
        sendSnac(kServerList, 0x0007, Writer());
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
