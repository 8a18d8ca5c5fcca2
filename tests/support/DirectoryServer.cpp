// SPDX-License-Identifier: GPL-3.0-or-later
#include "DirectoryServer.h"
#include "support/Processes.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

DirectoryServer::DirectoryServer() = default;

DirectoryServer::~DirectoryServer()
{
    stop();
}

bool DirectoryServer::start(const QString& stream, QString* error)
{
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    QStringList arguments{QStringLiteral(RADIO_DIRECTORY_SCRIPT), QStringLiteral("--port-file"),
                          portFile, QStringLiteral("--log"),
                          m_dir.filePath(QStringLiteral("requests.log"))};
    if (!stream.isEmpty())
        arguments << QStringLiteral("--stream") << stream;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"), arguments);
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    for (int i = 0; i < 200 && m_port == 0; ++i) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            m_port = file.readAll().trimmed().toInt();
        else if (m_process.state() == QProcess::NotRunning)
            break;
        else
            QTest::qWait(50);
    }
    if (m_port == 0) {
        *error = QStringLiteral("the directory stand-in did not start");
        return false;
    }
    return true;
}

void DirectoryServer::stop()
{
    StopProcess(m_process);
}

QString DirectoryServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QList<QJsonObject> DirectoryServer::requests() const
{
    QList<QJsonObject> requests;
    QFile file(m_dir.filePath(QStringLiteral("requests.log")));
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            requests << QJsonDocument::fromJson(line).object();
    }
    return requests;
}

QList<QJsonObject> DirectoryServer::requestsTo(const QString& path) const
{
    QList<QJsonObject> matching;
    for (const QJsonObject& request : requests()) {
        const QString asked = request.value(QStringLiteral("path")).toString();
        if (asked == path || (path.endsWith(u'/') && asked.startsWith(path)))
            matching << request;
    }
    return matching;
}

void DirectoryServer::clearLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("requests.log")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

int RefusingPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}
