// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

struct SoundPipeline;
struct RadioSource;

// How a radio stream reaches its server.
struct RadioProxy {
    enum class Mode {
        System, // the proxy the desktop is set to, if any
        Direct, // no proxy at all
        Server, // the proxy below
    };
    Mode mode = Mode::System;
    QString server; // "host:port"
    QString user;
    QString password;

    // "[user:pass@]server:port"; an empty text leaves the choice to the system.
    static RadioProxy FromText(const QString& text);
    static RadioProxy NoProxy() { return {Mode::Direct, {}, {}, {}}; }
};

// The first stream a playlist names (.pls, .m3u/.m3u8 with a plain list, .asx), resolved against
// the playlist's own address; empty when it names none.
QUrl FirstPlaylistEntry(const QByteArray& text, const QUrl& playlistUrl);
// Whether a playlist's entry is a stream on the network (http, https, icy) that may be opened.
bool IsStreamScheme(const QUrl& url);
// Whether an address or a reply's content type is that of a playlist rather than of sound.
bool LooksLikePlaylist(const QUrl& url);
bool IsPlaylistContentType(const QString& contentType);

// A station's stream from the moment it is asked for until it is freed: connecting, buffering,
// the server's headers, the titles it sends, playing on the sound output in use, and stopping.
// `connect` runs on the caller's thread and blocks until the stream is ready or has failed;
// the rest is quick and may be called from any one thread at a time.
class RadioStream {
public:
    struct Progress {
        // The server's status line ("HTTP 200 OK").
        std::function<void(const QString&)> status;
        // Buffering, in percent of what playing needs.
        std::function<void(int)> buffering;
        // Asked between steps: true gives up connecting.
        std::function<bool()> cancelled;
    };

    RadioStream();
    ~RadioStream();
    RadioStream(const RadioStream&) = delete;
    RadioStream& operator=(const RadioStream&) = delete;

    // Connects to the address (a stream or a playlist naming one) and fills the buffer, ready to
    // play. On failure, *code is the engine's error code and *error says why.
    bool connect(const QString& address, const RadioProxy& proxy, const Progress& progress,
                 int* code, QString* error);

    // The server's reply headers, each as "name:value", in the order sent.
    const QStringList& headers() const { return m_headers; }

    bool play(QString* error);
    // Halts playing and lets go of the connection.
    void stop();
    bool isPlaying() const { return m_playing; }
    // How much of the stream has been played, in milliseconds.
    qint64 playedMs() const;

    // The title the station announced last, and whether it changed since the last call.
    bool takeTitle(QString* title);
    // A failure while playing (the server went away, the sound output failed), once.
    bool takeFailure(QString* error);

    // Error codes of our own, beside those of the engine.
    static constexpr int kTimeout = 40;
    static constexpr int kNoStreamInPlaylist = 41;
    static constexpr int kCannotPlay = 42;

private:
    bool fetchPlaylist(const QUrl& url, const RadioProxy& proxy, const Progress& progress,
                       QByteArray* text, QString* contentType, int* code, QString* error);
    void readPending();
    void noteTitle(const QString& title);

    // Outlives the pipeline, which sets up its HTTP sources with it: the proxy, and where the
    // titles of an ICY stream go.
    std::unique_ptr<RadioSource> m_source;
    std::unique_ptr<SoundPipeline> m_pipeline;
    QUrl m_url;
    QStringList m_headers;
    QString m_title;
    bool m_titleChanged = false;
    QString m_failure;
    bool m_playing = false;
};
