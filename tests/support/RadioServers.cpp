// SPDX-License-Identifier: GPL-3.0-or-later
#include "RadioServers.h"
#include "support/Processes.h"

#include "MailServers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <unistd.h>

namespace {

constexpr const char* kSourcePassword = "source-secret";
constexpr const char* kAdminPassword = "admin-secret";

bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QString ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A folder the server's own user may write to when it runs as "nobody".
QString WritableFolder(const QDir& parent, const QString& name)
{
    parent.mkpath(name);
    const QString path = parent.filePath(name);
    if (::getuid() == 0)
        GiveToNobody(path);
    return path;
}

// Whether the mount has a source yet: icecast answers a listener with 200 only then.
bool StreamIsUp(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(QByteArray("GET ") + IcecastServer::kMount + " HTTP/1.0\r\n\r\n");
    if (!socket.waitForReadyRead(1000))
        return false;
    return socket.readLine().contains(" 200 ");
}

} // namespace

IcecastServer::IcecastServer()
{
    OpenFolder(m_dir.path());
}

IcecastServer::~IcecastServer()
{
    stop();
}

QString IcecastServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString IcecastServer::streamUrl() const
{
    return url(QString::fromUtf8(kMount));
}

bool IcecastServer::start(QString* error)
{
    const QDir dir(m_dir.path());
    const QString logs = WritableFolder(dir, QStringLiteral("log"));
    dir.mkpath(QStringLiteral("web"));
    OpenFolder(dir.filePath(QStringLiteral("web")));
    m_port = FreeTcpPort();
    const QByteArray owner =
        ::getuid() == 0 ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
                        : "";
    const QByteArray config =
        "<icecast>\n"
        "<limits><clients>20</clients><sources>2</sources><burst-on-connect>1</burst-on-connect>"
        "<burst-size>65536</burst-size></limits>\n"
        "<authentication><source-password>" +
        QByteArray(kSourcePassword) +
        "</source-password><admin-user>admin</admin-user><admin-password>" + kAdminPassword +
        "</admin-password></authentication>\n"
        "<hostname>127.0.0.1</hostname>\n"
        "<listen-socket><port>" +
        QByteArray::number(m_port) +
        "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
        "<fileserve>1</fileserve>\n"
        "<paths><basedir>/usr/share/icecast2</basedir><logdir>" +
        logs.toUtf8() + "</logdir><webroot>" + dir.filePath(QStringLiteral("web")).toUtf8() +
        "</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
        "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
        "<loglevel>3</loglevel></logging>\n"
        "<security><chroot>0</chroot>" +
        owner + "</security>\n</icecast>\n";
    const QString configPath = dir.filePath(QStringLiteral("icecast.xml"));
    if (!WriteFile(configPath, config)) {
        *error = QStringLiteral("cannot write the icecast configuration");
        return false;
    }
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QStringLiteral("icecast2"), {QStringLiteral("-c"), configPath});
    if (!m_server.waitForStarted(5000) || !WaitForPort(m_port, m_server, 15000)) {
        *error = QStringLiteral("icecast2 did not start: ") + log();
        return false;
    }

    // The stream: ten seconds of a tone, encoded to MP3 at the station's bit rate.
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start(
        QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=430"),
         QStringLiteral("freq=440"), QStringLiteral("!"), QStringLiteral("audioconvert"),
         QStringLiteral("!"), QStringLiteral("lamemp3enc"), QStringLiteral("target=bitrate"),
         QStringLiteral("cbr=true"), QStringLiteral("bitrate=%1").arg(kBitRate),
         QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + mp3});
    if (!encoder.waitForFinished(30000) || encoder.exitCode() != 0) {
        *error = QStringLiteral("the MP3 was not made: ") + QString::fromUtf8(encoder.readAll());
        return false;
    }
    // The source client sends it to the mount in real time, with the station's name and rate.
    m_source.setProcessChannelMode(QProcess::MergedChannels);
    m_source.start(QStringLiteral("python3"),
                   {QStringLiteral(ICECAST_SOURCE_SCRIPT), QStringLiteral("127.0.0.1"),
                    QString::number(m_port), QString::fromUtf8(kMount),
                    QString::fromUtf8(kSourcePassword), QString::fromUtf8(kStationName),
                    QString::number(kBitRate), mp3});
    if (!m_source.waitForStarted(5000)) {
        *error = QStringLiteral("the source client did not start");
        return false;
    }
    for (int i = 0; i < 100; ++i) {
        if (StreamIsUp(m_port))
            return true;
        if (m_source.state() == QProcess::NotRunning)
            break;
        QTest::qWait(100);
    }
    *error = QStringLiteral("the source client did not reach icecast: ") +
             QString::fromUtf8(m_source.readAll()) + log();
    return false;
}

void IcecastServer::stop()
{
    StopProcess(m_source);
    StopProcess(m_server);
}

bool IcecastServer::addFile(const QString& name, const QByteArray& contents)
{
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("web/") + name);
    if (!WriteFile(path, contents))
        return false;
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther);
    return true;
}

bool IcecastServer::setTitle(const QString& title, QString* error)
{
    QUrl url(this->url(QStringLiteral("/admin/metadata")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mount"), QString::fromUtf8(kMount));
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("updinfo"));
    query.addQueryItem(QStringLiteral("song"), title);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization",
                         "Basic " + QByteArray(QByteArray("admin:") + kAdminPassword).toBase64());
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (status == 200)
        return true;
    *error = QStringLiteral("icecast refused the title (HTTP %1)").arg(status);
    return false;
}

QByteArray IcecastServer::sound() const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("tone.mp3")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString IcecastServer::log() const
{
    return ReadFile(QDir(m_dir.path()).filePath(QStringLiteral("log/error.log")));
}

ProxyServer::ProxyServer()
{
    OpenFolder(m_dir.path());
}

ProxyServer::~ProxyServer()
{
    stop();
}

bool ProxyServer::start(const QString& user, const QString& password, QString* error)
{
    const QDir dir(m_dir.path());
    const QString logs = WritableFolder(dir, QStringLiteral("log"));
    m_port = FreeTcpPort();
    QByteArray config = "Port " + QByteArray::number(m_port) +
                        "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" +
                        QDir(logs).filePath(QStringLiteral("tinyproxy.log")).toUtf8() +
                        "\"\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\n";
    if (::getuid() == 0)
        config += "User nobody\nGroup nogroup\n";
    if (!user.isEmpty())
        config += "BasicAuth " + user.toUtf8() + ' ' + password.toUtf8() + '\n';
    const QString configPath = dir.filePath(QStringLiteral("tinyproxy.conf"));
    if (!WriteFile(configPath, config)) {
        *error = QStringLiteral("cannot write the tinyproxy configuration");
        return false;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("tinyproxy"),
                    {QStringLiteral("-d"), QStringLiteral("-c"), configPath});
    if (!m_process.waitForStarted(5000) || !WaitForPort(m_port, m_process, 15000)) {
        *error = QStringLiteral("tinyproxy did not start: ") +
                 QString::fromUtf8(m_process.readAll()) + log();
        return false;
    }
    return true;
}

void ProxyServer::stop()
{
    StopProcess(m_process);
}

int ProxyServer::requestsFor(const QString& part) const
{
    int count = 0;
    for (const QString& line : log().split(u'\n'))
        if (line.contains(QStringLiteral("Request ")) && line.contains(part))
            ++count;
    return count;
}

QString ProxyServer::log() const
{
    return ReadFile(QDir(m_dir.path()).filePath(QStringLiteral("log/tinyproxy.log")));
}
