// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/MailConnection.h"

#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>

#include <memory>

namespace {

QString SslErrorsText(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& error : errors)
        texts << error.errorString();
    texts.removeDuplicates();
    return QStringLiteral("Сертификат сервера не принят: %1. Соединение закрыто, ничего не "
                          "отправлено.")
        .arg(texts.join(QStringLiteral("; ")));
}

// A Russian text for a socket error.
QString DescribeSocketError(int socketError, const QString& qtText)
{
    switch (QAbstractSocket::SocketError(socketError)) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Сервер не найден: %1").arg(qtText);
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Сервер отказал в соединении: %1").arg(qtText);
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Сервер закрыл соединение.");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Сервер не отвечает.");
    default:
        return QStringLiteral("Ошибка соединения: %1").arg(qtText);
    }
}

} // namespace

QString MailSecurityName(MailSecurity security)
{
    switch (security) {
    case MailSecurity::Tls:
        return QStringLiteral("SSL/TLS");
    case MailSecurity::StartTls:
        return QStringLiteral("STARTTLS");
    case MailSecurity::None:
        break;
    }
    return QStringLiteral("Без шифрования");
}

QString MailSecurityKey(MailSecurity security)
{
    switch (security) {
    case MailSecurity::Tls:
        return QStringLiteral("TLS");
    case MailSecurity::StartTls:
        return QStringLiteral("STARTTLS");
    case MailSecurity::None:
        break;
    }
    return QStringLiteral("NONE");
}

std::optional<MailSecurity> MailSecurityFromKey(const QString& key)
{
    for (const MailSecurity security :
         {MailSecurity::Tls, MailSecurity::StartTls, MailSecurity::None})
        if (key.trimmed().compare(MailSecurityKey(security), Qt::CaseInsensitive) == 0)
            return security;
    return std::nullopt;
}

std::optional<quint16> ParseMailPort(const QString& text, QString* error)
{
    bool numeric = false;
    const uint port = text.trimmed().toUInt(&numeric);
    if (numeric && port > 0 && port <= 65535)
        return quint16(port);
    *error = QStringLiteral("«%1» — не номер порта.").arg(text.trimmed());
    return std::nullopt;
}

MailSecurity DefaultMailSecurity(quint16 port, quint16 implicitTlsPort)
{
    return port == implicitTlsPort ? MailSecurity::Tls : MailSecurity::StartTls;
}

MailConnection::MailConnection() = default;

MailConnection::~MailConnection()
{
    abort();
}

bool MailConnection::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool MailConnection::isEncrypted() const
{
    return m_socket && m_socket->isEncrypted();
}

bool MailConnection::fail(const QString& error)
{
    m_error = error;
    abort();
    return false;
}

void MailConnection::abort()
{
    if (!m_socket)
        return;
    QSslSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect();
    socket->abort();
    if (m_loop)
        m_loop->quit();
    // A wait under way may still be inside this socket's signal: delete it later.
    socket->deleteLater();
}

void MailConnection::close()
{
    // Called after the server has answered QUIT: nothing is left to read or write.
    if (m_socket)
        m_socket->disconnectFromHost();
    abort();
}

bool MailConnection::open(const QString& host, quint16 port, bool implicitTls)
{
    abort();
    m_error.clear();
    m_buffer.clear();
    m_readPos = 0;
    m_sslErrors.clear();
    m_host = host;
    m_socket = new QSslSocket;
    watch(m_socket);
    QObject::connect(m_socket, &QSslSocket::sslErrors, m_socket,
                     [this](const QList<QSslError>& errors) { m_sslErrors = errors; });
    if (implicitTls) {
        m_socket->connectToHostEncrypted(host, port);
        return wait(Waiting::Encrypted);
    }
    m_socket->connectToHost(host, port);
    return wait(Waiting::Connected);
}

bool MailConnection::refuseWithoutTls(const QString& offer)
{
    return fail(QStringLiteral("Сервер %1 не предлагает защищённое соединение (%2), а в настройках "
                               "ящика оно требуется. Соединение закрыто, имя и пароль не "
                               "отправлены. Если у сервера нет шифрования, выберите «Без "
                               "шифрования» в настройках E-Mail.")
                    .arg(m_host, offer));
}

bool MailConnection::startTls()
{
    if (!isOpen())
        return fail(QStringLiteral("Соединение с сервером закрыто."));
    m_buffer.clear();
    m_readPos = 0;
    m_socket->setPeerVerifyName(m_host);
    m_socket->startClientEncryption();
    return wait(Waiting::Encrypted);
}

bool MailConnection::hasLine() const
{
    return m_buffer.indexOf('\n', m_readPos) >= 0;
}

