// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/engine/IcyMetadata.h"

#include "platform/text/TextCodec.h"

#include <algorithm>

IcyStream::IcyStream(int interval)
    : m_interval(interval)
    , m_soundLeft(interval)
    , m_metaLeft(-1)
{}

QByteArray IcyStream::take(QByteArrayView bytes, QStringList* titles)
{
    if (m_interval <= 0)
        return bytes.toByteArray();
    QByteArray sound;
    sound.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (m_metaLeft < 0 && m_soundLeft > 0) {
            const qsizetype count = qsizetype(std::min<qint64>(m_soundLeft, bytes.size() - at));
            sound.append(bytes.sliced(at, count));
            at += count;
            m_soundLeft -= count;
        } else if (m_metaLeft < 0) {
            // The length byte: sixteens of metadata, none most of the time.
            m_metaLeft = qsizetype(static_cast<unsigned char>(bytes.at(at++))) * 16;
            m_block.clear();
        } else {
            const qsizetype count = std::min(m_metaLeft, bytes.size() - at);
            m_block.append(bytes.sliced(at, count));
            at += count;
            m_metaLeft -= count;
        }
        if (m_metaLeft == 0) {
            if (!m_block.isEmpty()) {
                const QString title = IcyStreamTitle(m_block);
                if (!title.isEmpty())
                    titles->append(title);
            }
            m_metaLeft = -1;
            m_soundLeft = m_interval;
        }
    }
    return sound;
}

QString IcyStreamTitle(QByteArrayView block)
{
    // The padding ends the text.
    const qsizetype end = block.indexOf('\0');
    const QByteArrayView text = end < 0 ? block : block.first(end);
    // Fields "Name='value';" one after another; a value runs to the "';" that ends it, so it may
    // hold a lone quote ("It's") or a semicolon.
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype equals = text.indexOf('=', at);
        if (equals < 0)
            break;
        const QByteArrayView name = text.sliced(at, equals - at).trimmed();
        qsizetype valueStart = equals + 1;
        qsizetype valueEnd = 0;
        if (valueStart < text.size() && text.at(valueStart) == '\'') {
            ++valueStart;
            const qsizetype close = text.indexOf("';", valueStart);
            valueEnd = close < 0 ? text.size() : close;
            at = close < 0 ? text.size() : close + 2;
            // The last field may lack its semicolon.
            if (close < 0 && valueEnd > valueStart && text.at(valueEnd - 1) == '\'')
                --valueEnd;
        } else {
            const qsizetype close = text.indexOf(';', valueStart);
            valueEnd = close < 0 ? text.size() : close;
            at = close < 0 ? text.size() : close + 1;
        }
        if (name.compare("StreamTitle", Qt::CaseInsensitive) == 0)
            return TrimBlanks(
                DecodeText(text.sliced(valueStart, valueEnd - valueStart).toByteArray()));
    }
    return {};
}
