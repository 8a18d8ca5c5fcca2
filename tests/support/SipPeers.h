// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TestPorts.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

// A baresip user agent on 127.0.0.1, driven through its TCP control socket: it dials, answers
// automatically, sends keypad tones (telephone events) typed on its input, sends a wave file as
// its microphone and keeps what it hears in a wave file.
class BaresipPeer {
public:
    struct Options {
        QString user = QStringLiteral("peer");
        QString displayName;
        QString source; // the wave it sends; silence when empty
        bool autoAnswer = false;
        bool echo = false; // sends back what it hears (then `source` is not used)
        // Off, each packet it receives is decoded as it comes, with no jitter buffer holding the
        // last few back: its sound dump then grows in step with the call.
        bool jitterBuffer = true;
    };

    BaresipPeer();
    ~BaresipPeer();

    bool start(const Options& options);
    void stop();
    int sipPort() const { return m_sipPort; }
    QString address() const;

    // A long command of baresip's menu ("dial", "hangup", "accept", "ausrc", ...).
    bool command(const QString& name, const QString& params = QString());
    // Keys typed on its console: in a call, each is sent as a telephone event.
    void typeKeys(const QString& keys);
    // Waits until an event of the kind ("CALL_ESTABLISHED", "CALL_CLOSED", ...) has come.
    bool waitForEvent(const QString& type, int timeoutMs);
    bool hasEvent(const QString& type) const;
    // How many events of the kind have come (one a call, for the call events).
    int eventCount(const QString& type) const;
    // What it heard of the last call, 8000 Hz mono; empty when it kept nothing.
    std::vector<int16_t> heard() const;
    // The wave file it keeps what it hears of the current or last call in, written as it decodes
    // (its header is complete only once the call has ended); empty before its first call.
    QString heardFile() const;
    QString log() const;

private:
    bool startOnce(const Options& options);
    void readControl();

    QTemporaryDir m_dir;
    QProcess m_process;
    QTcpSocket m_control;
    QByteArray m_pending;
    mutable QByteArray m_output; // what it said on its console
    QList<QJsonObject> m_events;
    int m_sipPort = 0;
    int m_controlPort = 0;
    int m_token = 0;
    Options m_options;
};

// SIPp playing one scenario (given as its XML) against 127.0.0.1, in the background: the test's
// event loop keeps running while it plays.
class SippPeer {
public:
    SippPeer();
    ~SippPeer();
    // `remotePort` is the line's SIP port; `arguments` are more of SIPp's options ("-m", "-r").
    bool start(const QString& scenario, int remotePort, const QStringList& arguments = {});
    // Waits (running the event loop) until SIPp ends; false when it did not end in time.
    bool waitForFinished(int timeoutMs);
    // 0 when every call of the scenario went as written.
    int exitCode() const { return m_process.exitCode(); }
    int localPort() const { return m_localPort; }
    // What SIPp said, with its error trace.
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_localPort = 0;
};

// Prepares a data folder for a window on the telephone line: the device named (voice on), the
// "Direct IP" port, answering at the first ring, and short tones as greetings (600 Hz for
// message mode, 700 Hz for the menu) and beep (1000 Hz).
bool PrepareTelephoneFolder(const QString& iniFile, const QString& waveFolder,
                            const QString& device, int directPort);

// Writes 8000 Hz 16-bit mono samples as a wave file (for a peer to send).
bool WriteTestWave(const QString& path, const std::vector<int16_t>& samples);
std::vector<int16_t> ReadTestWave(const QString& path);
// A caller's side of a call: two seconds of silence, then speech (440 Hz for three seconds),
// then silence, `seconds` long in all.
bool WriteCallerWave(const QString& path, int seconds);

// How many seconds of 8000 Hz samples are loud (20 ms frames whose peak is over 1000).
double LoudSeconds(const std::vector<int16_t>& samples);
// A sine tone of `ms` milliseconds at 8000 Hz.
std::vector<int16_t> ToneSamples(double hz, int ms, double amplitude = 8000);
// The keypad tone pair of a key ('0'-'9', '*', '#', 'A'-'D').
std::vector<int16_t> KeySamples(char key, int ms, double lowAmplitude = 6000,
                                double highAmplitude = 6000);

// How alike two sounds are at their best alignment within `maxShift` samples (1 = the same).
double BestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxShift,
                       int* shift = nullptr);
