// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <span>

// The ICQ directory's code tables: what the service sends and takes as numbers, with the names
// users see (in Russian, UTF-8). Code 0 means "not given" in every table.

struct IcqCode {
    int code;
    const char* name;
};

// The countries of the directory, with their codes (mostly the telephone codes).
std::span<const IcqCode> IcqCountries();
// Languages spoken.
std::span<const IcqCode> IcqLanguages();
// Occupations of the work information.
std::span<const IcqCode> IcqOccupations();
// Kinds of past affiliation (schools, the army, work places).
std::span<const IcqCode> IcqPastKinds();
// Kinds of organization a user belongs to.
std::span<const IcqCode> IcqOrganizations();
// Interest categories.
std::span<const IcqCode> IcqInterests();

// The code of a name (0 when the name is empty or not in the table), and the name of a code
// (empty when unknown).
int IcqCodeOf(std::span<const IcqCode> table, const QString& name);
QString IcqNameOf(std::span<const IcqCode> table, int code);
