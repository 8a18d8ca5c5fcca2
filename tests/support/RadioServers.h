// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Icecast 2 on 127.0.0.1 with one mount, "/radio.mp3", announced as kStationName at kBitRate
// kbit/s, fed by a source client that sends a test tone the test encoded to MP3, in real time.
// Files put into its web folder are served as they are (playlists pointing at the stream).
class IcecastServer {
public:
    static constexpr const char* kMount = "/radio.mp3";
    static constexpr const char* kStationName = "Тестовая волна";
    static constexpr int kBitRate = 128;

    IcecastServer();
    ~IcecastServer();

    // Starts the server and the source client; true once the stream can be listened to.
    bool start(QString* error);
    void stop();

    int port() const { return m_port; }
    QString streamUrl() const;
    QString url(const QString& path) const;
    // Serves a file at "/name".
    bool addFile(const QString& name, const QByteArray& contents);
    // Sends a new title to the listeners, as a source client does when the song changes.
    bool setTitle(const QString& title, QString* error);
    // The MP3 the source client plays (ten seconds of a tone), for servers of the tests' own.
    QByteArray sound() const;
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_source;
    int m_port = 0;
};

// Tinyproxy on 127.0.0.1, optionally asking for a user name and password; it logs every request
// it forwards.
class ProxyServer {
public:
    ProxyServer();
    ~ProxyServer();

    bool start(const QString& user, const QString& password, QString* error);
    void stop();

    int port() const { return m_port; }
    // How many requests for addresses containing `part` went through it.
    int requestsFor(const QString& part) const;
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
