// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the radio's playlists as a server hands them over: any bytes as a .pls,
// .m3u/.m3u8 (plain or extended) or .asx file, whose first stream is looked for and judged as the
// radio does before it opens it; the same bytes as a reply's content type and as an address.
// Input: one byte choosing the playlist's own address, then the playlist.
#include "media/engine/RadioStream.h"

#include "FuzzSupport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

// Where playlists come from: plain and secure servers, ports, queries, an IPv6 host, an ICY one.
const char* const kPlaylistAddresses[] = {
    "http://radio.example/listen.pls",
    "https://streams.example:8443/hls/live/index.m3u8?token=a%20b",
    "http://[::1]:8000/lists/radio.m3u",
    "icy://radio.example/asx/station.asx",
    "http://radio.example",
    "http://user:pass@radio.example/a/b/c/../list.m3u#part",
    "http://радио.example/плейлист.pls",
    "file:///home/user/list.m3u",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    if (size < 1)
        return 0;
    const QUrl playlistUrl(QString::fromLatin1(
        kPlaylistAddresses[data[0] % (sizeof kPlaylistAddresses / sizeof *kPlaylistAddresses)]));
    const QByteArray text(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    // What RadioStream::connect does with a playlist it has fetched.
    const QUrl entry = FirstPlaylistEntry(text, playlistUrl);
    if (!entry.isEmpty()) {
        IsStreamScheme(entry);
        LooksLikePlaylist(entry);
        // The texts the error messages and the pipeline are given.
        entry.toDisplayString();
        entry.toEncoded();
    }

    // The same text as a reply's Content-Type value and as an address typed in.
    const QString line = QString::fromUtf8(text);
    IsPlaylistContentType(line.section(u';', 0, 0).trimmed().toLower());
    LooksLikePlaylist(QUrl(line.trimmed()));
    return 0;
}
