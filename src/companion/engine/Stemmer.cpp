// SPDX-License-Identifier: GPL-3.0-or-later
#include "companion/engine/Stemmer.h"

#include <libstemmer.h>

RussianStemmer::RussianStemmer()
    : m_stemmer(sb_stemmer_new("russian", "UTF_8"))
{}

RussianStemmer::~RussianStemmer()
{
    if (m_stemmer)
        sb_stemmer_delete(m_stemmer);
}

QString RussianStemmer::stem(const QString& word) const
{
    const QString upper = word.toUpper();
    // Punctuation around a word ("привет!", "«да»") is not part of it.
    qsizetype first = 0;
    qsizetype end = word.size();
    while (first < end && word.at(first).isPunct())
        ++first;
    while (end > first && word.at(end - 1).isPunct())
        --end;
    const QString bare = word.mid(first, end - first);
    if (!m_stemmer || bare.isEmpty())
        return upper;
    for (const QChar c : bare) {
        if (!c.isLetter())
            return bare.toUpper();
    }
    const QByteArray lower = bare.toLower().toUtf8();
    const sb_symbol* stemmed = sb_stemmer_stem(
        m_stemmer, reinterpret_cast<const sb_symbol*>(lower.constData()), int(lower.size()));
    if (!stemmed)
        return upper;
    return QString::fromUtf8(reinterpret_cast<const char*>(stemmed), sb_stemmer_length(m_stemmer))
        .toUpper();
}
