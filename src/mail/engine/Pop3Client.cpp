// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/engine/Pop3Client.h"

#include <limits>

namespace {

// TOP commands sent ahead of their answers when the server takes pipelined commands.
constexpr int kPipelineWindow = 64;

QString ServerSaid(const QByteArray& reply)
{
    QByteArray text = reply.startsWith("-ERR") ? reply.mid(4).trimmed() : reply.trimmed();
    if (text.isEmpty())
        text = reply.trimmed();
    return QStringLiteral("Почтовый сервер ответил: %1").arg(QString::fromUtf8(text));
}

} // namespace

bool Pop3Client::readStatus(QByteArray* reply)
{
    QByteArray line;
    if (!m_connection.readLine(&line, &m_error))
        return false;
    if (reply)
        *reply = line;
    if (line.startsWith("+OK"))
        return true;
    if (!line.startsWith("-ERR")) {
        m_connection.fail(QStringLiteral("Сервер ответил не по протоколу POP3."));
        m_error = m_connection.errorString();
        return false;
    }
    m_error = ServerSaid(line);
    return false;
}

bool Pop3Client::command(const QByteArray& line, QByteArray* reply)
{
    if (!m_connection.writeLine(line)) {
        m_error = m_connection.errorString();
        return false;
    }
    return readStatus(reply);
}

bool Pop3Client::readBody(QByteArray* body)
{
    body->clear();
    const qint64 longest = m_connection.longestMessage();
    bool tooLong = false;
    QByteArray line;
    for (;;) {
        if (!m_connection.readLine(&line, &m_error))
            return false;
        if (line.size() == 1 && line.at(0) == '.')
            break;
        if (tooLong)
            continue; // read to its end, so the next answer is the next command's
        const qsizetype skip = line.startsWith('.') ? 1 : 0;
        if (body->size() + line.size() + 2 > longest) {
            tooLong = true;
            body->clear();
            body->squeeze();
            continue;
        }
        body->append(line.constData() + skip, line.size() - skip);
        body->append("\r\n");
    }
    if (!tooLong)
        return true;
    m_error = QStringLiteral("Ответ сервера больше %1 МБ, наибольшего размера письма в настройках; "
                             "он пропущен.")
                  .arg(longest >> 20);
    return false;
}

bool Pop3Client::switchToTls()
{
    QByteArray capabilities;
    bool offered = true; // a server without CAPA may still take STLS
    if (command("CAPA")) {
        if (!readBody(&capabilities))
            return false;
        offered = false;
        for (const QByteArray& capability : capabilities.split('\n'))
            offered = offered || capability.trimmed().toUpper() == "STLS";
    } else if (!m_connection.isOpen()) {
        return false;
    }
    m_error.clear();
    if (!offered || !command("STLS")) {
        if (m_connection.isOpen())
            m_connection.refuseWithoutTls(QStringLiteral("STLS"));
        m_error = m_connection.errorString();
        return false;
    }
    return m_connection.startTls();
}

bool Pop3Client::connectAndLogin(const QString& host, quint16 port, MailSecurity security,
                                 const QString& user, const QString& password)
{
    m_error.clear();
    m_sizes.clear();
    m_pipelining = false;
    m_planLast = -1;
    const auto failed = [this] {
        return m_connection.giveUp(&m_error);
    };
    if (!m_connection.open(host, port, security == MailSecurity::Tls))
        return failed();
    if (!readStatus(nullptr))
        return failed();
    if (security == MailSecurity::StartTls && !switchToTls())
        return failed();
    if (!command("USER " + user.toUtf8()) || !command("PASS " + password.toUtf8()))
        return failed();
    // What the server offers once logged in (RFC 2449); a server without CAPA offers nothing.
    if (command("CAPA")) {
        QByteArray capabilities;
        if (!readBody(&capabilities))
            return failed();
        for (const QByteArray& capability : capabilities.split('\n'))
            m_pipelining = m_pipelining || capability.trimmed().toUpper() == "PIPELINING";
    } else if (!m_connection.isOpen()) {
        return failed();
    }
    return true;
}

