// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the titles a radio station announces: any bytes as the body of an ICY
// stream (sound with a metadata block, "StreamTitle='...';...", after every so many bytes), taken
// apart as the radio's player does before the sound goes on to be decoded; the same bytes as one
// metadata block. The stream comes whole and then in pieces of the sizes the network might cut
// it into, and both must give the same sound and the same titles (abort() when not).
// Input: one byte giving the metadata interval (0: none), one the sizes of the pieces, then the
// stream as the server sends it.
#include "media/engine/IcyMetadata.h"

#include "FuzzSupport.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietQtMessages();
    if (size < 2)
        return 0;
    const int interval = data[0];
    const int pieces = data[1];
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    IcyStream whole(interval);
    QStringList titles;
    const QByteArray sound = whole.take(stream, &titles);
    if (sound.size() > stream.size())
        std::abort();

    // Pieces of 1 to 16 bytes, then of up to 4096, in turn.
    IcyStream cut(interval);
    QStringList cutTitles;
    QByteArray cutSound;
    qsizetype at = 0;
    for (int turn = 0; at < stream.size(); ++turn) {
        const qsizetype length =
            std::min(stream.size() - at,
                     qsizetype(turn % 2 == 0 ? 1 + (pieces & 0x0F) : 1 + (pieces >> 4) * 273));
        cutSound += cut.take(stream.sliced(at, length), &cutTitles);
        at += length;
    }
    if (cutSound != sound || cutTitles != titles) {
        std::fprintf(
            stderr, "in pieces: %lld bytes of sound and %lld titles, whole: %lld and %lld\n",
            static_cast<long long>(cutSound.size()), static_cast<long long>(cutTitles.size()),
            static_cast<long long>(sound.size()), static_cast<long long>(titles.size()));
        std::abort();
    }

    IcyStreamTitle(stream);
    return 0;
}
