// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/SmtpClient.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr qsizetype kLongestReply = 1 << 20;

} // namespace

QByteArray DotStuffed(const QByteArray& message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 50 + 8);
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = message.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = message.size();
        qsizetype length = end - start;
        if (length > 0 && message.at(start + length - 1) == '\r')
            --length;
        if (length > 0 && message.at(start) == '.')
            out.append('.');
        out.append(message.constData() + start, length);
        out.append("\r\n");
        start = end + 1;
    }
    out.append(".\r\n");
    return out;
}

bool SmtpClient::readReply(int* code, QByteArray* text)
{
    text->clear();
    QByteArray line;
    for (;;) {
        if (!m_connection.readLine(&line, &m_error))
            return false;
        bool ok = false;
        const int lineCode = line.left(3).toInt(&ok);
        if (!ok || line.size() < 3) {
            m_connection.fail(QStringLiteral("Сервер ответил не по протоколу SMTP."));
            m_error = m_connection.errorString();
            return false;
        }
        if (!text->isEmpty())
            text->append('\n');
        text->append(line.mid(4));
        // A reply of many lines is a few kilobytes at most; one that goes on is not held.
        if (text->size() > kLongestReply) {
            m_connection.fail(QStringLiteral("Сервер прислал слишком длинный ответ SMTP."));
            m_error = m_connection.errorString();
            return false;
        }
        if (line.size() == 3 || line.at(3) != '-') {
            *code = lineCode;
            return true;
        }
    }
}

bool SmtpClient::command(const QByteArray& line, int expected, QByteArray* text, int alsoFine)
{
    if (!line.isEmpty() && !m_connection.writeLine(line)) {
        m_error = m_connection.errorString();
        return false;
    }
    int code = 0;
    QByteArray reply;
    if (!readReply(&code, &reply))
        return false;
    if (text)
        *text = reply;
    if (code == expected || code == alsoFine)
        return true;
    m_error = QStringLiteral("Почтовый сервер ответил: %1 %2")
                  .arg(code)
                  .arg(QString::fromUtf8(reply).simplified());
    return false;
}

bool SmtpClient::hello()
{
    QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        name = QStringLiteral("localhost");
    const QByteArray host = QUrl::toAce(name).isEmpty() ? "localhost" : QUrl::toAce(name);
    QByteArray text;
    m_extensions.clear();
    if (command("EHLO " + host, 250, &text)) {
        const QList<QByteArray> lines = text.split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            m_extensions << QString::fromLatin1(lines.at(i).trimmed().toUpper());
        return true;
    }
    return m_connection.isOpen() && command("HELO " + host, 250);
}

bool SmtpClient::connectAndGreet(const QString& host, quint16 port, MailSecurity security)
{
    m_error.clear();
    const auto failed = [this] {
        return m_connection.giveUp(&m_error);
    };
    if (!m_connection.open(host, port, security == MailSecurity::Tls) || !command({}, 220) ||
        !hello())
        return failed();
    if (security == MailSecurity::StartTls) {
        if (!m_extensions.contains(QStringLiteral("STARTTLS")) || !command("STARTTLS", 220)) {
            if (m_connection.isOpen()) {
                m_connection.refuseWithoutTls(QStringLiteral("STARTTLS"));
                m_error = m_connection.errorString();
            }
            return failed();
        }
        if (!m_connection.startTls() || !hello())
            return failed();
    }
    return true;
}

bool SmtpClient::login(const QString& user, const QString& password)
{
    QStringList mechanisms;
    for (const QString& extension : std::as_const(m_extensions))
        if (extension.startsWith(QStringLiteral("AUTH ")) ||
            extension.startsWith(QStringLiteral("AUTH=")))
            mechanisms << extension.mid(5).split(u' ', Qt::SkipEmptyParts);
    const QByteArray name = user.toUtf8();
    const QByteArray secret = password.toUtf8();
    if (mechanisms.contains(QStringLiteral("PLAIN"))) {
        const QByteArray token = QByteArray(QByteArray(1, '\0') + name + '\0' + secret).toBase64();
        return command("AUTH PLAIN " + token, 235);
    }
    if (mechanisms.contains(QStringLiteral("LOGIN"))) {
        return command("AUTH LOGIN", 334) && command(name.toBase64(), 334) &&
               command(secret.toBase64(), 235);
    }
    return true;
}

bool SmtpClient::send(const QString& from, const QStringList& recipients, const QByteArray& message)
{
    // An address can never carry a line break or a bracket into the command.
    static const QRegularExpression kUnsafe(QStringLiteral("[\\r\\n<>]"));
    const QStringList addresses = QStringList(recipients) << from;
    for (const QString& address : addresses)
        if (address.contains(kUnsafe)) {
            m_error = QStringLiteral("Недопустимый адрес: «%1».").arg(address.simplified());
            return false;
        }
    if (!command("RSET", 250) || !command("MAIL FROM:<" + from.toUtf8() + '>', 250))
        return false;
    for (const QString& recipient : recipients) {
        // 251: the server forwards to another address, which is as good.
        if (!command("RCPT TO:<" + recipient.toUtf8() + '>', 250, nullptr, 251))
            return false;
    }
    if (!command("DATA", 354))
        return false;
    if (!m_connection.writeRaw(DotStuffed(message))) {
        m_error = m_connection.errorString();
        return false;
    }
    return command({}, 250);
}

void SmtpClient::quit()
{
    if (m_connection.isOpen())
        command("QUIT", 221);
    m_connection.close();
}
