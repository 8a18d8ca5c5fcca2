// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/engine/Exchange.h"
#include "organizer/engine/VCard.h"

#include <QDate>

#include <array>

// Contacts as vCards, both ways. A card's N gives the surname, first name and patronymic (FN
// when N has none); TEL by its types the home and work phone, mobile and fax; EMAIL, URL and ADR
// the home or work ones; ORG, TITLE, BDAY, CATEGORIES, NOTE and PHOTO their fields. What the
// fields cannot hold (a third phone, a pager, a nickname) goes into the contact's notes, so
// nothing of the card is lost.

// A birthday whose year is not known is stored in this year (as address books do): the diary
// shows it on its day, and no age is told.
constexpr int kUnknownBirthYear = 1604;

// The item of an import from one card; what the import should tell about it (a photo by address,
// one too big) goes to `notes`, with the card's line.
ImportItem ContactItem(const VCard& card, QStringList* notes);

// A date as vCards write a birthday: 1985-04-15, 19850415, 1985-04-15T00:00:00Z, and without a
// year --0415 or --04-15 (then in kUnknownBirthYear). Invalid when it is none of these.
QDate ParseVCardDate(const QString& text);

// A full name in its parts: surname, first name, patronymic. "Иван Петров" is first name and
// surname; three words are put in order by the patronymic ("Петров Иван Сергеевич" or "Иван
// Сергеевич Петров").
std::array<QString, 3> SplitFullName(const QString& name);

enum class VCardVersion { V30, V40 };

// The card of a contact (every value of its record), in UTF-8, its photo inline as PNG.
QByteArray ContactVCard(const RecordValues& contact, VCardVersion version);
