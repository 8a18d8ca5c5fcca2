// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct sb_stemmer;

// The stem of a Russian word by Snowball's Russian stemmer, so that word forms meet: "ЧИСЛО"
// and "числа" both give "ЧИСЛ" (irregular forms such as "ВРЕМЯ" and "ВРЕМЕНИ" stay apart,
// and a dictionary lists both). Punctuation around the word is dropped; the stem comes back in
// capitals whatever the case; a word with anything but letters inside (a number, "ICQ-2")
// comes back whole, in capitals.
class RussianStemmer {
public:
    RussianStemmer();
    ~RussianStemmer();
    RussianStemmer(const RussianStemmer&) = delete;
    RussianStemmer& operator=(const RussianStemmer&) = delete;

    QString stem(const QString& word) const;

private:
    sb_stemmer* m_stemmer = nullptr;
};
