// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/engine/IcqFamily.h"

#include "messenger/engine/OscarConnection.h"

#include <QTextDocumentFragment>

// Holds what the families share: the constructor ties a family number to the connection and the
// client, and send() puts that number on each command, so a subclass names only the subtype.
// Connection and client are kept as references and must outlive the family. The two free functions
// prepare texts for display, one from error codes and one from rich-text messages.
IcqFamily::IcqFamily(uint16_t family, OscarConnection& connection, IcqClient& client)
    : m_connection(connection)
    , m_client(client)
    , m_family(family)
{}

IcqFamily::~IcqFamily() = default;

// The default claims no refusal; a family that can tell what was refused overrides it.
bool IcqFamily::refused(const oscar::Snac&, uint16_t)
{
    return false;
}

bool IcqFamily::send(uint16_t subtype, const oscar::Writer& data, uint32_t* requestId)
{
    return m_connection.sendSnac(m_family, subtype, data, requestId);
}

// Codes that share a text are grouped. Where the code is shown it is in decimal: 0x000E reads as
// 14.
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

QString PlainText(const QString& text)
{
    // Trimming and ignoring case serve the test only: a text with spaces before "<HTML>" is
    // converted, while "<b>hi</b>" comes back unchanged, its own spaces included.
    if (text.trimmed().startsWith(QLatin1String("<html"), Qt::CaseInsensitive))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}
