// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/OrganizerState.h"
#include "platform/dbf/TableLayer.h"

#include <QString>

// The layouts of the organizer's tables: a missing table is made with its layout.
const dbf::TableLayout& EventTableLayout();    // BASE/event.dbf
const dbf::TableLayout& TaskTableLayout();     // BASE/task.dbf
const dbf::TableLayout& ContactTableLayout();  // BASE/contact.dbf
const dbf::TableLayout& CategoryTableLayout(); // DICT/category.dbf
const dbf::TableLayout& ProjectTableLayout();  // DICT/project.dbf

// Opens the event, task and contact tables with the main password in force (creating any that
// is missing) and brings the three lists up to date. Runs at start-up and again after the main
// password has changed.
bool OpenOrganizerTables(OrganizerState& state, QString* error);

// Reads and writes the five list filter fields of the configuration table.
bool ReadListFilters(OrganizerState& state, QString* error);
bool WriteListFilters(OrganizerState& state, QString* error);
