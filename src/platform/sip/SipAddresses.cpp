// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sip/SipAddresses.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kLongest = 128;

} // namespace

QString SipDialTarget(const QString& dialled, const QString& domain)
{
    static const QRegularExpression dialCommand(QStringLiteral("^\\s*ATD[TP]?"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString target = dialled;
    target.remove(dialCommand);
    target = target.trimmed();
    if (target.isEmpty())
        return {};
    if (target.startsWith(QStringLiteral("sip:"), Qt::CaseInsensitive) ||
        target.startsWith(QStringLiteral("sips:"), Qt::CaseInsensitive))
        return target;
    if (target.contains(u'@'))
        return QStringLiteral("sip:") + target;
    // A telephone number as people write it: only what a keypad sends is kept.
    static const QRegularExpression decoration(QStringLiteral("[\\s\\-.()]"));
    target.remove(decoration);
    if (target.isEmpty() || domain.trimmed().isEmpty())
        return {};
    return QStringLiteral("sip:%1@%2").arg(target, domain.trimmed());
}

SipCallerId ParseSipCallerId(const QString& from, const QString& assertedIdentity)
{
    const QString identity = assertedIdentity.trimmed().isEmpty() ? from : assertedIdentity;
    // [display name] <sip:user@host;params> or a bare sip:user@host.
    static const QRegularExpression address(
        QStringLiteral(
            "^\\s*(?:\"((?:[^\"\\\\]|\\\\.)*)\"|([^<\"]*?))\\s*<?\\s*(?:sips?|tel):([^@;>\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = address.match(identity);
    if (!match.hasMatch())
        return {};
    QString name = match.captured(1).isNull() ? match.captured(2).trimmed() : match.captured(1);
    name.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return {match.captured(3).left(kLongest), name.left(kLongest)};
}

bool SipUdpPortFree(int port)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0)
        return true;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

QString SipStatusText(int code)
{
    struct Known {
        int code;
        const char* text; // UTF-8
    };
    static const Known kKnown[] = {
        {400, "собеседник не понял вызов"},
        {401, "собеседник требует вход по паролю"},
        {403, "вызов запрещён собеседником"},
        {404, "такого абонента нет по этому адресу"},
        {405, "собеседник не принимает такие вызовы"},
        {407, "прокси-сервер требует вход по паролю"},
        {408, "нет ответа: адрес недоступен или там никто не слушает"},
        {410, "абонента больше нет по этому адресу"},
        {415, "собеседник не понимает наш формат звука"},
        {480, "абонент сейчас недоступен"},
        {481, "собеседник не знает этого разговора"},
        {484, "адрес неполон"},
        {486, "абонент занят"},
        {487, "вызов отменён"},
        {488, "у собеседника нет общего с нами формата звука или видео"},
        {491, "встречный запрос, попробуйте ещё раз"},
        {500, "ошибка на стороне собеседника"},
        {501, "собеседник не умеет такие вызовы"},
        {502, "шлюз на пути к абоненту не отвечает как надо"},
        {503, "служба собеседника недоступна"},
        {504, "шлюз на пути к абоненту не дождался ответа"},
        {600, "абонент занят везде"},
        {603, "абонент отклонил вызов"},
        {604, "такого абонента нет нигде"},
        {606, "собеседник не может принять такой вызов"},
    };
    for (const Known& known : kKnown)
        if (known.code == code)
            return QString::fromUtf8(known.text);
    if (code >= 400 && code < 500)
        return QStringLiteral("вызов не принят (ошибка запроса)");
    if (code >= 500 && code < 600)
        return QStringLiteral("ошибка на стороне собеседника или сервера");
    if (code >= 600 && code < 700)
        return QStringLiteral("абонент отказался от вызова");
    return QStringLiteral("вызов не состоялся");
}
