// SPDX-License-Identifier: GPL-3.0-or-later
#include "MailServers.h"
#include "support/Processes.h"

#include "support/TestPorts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QByteArray ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Args(std::initializer_list<const char*> words)
{
    QStringList list;
    for (const char* word : words)
        list << QString::fromUtf8(word);
    return list;
}

bool RunOpenssl(const QStringList& arguments, const QString& folder, QString* error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        *error =
            QStringLiteral("openssl %1: %2")
                .arg(arguments.join(u' '), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

} // namespace

uid_t NobodyUid()
{
    const passwd* user = getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

gid_t NogroupGid()
{
    const group* grp = getgrnam("nogroup");
    return grp ? grp->gr_gid : 65534;
}

void GiveToNobody(const QString& path)
{
    if (::chown(QFile::encodeName(path).constData(), NobodyUid(), NogroupGid()) != 0)
        qWarning("chown %s failed", qPrintable(path));
}

// Lets the servers' own users walk into a folder of the test's.
void OpenFolder(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

bool WaitForPort(int port, QProcess& process, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (probe.waitForConnected(200))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return false;
}

int FreeTcpPort()
{
    return FreeLocalPort();
}

bool TestCertificates::make(const QString& folder, QString* error)
{
    caFile = folder + QStringLiteral("/ca.pem");
    serverCert = folder + QStringLiteral("/server.pem");
    serverKey = folder + QStringLiteral("/server.key");
    rogueCert = folder + QStringLiteral("/rogue.pem");
    rogueKey = folder + QStringLiteral("/rogue.key");
    WriteText(folder + QStringLiteral("/server.ext"),
              "basicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    return RunOpenssl(Args({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
                            "-out", "ca.pem", "-days", "2", "-subj", "/CN=MyDvorlin Test CA"}),
                      folder, error) &&
           RunOpenssl(Args({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                            "server.csr", "-subj", "/CN=localhost"}),
                      folder, error) &&
           RunOpenssl(Args({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey",
                            "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2",
                            "-extfile", "server.ext"}),
                      folder, error) &&
           RunOpenssl(Args({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "rogue.key",
                            "-out", "rogue.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
                            "subjectAltName=DNS:localhost,IP:127.0.0.1"}),
                      folder, error);
}

void TestCertificates::trustAuthority() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(caFile));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

DovecotServer::DovecotServer() = default;

DovecotServer::~DovecotServer()
{
    stop();
}

QString DovecotServer::authSocket() const
{
    return m_dir.filePath(QStringLiteral("run/auth-smtp"));
}

QString DovecotServer::log() const
{
    return QString::fromUtf8(ReadText(m_dir.filePath(QStringLiteral("dovecot.log"))));
}

