// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqLogin.h"

#include "messenger/engine/OscarConnection.h"

#include <QCryptographicHash>

using namespace oscar;

namespace {

// What the MD5 login's hash is salted with, as the service defined it.
const QByteArray kHashSalt = "AOL Instant Messenger (SM)";

// Carries a login across two servers. greetLoginServer asks for a key, handle() answers it with a
// salted hash, and the reply brings the session server's address and a cookie; `redirected` passes
// the address on, and greetSessionServer presents the cookie there. The account has to be set
// before the first greeting. Refusals at either step are put into words by LoginErrorText and
// leave through `failed`, while SignOffText explains a session that the server ends later.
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

} // namespace

// The reason of TLV 9 (one or two bytes, as servers send it), an error code of TLV 8, or nothing
// at all in a frame without data.
QString SignOffText(const TlvList& tlvs)
{
    // An error code takes precedence over a reason when the frame has both.
    if (tlvs.has(0x0008))
        return LoginErrorText(tlvs.u16(0x0008));
    const QByteArray reason = tlvs.value(0x0009);
    // Two bytes are read high byte first, so a lone 01 and the pair 00 01 both give 1. The casts
    // keep bytes from 0x80 up from turning negative, which leaves -1 free to mean that no reason
    // came.
    const int code = reason.size() == 1   ? uint8_t(reason[0])
                     : reason.size() >= 2 ? (uint8_t(reason[0]) << 8) | uint8_t(reason[1])
                                          : -1;
    if (code == 1)
        return QStringLiteral("Под этим номером UIN вошли с другого компьютера.");
    if (code >= 0)
        return QStringLiteral("Сервер закрыл сеанс (причина %1).").arg(code);
    return QStringLiteral("Сервер закрыл сеанс.");
}

IcqLogin::IcqLogin(OscarConnection& connection, IcqClient& client)
    : IcqFamily(AuthorizationFamily, connection, client)
{}

// Only stores the account: the number is read for the key request and again for the login, the
// password when the key arrives.
void IcqLogin::setAccount(quint32 uin, const QString& password)
{
    m_uin = uin;
    m_password = password;
}

// The port also serves as the fallback when the login server's redirect names none.
void IcqLogin::setServer(const QString& host, quint16 port)
{
    m_host = host;
    m_port = port;
}

// The hello goes first, on the sign-on channel, and the key request follows as a SNAC. The number
// is sent as decimal text, not as a binary value.
void IcqLogin::greetLoginServer()
{
    m_connection.sendFlap(SignOn, Writer().u32(1).data());
    send(0x0006, Writer()
                     .tlv(0x0001, QByteArray::number(m_uin))
                     .tlv(0x004B, QByteArray())
                     .tlv(0x005A, QByteArray()));
}

// Works only after the login server's 0x0003 reply, since that is where m_cookie is filled.
void IcqLogin::greetSessionServer()
{
    m_connection.sendFlap(SignOn, Writer().u32(1).tlv(0x0006, m_cookie).data());
}

// Calling an empty std::function throws, so an owner that has set no callback is passed over.
void IcqLogin::fail(const QString& why)
{
    if (failed)
        failed(why);
}

void IcqLogin::handle(const Snac& snac)
{
    Reader reader(snac.data);
    if (snac.subtype == 0x0007) {
        // The server's key, which goes into the hash so that the answer fits this login only.
        const QByteArray key = reader.string16();
        // The inner hash goes on as its 16 raw bytes, not as hex text.
        const QByteArray passwordHash =
            QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Md5);
        // The server computes the same value, so the order is fixed: key, password hash, salt. The
        // password itself is not sent.
        const QByteArray hash = QCryptographicHash::hash(QByteArray(key + passwordHash + kHashSalt),
                                                         QCryptographicHash::Md5);
        send(0x0002, Writer()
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
        // Stored before `redirected` is called, because the greeting on the next server needs it.
        m_cookie = tlvs.value(0x0006);
        // The login has succeeded only when there is no error code and both the address and the
        // cookie are present; lacking either one counts as a refusal.
        if (tlvs.has(0x0008) || bos.isEmpty() || m_cookie.isEmpty()) {
            fail(LoginErrorText(tlvs.u16(0x0008)));
            return;
        }
        // Splits at the last colon: "bos:443" gives host "bos" and port 443, while "bos" alone
        // keeps the port set for the login server.
        const qsizetype colon = bos.lastIndexOf(':');
        const QString host = QString::fromLatin1(colon < 0 ? bos : bos.left(colon));
        const quint16 port = colon < 0 ? m_port : quint16(bos.mid(colon + 1).toUShort());
        if (redirected)
            redirected(host, port);
    } else if (snac.subtype == 0x0001) {
        // A SNAC error starts with its code, which is looked up in the same table as the login's
        // own codes.
        fail(LoginErrorText(reader.u16()));
    }
}
