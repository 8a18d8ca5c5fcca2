// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// A radio stream in the ICY form: a server that answered "icy-metaint: N" sends N bytes of sound,
// then one byte giving the length of a metadata block in sixteens, then the block
// ("StreamTitle='...';StreamUrl='...';", padded with NULs), then N bytes of sound again, and so
// on. The radio reads the blocks itself, so that what a station writes there reaches nothing but
// these few lines.
class IcyStream {
public:
    // `interval` is N; with none (0 or less) every byte is sound.
    explicit IcyStream(int interval);

    // The sound among the bytes that came next, the blocks taken out; the title each block that
    // ends among them announces is added to *titles. The bytes may come in pieces of any size.
    QByteArray take(QByteArrayView bytes, QStringList* titles);

private:
    int m_interval;
    qint64 m_soundLeft;   // sound bytes before the next length byte
    qsizetype m_metaLeft; // bytes of the block still to come; -1 while sound comes
    QByteArray m_block;
};

// The title one metadata block announces, its StreamTitle; empty when it announces none. A value
// that is not UTF-8 is Windows-1251, as other text the program reads.
QString IcyStreamTitle(QByteArrayView block);