bool DovecotServer::start(const Options& options, QString* error)
{
    const QString base = m_dir.path();
    OpenFolder(base);
    QDir().mkpath(base + QStringLiteral("/run"));
    for (const char* sub : {"cur", "new", "tmp"})
        QDir().mkpath(base + QStringLiteral("/Maildir/") + QLatin1String(sub));
    for (const char* path : {"Maildir", "Maildir/cur", "Maildir/new", "Maildir/tmp"})
        GiveToNobody(base + u'/' + QLatin1String(path));
    WriteText(base + QStringLiteral("/passwd"), "owner:{PLAIN}secret::::::\n");
    m_port = FreeTcpPort();
    const bool tls = !options.cert.isEmpty() && !options.key.isEmpty();
    QByteArray config;
    config += "base_dir = " + base.toUtf8() + "/run\n";
    config += "state_dir = " + base.toUtf8() + "/run\n";
    config += "log_path = " + base.toUtf8() + "/dovecot.log\n";
    config += "listen = 127.0.0.1\n"
              "protocols = pop3\n"
              "auth_mechanisms = plain login\n"
              "disable_plaintext_auth = no\n"
              "first_valid_uid = 1\n"
              "pop3_uidl_format = %08Xu%08Xv\n";
    config += "mail_location = maildir:" + base.toUtf8() + "/Maildir\n";
    config += "passdb {\n  driver = passwd-file\n  args = " + base.toUtf8() + "/passwd\n}\n";
    config += "userdb {\n  driver = static\n  args = uid=" + QByteArray::number(NobodyUid()) +
              " gid=" + QByteArray::number(NogroupGid()) + " home=" + base.toUtf8() + "\n}\n";
    if (tls) {
        config += "ssl = yes\nssl_cert = <" + options.cert.toUtf8() + "\nssl_key = <" +
                  options.key.toUtf8() + "\n";
    } else {
        config += "ssl = no\n";
    }
    config +=
        "service pop3-login {\n  inet_listener pop3 {\n    port = " + QByteArray::number(m_port) +
        "\n  }\n  inet_listener pop3s {\n    port = " +
        QByteArray::number(options.implicitTlsPort) + "\n    ssl = yes\n  }\n}\n";
    config += "service auth {\n  unix_listener " + authSocket().toUtf8() +
              " {\n    mode = 0666\n  }\n}\n";
    const QString configFile = base + QStringLiteral("/dovecot.conf");
    WriteText(configFile, config);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("dovecot"),
                    {QStringLiteral("-F"), QStringLiteral("-c"), configFile});
    if (!m_process.waitForStarted(5000) || !WaitForPort(m_port, m_process, 15000) ||
        (options.implicitTlsPort && !WaitForPort(options.implicitTlsPort, m_process, 5000))) {
        *error = QStringLiteral("dovecot did not start: %1 %2")
                     .arg(QString::fromUtf8(m_process.readAll()), log());
        return false;
    }
    return true;
}

void DovecotServer::stop()
{
    StopProcess(m_process);
}

void DovecotServer::addMessage(const QByteArray& message)
{
    // Names in order of addition: dovecot numbers new mail by name.
    const QString name = QStringLiteral("%1/Maildir/new/%2.M%3P1.test")
                             .arg(m_dir.path())
                             .arg(1700000000 + m_added)
                             .arg(m_added, 6, 10, QLatin1Char('0'));
    ++m_added;
    WriteText(name, message);
    GiveToNobody(name);
}

