// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows-1251 to UTF-16 sixteen bytes at a time, inline for the table scans that convert
// every field of every record.

#include "platform/text/TextCodec.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// Sixteen bytes to sixteen characters. The Cyrillic letters А..я (C0..FF) follow Unicode's order
// from U+0410, so they are moved up by 0x350 in the same stroke; only blocks with the rarer signs
// of 80..BF (Ё, №, quotes...) go through the table.
inline void DecodeCp1251Block(const char* in, char16_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Signed bytes: 80..BF are below -64, C0..FF are from -64 to -1.
    const __m128i rare = _mm_cmplt_epi8(chunk, _mm_set1_epi8(char(0xC0)));
    if (_mm_movemask_epi8(rare) != 0) [[unlikely]] {
        const auto& table = Cp1251ToUnicode();
        for (int i = 0; i < 16; ++i)
            out[i] = table[static_cast<unsigned char>(in[i])];
        return;
    }
    const __m128i cyrillic = _mm_cmplt_epi8(chunk, zero);
    const __m128i shift = _mm_set1_epi16(0x0350);
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(chunk, zero),
                                      _mm_and_si128(_mm_unpacklo_epi8(cyrillic, cyrillic), shift));
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(chunk, zero),
                                       _mm_and_si128(_mm_unpackhi_epi8(cyrillic, cyrillic), shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), high);
}
#endif

// `count` bytes converted in whole blocks of sixteen: both `in` and `out` must have room up to
// `count` rounded up to a multiple of 16. For short values inside a larger buffer.
inline void DecodeCp1251Blocks(const char* in, qsizetype count, char16_t* out)
{
#if defined(__SSE2__)
    for (qsizetype done = 0; done < count; done += 16)
        DecodeCp1251Block(in + done, out + done);
#else
    DecodeCp1251(QByteArrayView(in, count), out);
#endif
}
