// SPDX-License-Identifier: GPL-3.0-or-later
#include "messenger/IcqDirectory.h"

QString IcqGenderAge(int gender, int age)
{
    QString text = gender == 1   ? QStringLiteral("F")
                   : gender == 2 ? QStringLiteral("M")
                                 : QString();
    // The dash is added only after a gender letter: code 2 with age 30 gives "M-30", code 0 with
    // age 30 gives "30".
    if (age != 0)
        text += (text.isEmpty() ? QString() : QStringLiteral("-")) + QString::number(age);
    return text;
}

QString IcqGenderName(int gender)
{
    if (gender == 2)
        return QStringLiteral("Male");
    if (gender == 1)
        return QStringLiteral("Female");
    return QStringLiteral("Not specified");
}

QString IcqTimezoneText(int halfHoursWest)
{
    // The sign is turned because the count runs west while the text runs east. For -3 the hours
    // are 3 / 2 = 1 and the remainder is not 0, giving "+1:30".
    const int hours = -halfHoursWest / 2; // toward zero
    const int minutes = halfHoursWest % 2 != 0 ? 30 : 0;
    QString text = QString::number(hours) + u':' + QString::number(minutes);
    // `QString::number` writes no plus sign, so zones east of GMT get theirs here.
    if (halfHoursWest < 0)
        text.prepend(u'+');
    return text;
}

std::optional<std::pair<QString, QString>> IcqEntry(const QString& text)
{
    const qsizetype at = text.indexOf(u'=');
    // A missing "=" gives -1 and an empty name gives 0, so one test covers both. "a=b=c" splits
    // into "a" and "b=c".
    if (at <= 0 || at == text.size() - 1)
        return std::nullopt;
    return std::pair{text.left(at), text.mid(at + 1)};
}

std::pair<int, int> IcqAgeRange(int choice)
{
    static const std::pair<int, int> ranges[] = {{0, 0},   {18, 22}, {23, 29},   {30, 39},
                                                 {40, 49}, {50, 59}, {60, 10000}};
    // Any choice outside the table, such as a combo box's -1 for no current item, counts as "any".
    return choice >= 0 && choice < 7 ? ranges[choice] : ranges[0];
}

std::span<const IcqRandomGroup> IcqRandomGroups()
{
    // Static, because the returned span only points at the array. "Romance" stands twice, so only
    // the code tells those two groups apart.
    static constexpr IcqRandomGroup groups[] = {{"General", 1},
                                                {"Romance", 2},
                                                {"Games", 3},
                                                {"Students", 4},
                                                {"20 something", 5},
                                                {"30 something", 6},
                                                {"40 something", 7},
                                                {"50+", 8},
                                                {"Romance", 9},
                                                {"Man requesting woman", 10},
                                                {"Woman requesting man", 11}};
    return groups;
}
