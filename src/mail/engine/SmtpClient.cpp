// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/SmtpClient.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr qsizetype kLongestReply = 1 << 20;

QByteArray HostName()
{
    QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        name = QStringLiteral("localhost");
    const QByteArray host = QUrl::toAce(name);
    return host.isEmpty() ? QByteArray("localhost") : host;
}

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

SmtpClient::SmtpClient(QObject* parent)
    : QObject(parent)
{
    connect(&m_connection, &MailConnection::readable, this, &SmtpClient::onReadable);
    connect(&m_connection, &MailConnection::ready, this, [this] {
        // The switch to TLS is made: hello again, under it.
        if (m_done && m_switching) {
            m_switching = false;
            hello();
        }
    });
    connect(&m_connection, &MailConnection::failed, this, [this] {
        if (!m_done)
            return;
        m_awaiting = false;
        m_switching = false;
        // A connection lost over QUIT keeps the outcome it had.
        if (m_step != Step::Quit) {
            m_error = m_connection.errorString();
            m_sent = false;
        }
        closed();
    });
}

SmtpClient::~SmtpClient()
{
    m_done = nullptr;
    m_connection.abort();
}

void SmtpClient::send(const SmtpJob& job, std::function<void(bool)> done)
{
    if (m_done) {
        m_error = QStringLiteral("Почтовая команда уже выполняется.");
        QMetaObject::invokeMethod(
            this, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    m_job = job;
    m_done = std::move(done);
    m_error.clear();
    m_sent = false;
    m_greeted = false;
    m_switching = false;
    m_extensions.clear();
    m_reply.clear();
    m_connection.open(job.host, job.port, job.security == MailSecurity::Tls);
    // The greeting comes once the connection is made.
    command({}, Step::Greeting);
}

void SmtpClient::abort()
{
    if (!m_done)
        return;
    m_connection.abort();
    m_awaiting = false;
    m_switching = false;
    // Stopped after the server took the message, it stays sent.
    m_error = QStringLiteral("Соединение прервано.");
    closed();
}

void SmtpClient::command(const QByteArray& line, Step step)
{
    m_step = step;
    m_reply.clear();
    m_awaiting = true;
    if (line.isEmpty() && step == Step::Greeting) {
        m_connection.setAwaiting(true);
        return;
    }
    if ((line.isEmpty() || m_connection.write(line + "\r\n")) && m_connection.isOpen()) {
        m_connection.setAwaiting(true);
        return;
    }
    m_awaiting = false;
    if (step != Step::Quit)
        m_error = m_connection.errorString().isEmpty()
                      ? QStringLiteral("Соединение с сервером закрыто.")
                      : m_connection.errorString();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_done && !m_awaiting)
                closed();
        },
        Qt::QueuedConnection);
}

void SmtpClient::onReadable()
{
    QByteArray line;
    while (m_awaiting && m_connection.takeLine(&line)) {
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        if (!ok || line.size() < 3) {
            m_connection.fail(QStringLiteral("Сервер ответил не по протоколу SMTP."));
            return;
        }
        if (!m_reply.isEmpty())
            m_reply.append('\n');
        m_reply.append(line.mid(4));
        // A reply of many lines is a few kilobytes at most; one that goes on is not held.
        if (m_reply.size() > kLongestReply) {
            m_reply.clear();
            m_connection.fail(QStringLiteral("Сервер прислал слишком длинный ответ SMTP."));
            return;
        }
        if (line.size() == 3 || line.at(3) != '-') {
            const QByteArray text = std::move(m_reply);
            m_reply = QByteArray();
            m_awaiting = false;
            m_connection.setAwaiting(false);
            onReply(code, text);
        }
    }
}

bool SmtpClient::expect(int code, int expected, const QByteArray& text, int alsoFine)
{
    if (code == expected || code == alsoFine)
        return true;
    m_error = QStringLiteral("Почтовый сервер ответил: %1 %2")
                  .arg(code)
                  .arg(QString::fromUtf8(text).simplified());
    return false;
}

