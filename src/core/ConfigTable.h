// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AppState.h"
#include "platform/dbf/TableLayer.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The layout of the configuration table "dvorlin.dbf": a missing one is made with it.
const dbf::TableLayout& ConfigTableLayout();

// The configuration table "dvorlin.dbf": one record, opened for each use and closed at once.
// Values are read with surrounding blanks removed; FPHONEPWD, ICQPWD and the mail passwords
// are kept wrapped under the user's key and come back plain (an old unwrapped value is taken as
// it is and wrapped at the next write).
namespace ConfigTable {

// Creates "dvorlin.dbf" with one empty record when it is missing, under the main password in
// force.
bool EnsureExists(AppState& state, QString* error);

// Reads the fields with the given password (the password gate reads with a blank one first).
bool Read(AppState& state, const QString& password, const QStringList& fields,
          QHash<QString, QString>* values, QString* error);
// Reads one field with the main password in force.
bool ReadText(AppState& state, const QString& field, QString* value, QString* error);

// Writes the fields into the record with the main password in force.
bool Write(AppState& state, const QList<QPair<QString, QString>>& values, QString* error);

bool IsSecretField(const QString& field);

} // namespace ConfigTable

// Re-enciphers every protected table under the new password as one step (all or nothing),
// creating any that is missing first, then makes it the main password. The subsystems hear of
// it through the state's rekeyStarted and rekeyFinished, and open their tables again.
bool ChangeMainPassword(AppState& state, const QString& newPassword,
                        const dbf::RekeyProgress& progress, QString* error);
