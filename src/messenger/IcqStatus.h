// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The presence names of ICQ status words, their icons in the contact view, and the contact list
// kept between runs.

// The name of a status word received: the first rule that matches, from "DND" (all bits of
// 0x13) to "Online".
QString IcqStatusName(uint16_t status);
// The contact view's icon number for a presence name; 27 (offline) for any other.
int IcqStatusIcon(const QString& name);
inline constexpr int kIcqOfflineIcon = 27;
inline constexpr int kIcqOnlineIcon = 25;

// "dvorlin.icq": one number per line. Reading a missing file gives no numbers; a line that cannot
// be a contact (IcqClient::IsContactName, once the blanks at its ends are gone) is passed over.
bool ReadIcqContacts(const QString& path, QStringList* numbers, QString* error);
// Replaces the file, through a temporary one, lines ending in CR LF.
bool WriteIcqContacts(const QString& path, const QStringList& numbers, QString* error);