void Pop3Client::expectTops(int first, int last)
{
    // Sent ahead only when the listing gave every size: a LIST n asked for between them would
    // read the answer of a TOP sent ahead as its own.
    qsizetype listed = 0;
    for (auto size = m_sizes.cbegin(); size != m_sizes.cend(); ++size)
        listed += size.key() >= first && size.key() <= last;
    m_planFirst = first;
    m_planLast = listed == qsizetype(last) - first + 1 ? last : -1;
    m_sentUpTo = first - 1;
    m_nextToRead = first;
}

void Pop3Client::finishTops()
{
    // Answers still on their way are read and dropped, so the next command gets its own.
    QByteArray ignored;
    while (m_nextToRead <= m_sentUpTo && m_connection.isOpen()) {
        ++m_nextToRead;
        if (readStatus(nullptr))
            readBody(&ignored);
    }
    m_planLast = -1;
}

bool Pop3Client::top(int n, QByteArray* header)
{
    if (m_pipelining && n == m_nextToRead && n >= m_planFirst && n <= m_planLast) {
        // Topped up half a window at a time, so that a write goes out for many commands.
        QByteArray ahead;
        if (m_sentUpTo - n < kPipelineWindow / 2) {
            const int until = std::min(m_planLast, n + kPipelineWindow - 1);
            while (m_sentUpTo < until)
                ahead += "TOP " + QByteArray::number(++m_sentUpTo) + " 0\r\n";
        }
        if (!ahead.isEmpty() && !m_connection.writeRaw(ahead)) {
            m_error = m_connection.errorString();
            return false;
        }
        ++m_nextToRead;
        return readStatus(nullptr) && readBody(header);
    }
    return command("TOP " + QByteArray::number(n) + " 0") && readBody(header);
}

int Pop3Client::stat()
{
    QByteArray reply;
    if (!command("STAT", &reply))
        return -1;
    const QList<QByteArray> words = reply.simplified().split(' ');
    bool ok = false;
    const int count = words.size() > 1 ? words.at(1).toInt(&ok) : 0;
    return ok ? count : -1;
}

qint64 Pop3Client::mailboxSize()
{
    m_sizes.clear();
    QByteArray listing;
    if (!command("LIST") || !readBody(&listing))
        return -1;
    qint64 total = 0;
    for (const QByteArray& line : listing.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        bool numberOk = false;
        bool sizeOk = false;
        const int number = words.at(0).toInt(&numberOk);
        const qint64 size = words.at(1).toLongLong(&sizeOk);
        if (!numberOk || !sizeOk || size < 0)
            return -1;
        m_sizes.insert(number, size);
        // What the server claims may add up past any count: the total stops at the largest.
        total = size > std::numeric_limits<qint64>::max() - total
                    ? std::numeric_limits<qint64>::max()
                    : total + size;
    }
    return total;
}

qint64 Pop3Client::messageSize(int n)
{
    if (const auto known = m_sizes.constFind(n); known != m_sizes.cend())
        return *known;
    QByteArray reply;
    if (!command("LIST " + QByteArray::number(n), &reply))
        return -1;
    const QList<QByteArray> words = reply.simplified().split(' ');
    bool ok = false;
    const qint64 size = words.size() > 2 ? words.at(2).toLongLong(&ok) : -1;
    return ok && size >= 0 ? size : -1;
}

bool Pop3Client::retrieve(int n, QByteArray* message)
{
    // A message the listing says is too large is not asked for at all.
    const qint64 longest = m_connection.longestMessage();
    if (const auto known = m_sizes.constFind(n); known != m_sizes.cend() && *known > longest) {
        m_error = QStringLiteral("Письмо %1 занимает %2 МБ, больше наибольшего размера письма в "
                                 "настройках (%3 МБ); оно не получено и осталось на сервере.")
                      .arg(n)
                      .arg(QString::number(double(*known) / (1 << 20), 'f', 1))
                      .arg(longest >> 20);
        return false;
    }
    return command("RETR " + QByteArray::number(n)) && readBody(message);
}

void Pop3Client::markForDeletion(int n)
{
    command("DELE " + QByteArray::number(n));
}

bool Pop3Client::reset()
{
    return command("RSET");
}

void Pop3Client::quit()
{
    if (m_connection.isOpen())
        command("QUIT");
    m_connection.close();
    m_sizes.clear();
}
