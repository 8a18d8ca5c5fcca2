// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <span>
#include <utility>

// How the ICQ directory's answers are shown, and the search criteria as the service takes them.

// "Gender/Age" of a found user: "F" (code 1) or "M" (code 2), then "-" and the age when it is not
// 0; the age alone when the gender is unknown; empty when both are.
QString IcqGenderAge(int gender, int age);
// "Gender:" of the information window.
QString IcqGenderName(int gender);
// "Timezone:" from a signed count of half hours west of GMT: -6 gives "+3:0", 5 gives "-2:30".
QString IcqTimezoneText(int halfHoursWest);
// An interest, past or affiliation entry "name=value" split at its first "="; nothing when
// either side is empty or there is no "=".
std::optional<std::pair<QString, QString>> IcqEntry(const QString& text);
// The white pages' age choice (0 "any", then "18-22" ... "60 and above") as the range sent.
std::pair<int, int> IcqAgeRange(int choice);

// The random search's groups: caption and the code sent, in list order.
struct IcqRandomGroup {
    const char* caption;
    int code;
};
std::span<const IcqRandomGroup> IcqRandomGroups();
