// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/MailConnection.h"

#include <QSslSocket>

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

MailConnection::MailConnection(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MailConnection::onTimer);
}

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

void MailConnection::fail(const QString& error)
{
    m_error = error;
    abort();
    emit failed();
}

void MailConnection::abort()
{
    m_connecting = false;
    m_handshaking = false;
    m_awaitingAnswer = false;
    m_timer.stop();
    m_buffer.clear();
    m_readPos = 0;
    if (!m_socket)
        return;
    QSslSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect();
    socket->abort();
    // This may run inside one of the socket's own signals: it goes later.
    socket->deleteLater();
}

void MailConnection::close()
{
    // Called after the server has answered QUIT: nothing is left to read or write.
    if (m_socket)
        m_socket->disconnectFromHost();
    abort();
}

void MailConnection::open(const QString& host, quint16 port, bool implicitTls)
{
    abort();
    m_error.clear();
    m_sslErrors.clear();
    m_host = host;
    m_implicitTls = implicitTls;
    m_socket = new QSslSocket(this);
    watch(m_socket);
    m_connecting = true;
    updateTimer();
    if (implicitTls)
        m_socket->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

void MailConnection::refuseWithoutTls(const QString& offer)
{
    fail(QStringLiteral("Сервер %1 не предлагает защищённое соединение (%2), а в настройках "
                        "ящика оно требуется. Соединение закрыто, имя и пароль не "
                        "отправлены. Если у сервера нет шифрования, выберите «Без "
                        "шифрования» в настройках E-Mail.")
             .arg(m_host, offer));
}

void MailConnection::startTls()
{
    if (!isOpen()) {
        fail(QStringLiteral("Соединение с сервером закрыто."));
        return;
    }
    // Nothing the server sent before the switch is taken as said under TLS.
    m_buffer.clear();
    m_readPos = 0;
    m_handshaking = true;
    updateTimer();
    m_socket->setPeerVerifyName(m_host);
    m_socket->startClientEncryption();
}

void MailConnection::setAwaiting(bool awaiting)
{
    if (awaiting == m_awaitingAnswer)
        return;
    m_awaitingAnswer = awaiting;
    updateTimer();
}

void MailConnection::updateTimer()
{
    if (!awaiting() || !m_socket) {
        m_timer.stop();
        return;
    }
    if (m_timer.isActive())
        return;
    m_activity.start();
    m_timer.start(m_timeoutMs);
}

void MailConnection::onTimer()
{
    if (!awaiting() || !m_socket)
        return;
    // Restarting the timer at every packet would cost more than the packet: the timer looks at
    // the last activity when it fires.
    const qint64 quiet = m_activity.elapsed();
    if (quiet < m_timeoutMs) {
        m_timer.start(int(m_timeoutMs - quiet));
        return;
    }
    fail(QStringLiteral("Сервер не отвечает %1 с; соединение закрыто.").arg(m_timeoutMs / 1000));
}

bool MailConnection::takeLine(QByteArray* line)
{
    const qsizetype end = m_buffer.indexOf('\n', m_readPos);
    if (end < 0)
        return false;
    qsizetype length = end - m_readPos;
    if (length > 0 && m_buffer.at(end - 1) == '\r')
        --length;
    *line = m_buffer.mid(m_readPos, length);
    m_readPos = end + 1;
    return true;
}

bool MailConnection::write(const QByteArray& bytes)
{
    if (!isOpen())
        return false;
    m_socket->write(bytes);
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

void MailConnection::onReadyRead()
{
    m_activity.start(); // the server is alive: the time-out counts from here
    take();
    emit readable();
    // What the protocol left unread is a line still coming, or lines nobody asked for: past the
    // longest message neither is held any longer.
    if (m_socket && m_buffer.size() - m_readPos > m_longestMessage)
        fail(QStringLiteral("Сервер прислал строку длиннее %1 МБ; соединение закрыто.")
                 .arg(m_longestMessage >> 20));
}

void MailConnection::onEncrypted()
{
    if (!m_connecting && !m_handshaking)
        return;
    m_connecting = false;
    m_handshaking = false;
    updateTimer();
    emit ready();
}

void MailConnection::onSocketError(QSslSocket* socket)
{
    if (socket != m_socket)
        return;
    // Lines that came with the end of the connection are read first.
    take();
    emit readable();
    if (socket != m_socket)
        return;
    if (!awaiting()) {
        // Nothing was asked: the next command finds the connection closed.
        abort();
        return;
    }
    if (!m_sslErrors.isEmpty())
        fail(SslErrorsText(m_sslErrors));
    else if (socket->error() == QAbstractSocket::SslHandshakeFailedError)
        fail(QStringLiteral("Не удалось установить защищённое соединение: %1")
                 .arg(socket->errorString()));
    else
        fail(DescribeSocketError(socket->error(), socket->errorString()));
}

void MailConnection::watch(QSslSocket* socket)
{
    const auto active = [this] {
        m_activity.start();
    };
    connect(socket, &QSslSocket::readyRead, this, &MailConnection::onReadyRead);
    connect(socket, &QSslSocket::connected, this, [this, active] {
        active();
        if (m_implicitTls || !m_connecting)
            return;
        m_connecting = false;
        updateTimer();
        emit ready();
    });
    connect(socket, &QSslSocket::encrypted, this, [this, active] {
        active();
        onEncrypted();
    });
    connect(socket, &QSslSocket::bytesWritten, this, active);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, active);
    connect(socket, &QSslSocket::sslErrors, this,
            [this](const QList<QSslError>& errors) { m_sslErrors = errors; });
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket] { onSocketError(socket); });
    // A connection that ends without an error is an end all the same.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] { onSocketError(socket); });
}
