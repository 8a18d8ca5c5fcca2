// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SipPeers.h"

#include "platform/ini/IniFile.h"

#include <QDir>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <cstdlib>

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <numbers>

BaresipPeer::BaresipPeer() = default;

BaresipPeer::~BaresipPeer()
{
    stop();
}

QString BaresipPeer::address() const
{
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(m_options.user).arg(m_sipPort);
}

bool BaresipPeer::start(const Options& options)
{
    // A port found free can be taken by another process before baresip binds it: the peer is
    // started again on other ports.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(options))
            return true;
        stop();
    }
    return false;
}

bool BaresipPeer::startOnce(const Options& options)
{
    m_options = options;
    m_sipPort = FreeLocalPort();
    do
        m_controlPort = FreeLocalPort();
    while (m_controlPort == m_sipPort);
    QString source = options.source;
    if (source.isEmpty()) {
        source = m_dir.filePath(QStringLiteral("silence.wav"));
        WriteTestWave(source, std::vector<int16_t>(8000 * 120));
    }
    QFile config(m_dir.filePath(QStringLiteral("config")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(
        QStringLiteral("sip_listen 127.0.0.1:%1\n"
                       "module_path /usr/lib/baresip/modules\n"
                       "module g711.so\n"
                       "module aufile.so\n"
                       "module aubridge.so\n"
                       "module sndfile.so\n"
                       "module stdio.so\n"
                       "module_app account.so\n"
                       "module_app menu.so\n"
                       "module_app ctrl_tcp.so\n"
                       "ctrl_tcp_listen 127.0.0.1:%2\n"
                       "audio_player aubridge,%5\n"
                       "audio_alert aubridge,nowhere\n"
                       "audio_source %3\n"
                       "snd_path %4\n"
                       "sip_trans_def udp\n"
                       "rtp_ports 1100-9998\n"
                       "%6")
            .arg(m_sipPort)
            .arg(m_controlPort)
            .arg(options.echo ? QStringLiteral("aubridge,echo")
                              : QStringLiteral("aufile,") + source,
                 m_dir.path(), options.echo ? QStringLiteral("echo") : QStringLiteral("nowhere"),
                 options.jitterBuffer ? QString() : QStringLiteral("jitter_buffer_delay 0-0\n"))
            .toUtf8());
    config.close();
    QFile accounts(m_dir.filePath(QStringLiteral("accounts")));
    if (!accounts.open(QIODevice::WriteOnly))
        return false;
    const QString name = options.displayName.isEmpty()
                             ? QString()
                             : QStringLiteral("\"%1\" ").arg(options.displayName);
    accounts.write(QStringLiteral("%1<sip:%2@127.0.0.1:%3>;regint=0;audio_codecs=PCMU,PCMA%4\n")
                       .arg(name, options.user)
                       .arg(m_sipPort)
                       .arg(options.autoAnswer ? QStringLiteral(";answermode=auto") : QString())
                       .toUtf8());
    accounts.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("baresip"), {QStringLiteral("-f"), m_dir.path()});
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // A port taken meanwhile by another program is said before it is ready; the control port
    // would then be someone else's.
    m_output.clear();
    while (!m_output.contains("baresip is ready.") && clock.elapsed() < 10000) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(50);
        m_output += m_process.readAll();
    }
    if (!m_output.contains("baresip is ready.") || m_output.contains("Address already in use"))
        return false;
    while (clock.elapsed() < 10000) {
        m_control.connectToHost(QHostAddress::LocalHost, m_controlPort);
        if (m_control.waitForConnected(200)) {
            QObject::connect(&m_control, &QTcpSocket::readyRead, [this] { readControl(); });
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return false;
}

void BaresipPeer::stop()
{
    m_control.disconnectFromHost();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.write("q");
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool BaresipPeer::command(const QString& name, const QString& params)
{
    QJsonObject message{{QStringLiteral("command"), name},
                        {QStringLiteral("params"), params},
                        {QStringLiteral("token"), QString::number(++m_token)}};
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    m_control.write(QByteArray::number(json.size()) + ':' + json + ',');
    return m_control.waitForBytesWritten(2000);
}

void BaresipPeer::typeKeys(const QString& keys)
{
    m_process.write(keys.toLatin1());
}

void BaresipPeer::readControl()
{
    m_pending += m_control.readAll();
    // What was read is acknowledged at once: baresip holds a short message back while one sent
    // before is not acknowledged yet, and a delayed acknowledgement would make an event come tens
    // of milliseconds late.
    const int quick = 1;
    setsockopt(int(m_control.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
    for (;;) {
        const int colon = m_pending.indexOf(':');
        if (colon < 0)
            return;
        const int length = m_pending.left(colon).toInt();
        if (m_pending.size() < colon + 1 + length + 1)
            return;
        const QByteArray json = m_pending.mid(colon + 1, length);
        m_pending.remove(0, colon + 1 + length + 1);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        if (object.value(QStringLiteral("event")).toBool())
            m_events.append(object);
    }
}

bool BaresipPeer::hasEvent(const QString& type) const
{
    return eventCount(type) > 0;
}

int BaresipPeer::eventCount(const QString& type) const
{
    int count = 0;
    for (const QJsonObject& event : m_events)
        count += event.value(QStringLiteral("type")).toString() == type ? 1 : 0;
    return count;
}

bool BaresipPeer::waitForEvent(const QString& type, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!hasEvent(type) && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    return hasEvent(type);
}

QString BaresipPeer::heardFile() const
{
    // The sound filter keeps what the peer decoded from the call as "dump-...-dec.wav".
    const QStringList dumps =
        QDir(m_dir.path()).entryList({QStringLiteral("dump-*-dec.wav")}, QDir::Files, QDir::Time);
    return dumps.isEmpty() ? QString() : m_dir.filePath(dumps.first());
}

std::vector<int16_t> BaresipPeer::heard() const
{
    const QString file = heardFile();
    if (file.isEmpty())
        return {};
    return ReadTestWave(file);
}

QString BaresipPeer::log() const
{
    m_output += const_cast<QProcess&>(m_process).readAll();
    return QString::fromUtf8(m_output);
}

SippPeer::SippPeer() = default;

SippPeer::~SippPeer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool SippPeer::start(const QString& scenario, int remotePort, const QStringList& arguments)
{
    const QString file = m_dir.filePath(QStringLiteral("scenario.xml"));
    QFile xml(file);
    if (!xml.open(QIODevice::WriteOnly))
        return false;
    xml.write(scenario.toUtf8());
    xml.close();
    m_localPort = FreeLocalPort();
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = {QStringLiteral("-sf"),      file,
                       QStringLiteral("-i"),       QStringLiteral("127.0.0.1"),
                       QStringLiteral("-p"),       QString::number(m_localPort),
                       QStringLiteral("-nostdin"), QStringLiteral("-trace_err"),
                       QStringLiteral("-timeout"), QStringLiteral("60s")};
    all += arguments;
    if (remotePort > 0)
        all << QStringLiteral("127.0.0.1:%1").arg(remotePort);
    m_process.start(QStringLiteral("sipp"), all);
    return m_process.waitForStarted(5000);
}

bool SippPeer::waitForFinished(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    return m_process.state() == QProcess::NotRunning;
}

QString SippPeer::log() const
{
    QString text = QString::fromUtf8(const_cast<QProcess&>(m_process).readAll());
    for (const QString& name : QDir(m_dir.path()).entryList({QStringLiteral("*errors.log")})) {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll().right(4000));
    }
    return text;
}

double LoudSeconds(const std::vector<int16_t>& samples)
{
    int loudFrames = 0;
    for (size_t at = 0; at + 160 <= samples.size(); at += 160) {
        int peak = 0;
        for (size_t i = at; i < at + 160; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        loudFrames += peak > 1000 ? 1 : 0;
    }
    return loudFrames * 0.02;
}

bool WriteCallerWave(const QString& path, int seconds)
{
    std::vector<int16_t> said(8000 * 2);
    const std::vector<int16_t> voice = ToneSamples(440, 3000);
    said.insert(said.end(), voice.begin(), voice.end());
    said.resize(size_t(8000) * size_t(seconds));
    return WriteTestWave(path, said);
}

bool WriteTestWave(const QString& path, const std::vector<int16_t>& samples)
{
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return true;
}

std::vector<int16_t> ReadTestWave(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<int16_t> all(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_short(file, all.data(), info.frames);
    sf_close(file);
    std::vector<int16_t> mono(static_cast<size_t>(info.frames));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = all[i * info.channels];
    return mono;
}

std::vector<int16_t> ToneSamples(double hz, int ms, double amplitude)
{
    std::vector<int16_t> samples(static_cast<size_t>(ms) * 8);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * i / 8000));
    return samples;
}

std::vector<int16_t> KeySamples(char key, int ms, double lowAmplitude, double highAmplitude)
{
    static const char keys[] = "123A456B789C*0#D";
    const double low[] = {697, 770, 852, 941};
    const double high[] = {1209, 1336, 1477, 1633};
    const char* at = std::strchr(keys, key);
    const int index = at ? int(at - keys) : 0;
    std::vector<int16_t> samples(static_cast<size_t>(ms) * 8);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 8000;
        samples[i] = static_cast<int16_t>(
            lowAmplitude * std::sin(2 * std::numbers::pi * low[index / 4] * t) +
            highAmplitude * std::sin(2 * std::numbers::pi * high[index % 4] * t));
    }
    return samples;
}

double BestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxShift,
                       int* shift)
{
    double best = 0;
    int bestShift = 0;
    for (int s = 0; s <= maxShift; ++s) {
        const size_t n = std::min(a.size(), b.size() > size_t(s) ? b.size() - s : 0);
        if (n == 0)
            break;
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i) {
            const double x = a[i], y = b[i + s];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (c > best) {
            best = c;
            bestShift = s;
        }
    }
    if (shift)
        *shift = bestShift;
    return best;
}

bool PrepareTelephoneFolder(const QString& iniFile, const QString& waveFolder,
                            const QString& device, int directPort)
{
    IniFile ini(iniFile);
    QDir().mkpath(waveFolder);
    return ini.writeString(QStringLiteral("MODEM"), QStringLiteral("NAME"), device) &&
           ini.writeInteger(QStringLiteral("MODEM"), QStringLiteral("VOICECLASS"), 0) &&
           ini.writeInteger(QStringLiteral("SIPLINE"), QStringLiteral("DIRECTPORT"), directPort) &&
           ini.writeString(QStringLiteral("SIPLINE"), QStringLiteral("MEDIAPORTS"),
                           TestMediaPorts()) &&
           ini.writeInteger(QStringLiteral("PHONE"), QStringLiteral("ANSWERRINGS"), 1) &&
           WriteTestWave(waveFolder + QStringLiteral("RecGreet.wav"), ToneSamples(600, 500)) &&
           WriteTestWave(waveFolder + QStringLiteral("greeting.wav"), ToneSamples(700, 500)) &&
           WriteTestWave(waveFolder + QStringLiteral("beep.wav"), ToneSamples(1000, 250));
}
