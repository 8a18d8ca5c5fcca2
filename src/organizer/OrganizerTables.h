// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "organizer/OrganizerState.h"
#include "platform/dbf/DbfFilter.h"
#include "platform/dbf/TableLayer.h"
#include "platform/paths/DataPaths.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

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

// The three lists' tables, and the reminders of the events.
struct OrganizerLists {
    dbf::DbfTable& contacts;
    dbf::DbfTable& tasks;
    dbf::DbfTable& events;
    QStringList reminders;
};

// What opening the lists takes from the state: taken on the state's thread, it opens them on
// any (after a re-key they are opened on a worker into table objects of its own, which the
// state's then take over).
struct OrganizerListsOpening {
    explicit OrganizerListsOpening(const OrganizerState& state);
    // False with every table's failure in *error; the others are open all the same.
    bool open(OrganizerLists& lists, QString* error) const;

    DataPaths paths;
    QString password;
    dbf::Filter contactFilter, taskFilter, dayFilter;
    QDateTime now;
};

// Reads and writes the five list filter fields of the configuration table.
bool ReadListFilters(OrganizerState& state, QString* error);
bool WriteListFilters(OrganizerState& state, QString* error);
