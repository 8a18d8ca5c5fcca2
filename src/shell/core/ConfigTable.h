// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/TableLayer.h"
#include "shell/core/AppState.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The configuration table "dvorlin.dbf": one record, opened for each use and closed at once.
// Values are read with surrounding blanks removed; FPHONEPWD and ICQPWD are kept wrapped under
// the user's key and come back plain (an old unwrapped value is taken as it is and wrapped at
// the next write).
namespace ConfigTable {

// Creates "dvorlin.dbf" (with one empty record) and "mailcfg.dbf" (with no accounts) when they
// are missing, under the main password in force.
bool EnsureExists(AppState& state, QString* error);

// Reads the fields with the given password (the password gate reads with a blank one first).
bool Read(AppState& state, const QString& password, const QStringList& fields,
          QHash<QString, QString>* values, QString* error);
// Reads one field with the main password in force.
bool ReadText(AppState& state, const QString& field, QString* value, QString* error);

// Writes the fields into the record with the main password in force.
bool Write(AppState& state, const QList<QPair<QString, QString>>& values, QString* error);

// Reads and writes the five list filter fields and the mail account position.
bool ReadListFilters(AppState& state, const QString& password, QString* error);
bool WriteListFilters(AppState& state, QString* error);

bool IsSecretField(const QString& field);

} // namespace ConfigTable

// The seven tables the main password protects, in the order they are re-enciphered.
QList<dbf::RekeyItem> ProtectedTables(AppState& state);

// Re-enciphers every protected table under the new password as one step (all or nothing),
// creating any that is missing first, then makes it the main password. The organizer tables
// are closed afterwards: the caller opens them again.
bool ChangeMainPassword(AppState& state, const QString& newPassword,
                        const dbf::RekeyProgress& progress, QString* error);