QList<QByteArray> DovecotServer::messages() const
{
    QStringList files;
    for (const char* sub : {"cur", "new"}) {
        const QDir folder(m_dir.path() + QStringLiteral("/Maildir/") + QLatin1String(sub));
        for (const QString& name : folder.entryList(QDir::Files))
            files << folder.filePath(name);
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    QList<QByteArray> messages;
    for (const QString& file : std::as_const(files))
        messages << ReadText(file);
    return messages;
}

bool DovecotServer::waitForMessages(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (messages().size() < count) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

PostfixServer::PostfixServer() = default;

PostfixServer::~PostfixServer()
{
    stop();
}

QString PostfixServer::log() const
{
    return QString::fromUtf8(ReadText(m_dir.filePath(QStringLiteral("maillog"))));
}

bool PostfixServer::start(const DovecotServer& dovecot, const Options& options, QString* error)
{
    const QString base = m_dir.path();
    OpenFolder(base);
    QDir().mkpath(base + QStringLiteral("/queue"));
    QDir().mkpath(base + QStringLiteral("/data"));
    if (const passwd* user = getpwnam("postfix"))
        ::chown(QFile::encodeName(base + QStringLiteral("/data")).constData(), user->pw_uid,
                user->pw_gid);
    // Started again after a stop, it listens where it did before.
    if (m_port == 0)
        m_port = FreeTcpPort();
    const QByteArray b = base.toUtf8();
    const QByteArray uid = QByteArray::number(NobodyUid());
    const QByteArray gid = QByteArray::number(NogroupGid());
    QByteArray main;
    main += "compatibility_level = 3.6\n"
            "queue_directory = " +
            b +
            "/queue\n"
            "data_directory = " +
            b +
            "/data\n"
            "maillog_file = " +
            b +
            "/maillog\n"
            "maillog_file_prefixes = " +
            b +
            "\n"
            "mail_owner = postfix\nsetgid_group = postdrop\n"
            "myhostname = mail.test\nmydomain = test\nmyorigin = test\nmydestination =\n"
            "inet_interfaces = 127.0.0.1\ninet_protocols = ipv4\n"
            "mynetworks = 127.0.0.2/32\n"
            "smtpd_relay_restrictions = permit_sasl_authenticated, reject_unauth_destination\n"
            "virtual_mailbox_domains = test\n"
            "virtual_mailbox_base = " +
            dovecot.maildirBase().toUtf8() +
            "\n"
            "virtual_mailbox_maps = inline:{owner@test=Maildir/, friend@test=Maildir/, "
            "hidden@test=Maildir/}\n"
            "virtual_uid_maps = static:" +
            uid + "\nvirtual_gid_maps = static:" + gid +
            "\n"
            "virtual_minimum_uid = 1\n"
            "smtpd_sasl_auth_enable = yes\nsmtpd_sasl_type = dovecot\n"
            "smtpd_sasl_path = " +
            dovecot.authSocket().toUtf8() +
            "\n"
            "alias_maps =\nalias_database =\nbiff = no\nsmtputf8_enable = no\n"
            "message_size_limit = 20480000\n";
    const bool tls = !options.cert.isEmpty() && !options.key.isEmpty();
    if (tls)
        main += "smtpd_tls_cert_file = " + options.cert.toUtf8() +
                "\nsmtpd_tls_key_file = " + options.key.toUtf8() +
                "\nsmtpd_tls_security_level = may\nsmtpd_tls_loglevel = 1\n";
    QByteArray master = "127.0.0.1:" + QByteArray::number(m_port) + " inet n - n - - smtpd\n";
    if (options.implicitTlsPort)
        master += "127.0.0.1:" + QByteArray::number(options.implicitTlsPort) +
                  " inet n - n - - smtpd -o smtpd_tls_wrappermode=yes\n";
    for (const char* service : {"pickup unix n - n 60 1 pickup",
                                "cleanup unix n - n - 0 cleanup",
                                "qmgr unix n - n 300 1 qmgr",
                                "rewrite unix - - n - - trivial-rewrite",
                                "bounce unix - - n - 0 bounce",
                                "defer unix - - n - 0 bounce",
                                "trace unix - - n - 0 bounce",
                                "verify unix - - n - 1 verify",
                                "flush unix n - n 1000? 0 flush",
                                "proxymap unix - - n - - proxymap",
                                "smtp unix - - n - - smtp",
                                "relay unix - - n - - smtp",
                                "error unix - - n - - error",
                                "retry unix - - n - - error",
                                "discard unix - - n - - discard",
                                "virtual unix - n n - - virtual",
                                "anvil unix - - n - 1 anvil",
                                "scache unix - - n - 1 scache",
                                "postlog unix-dgram n - n - 1 postlogd",
                                "tlsmgr unix - - n 1000? 1 tlsmgr"})
        master += QByteArray(service) + '\n';
    WriteText(base + QStringLiteral("/main.cf"), main);
    WriteText(base + QStringLiteral("/master.cf"), master);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("postfix"),
                    {QStringLiteral("-c"), base, QStringLiteral("start-fg")});
    if (!m_process.waitForStarted(5000) || !WaitForPort(m_port, m_process, 30000) ||
        (options.implicitTlsPort && !WaitForPort(options.implicitTlsPort, m_process, 5000))) {
        *error = QStringLiteral("postfix did not start: %1 %2")
                     .arg(QString::fromUtf8(m_process.readAll()), log());
        return false;
    }
    return true;
}

void PostfixServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    QProcess::execute(QStringLiteral("postfix"),
                      {QStringLiteral("-c"), m_dir.path(), QStringLiteral("stop")});
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}