bool MailConnection::readLine(QByteArray* line)
{
    if (!hasLine() && !wait(Waiting::Line))
        return false;
    if (!hasLine())
        return fail(QStringLiteral("Сервер прислал строку длиннее %1 МБ; соединение закрыто.")
                        .arg(m_longestMessage >> 20));
    const qsizetype end = m_buffer.indexOf('\n', m_readPos);
    qsizetype length = end - m_readPos;
    if (length > 0 && m_buffer.at(end - 1) == '\r')
        --length;
    *line = m_buffer.mid(m_readPos, length);
    m_readPos = end + 1;
    return true;
}

bool MailConnection::readLine(QByteArray* line, QString* error)
{
    if (readLine(line))
        return true;
    *error = m_error;
    return false;
}

bool MailConnection::giveUp(QString* error)
{
    if (error->isEmpty())
        *error = m_error;
    abort();
    return false;
}

bool MailConnection::writeLine(const QByteArray& line)
{
    return writeRaw(line + "\r\n");
}

bool MailConnection::writeRaw(const QByteArray& bytes)
{
    if (!isOpen())
        return fail(m_error.isEmpty() ? QStringLiteral("Соединение с сервером закрыто.") : m_error);
    m_socket->write(bytes);
    return wait(Waiting::Written);
}

bool MailConnection::isDone(Waiting what) const
{
    if (!m_socket)
        return true;
    switch (what) {
    case Waiting::Connected:
        return m_socket->state() == QAbstractSocket::ConnectedState;
    case Waiting::Encrypted:
        return m_socket->isEncrypted();
    case Waiting::Line:
        // A line that grows past the longest message is not waited for any further.
        return hasLine() || m_buffer.size() - m_readPos > m_longestMessage;
    case Waiting::Written:
        return m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0;
    }
    return true;
}

void MailConnection::take()
{
    if (!m_socket)
        return;
    // Lines are taken from a read position; what was read is dropped now and then, not line by
    // line, so a large message is not moved once per line.
    if (m_readPos > 65536 && m_readPos * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_readPos);
        m_readPos = 0;
    }
    m_buffer += m_socket->readAll();
}

void MailConnection::onSocketEvent()
{
    if (!m_loop)
        return;
    take();
    m_activity.start(); // the server is alive: the time-out counts from here
    if (isDone(m_waiting))
        m_loop->quit();
}

void MailConnection::watch(QSslSocket* socket)
{
    // Connected once per socket: a wait only points the handlers at its own loop.
    const auto event = [this] {
        onSocketEvent();
    };
    QObject::connect(socket, &QSslSocket::readyRead, socket, event);
    QObject::connect(socket, &QSslSocket::connected, socket, event);
    QObject::connect(socket, &QSslSocket::encrypted, socket, event);
    QObject::connect(socket, &QSslSocket::bytesWritten, socket, event);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, event);
    QObject::connect(socket, &QSslSocket::stateChanged, socket, event);
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this] {
        if (!m_loop)
            return;
        m_failed = true;
        m_loop->quit();
    });
}

bool MailConnection::wait(Waiting what)
{
    take();
    if (isDone(what))
        return m_socket != nullptr;
    if (m_loop)
        return fail(QStringLiteral("Почтовая команда уже выполняется."));

    QSslSocket* socket = m_socket;
    QEventLoop loop;
    m_loop = &loop;
    m_waiting = what;
    m_failed = false;
    m_timedOut = false;
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
            // Restarting the timer at every packet would cost more than the packet: the timer
            // looks at the last activity when it fires.
            const qint64 quiet = m_activity.elapsed();
            if (quiet < m_timeoutMs) {
                m_timer->start(int(m_timeoutMs - quiet));
                return;
            }
            m_timedOut = true;
            if (m_loop)
                m_loop->quit();
        });
    }
    m_activity.start();
    m_timer->start(m_timeoutMs);
    loop.exec();
    m_loop = nullptr;
    m_timer->stop();

    if (!m_socket || m_socket != socket)
        return fail(m_error.isEmpty() ? QStringLiteral("Соединение прервано.") : m_error);
    take();
    if (m_timedOut)
        return fail(
            QStringLiteral("Сервер не отвечает %1 с; соединение закрыто.").arg(m_timeoutMs / 1000));
    if (m_failed && !isDone(what)) {
        if (!m_sslErrors.isEmpty())
            return fail(SslErrorsText(m_sslErrors));
        if (socket->error() == QAbstractSocket::SslHandshakeFailedError)
            return fail(QStringLiteral("Не удалось установить защищённое соединение: %1")
                            .arg(socket->errorString()));
        return fail(DescribeSocketError(socket->error(), socket->errorString()));
    }
    if (what == Waiting::Connected && socket->state() != QAbstractSocket::ConnectedState)
        return fail(QStringLiteral("Не удалось соединиться с сервером."));
    return true;
}