void SmtpClient::onReply(int code, const QByteArray& text)
{
    // The answer each step needs (251 after RCPT: the server forwards to another address, which
    // is as good); any other ends the exchange with what the server said.
    int expected = 0;
    int alsoFine = -1;
    switch (m_step) {
    case Step::Greeting:
        expected = 220;
        break;
    case Step::AuthPlain:
    case Step::AuthPassword:
        expected = 235;
        break;
    case Step::AuthLogin:
    case Step::AuthUser:
        expected = 334;
        break;
    case Step::Reset:
    case Step::MailFrom:
    case Step::Message:
        expected = 250;
        break;
    case Step::Recipient:
        expected = 250;
        alsoFine = 251;
        break;
    case Step::Data:
        expected = 354;
        break;
    case Step::Ehlo:
    case Step::Helo:
    case Step::StartTls:
    case Step::Quit:
        break; // judged below
    }
    if (expected != 0 && !expect(code, expected, text, alsoFine)) {
        finish(false);
        return;
    }
    switch (m_step) {
    case Step::Greeting:
        hello();
        return;
    case Step::Ehlo:
    case Step::Helo:
        helloAnswered(code, text);
        return;
    case Step::StartTls:
        if (code != 220) {
            m_connection.refuseWithoutTls(QStringLiteral("STARTTLS"));
            return;
        }
        m_switching = true;
        m_connection.startTls();
        return;
    case Step::AuthPlain:
    case Step::AuthPassword:
        sendMessage();
        return;
    case Step::AuthLogin:
        command(m_job.user.trimmed().toUtf8().toBase64(), Step::AuthUser);
        return;
    case Step::AuthUser:
        command(m_job.password.toUtf8().toBase64(), Step::AuthPassword);
        return;
    case Step::Reset:
        command("MAIL FROM:<" + m_job.from.toUtf8() + '>', Step::MailFrom);
        return;
    case Step::MailFrom:
    case Step::Recipient:
        if (m_recipient < m_job.recipients.size())
            command("RCPT TO:<" + m_job.recipients.at(m_recipient++).toUtf8() + '>',
                    Step::Recipient);
        else
            command("DATA", Step::Data);
        return;
    case Step::Data:
        m_connection.write(DotStuffed(m_job.message));
        command({}, Step::Message);
        return;
    case Step::Message:
        finish(true);
        return;
    case Step::Quit:
        closed();
        return;
    }
}

void SmtpClient::hello()
{
    m_extensions.clear();
    command("EHLO " + HostName(), Step::Ehlo);
}

void SmtpClient::helloAnswered(int code, const QByteArray& text)
{
    if (m_step == Step::Ehlo && code == 250) {
        const QList<QByteArray> lines = text.split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            m_extensions << QString::fromLatin1(lines.at(i).trimmed().toUpper());
    } else if (m_step == Step::Ehlo) {
        // An old server that knows HELO only.
        command("HELO " + HostName(), Step::Helo);
        return;
    } else if (!expect(code, 250, text)) {
        finish(false);
        return;
    }
    if (m_job.security == MailSecurity::StartTls && !m_connection.isEncrypted()) {
        if (m_extensions.contains(QStringLiteral("STARTTLS")))
            command("STARTTLS", Step::StartTls);
        else
            m_connection.refuseWithoutTls(QStringLiteral("STARTTLS"));
        return;
    }
    m_greeted = true;
    logIn();
}

void SmtpClient::logIn()
{
    const QString user = m_job.user.trimmed();
    if (user.isEmpty()) {
        sendMessage();
        return;
    }
    QStringList mechanisms;
    for (const QString& extension : std::as_const(m_extensions))
        if (extension.startsWith(QStringLiteral("AUTH ")) ||
            extension.startsWith(QStringLiteral("AUTH=")))
            mechanisms << extension.mid(5).split(u' ', Qt::SkipEmptyParts);
    if (mechanisms.contains(QStringLiteral("PLAIN"))) {
        const QByteArray token =
            QByteArray(QByteArray(1, '\0') + user.toUtf8() + '\0' + m_job.password.toUtf8())
                .toBase64();
        command("AUTH PLAIN " + token, Step::AuthPlain);
    } else if (mechanisms.contains(QStringLiteral("LOGIN"))) {
        command("AUTH LOGIN", Step::AuthLogin);
    } else {
        sendMessage();
    }
}

void SmtpClient::sendMessage()
{
    // An address can never carry a line break or a bracket into the command.
    static const QRegularExpression kUnsafe(QStringLiteral("[\\r\\n<>]"));
    const QStringList addresses = QStringList(m_job.recipients) << m_job.from;
    for (const QString& address : addresses)
        if (address.contains(kUnsafe)) {
            m_error = QStringLiteral("Недопустимый адрес: «%1».").arg(address.simplified());
            finish(false);
            return;
        }
    m_recipient = 0;
    command("RSET", Step::Reset);
}

void SmtpClient::finish(bool sent)
{
    m_sent = sent;
    if (m_greeted && m_connection.isOpen())
        command("QUIT", Step::Quit);
    else
        closed();
}

void SmtpClient::closed()
{
    m_connection.close();
    m_awaiting = false;
    const std::function<void(bool)> done = std::move(m_done);
    m_done = nullptr;
    m_job.password.clear();
    if (done)
        QMetaObject::invokeMethod(
            this, [done, sent = m_sent] { done(sent); }, Qt::QueuedConnection);
}
