// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfTable.h"

#include <QDate>
#include <QString>
#include <QStringList>

class AppState;
class Services;

// The organizer's own state for the whole run: its three tables, the list filters (kept in the
// configuration table between runs), the day the diary shows and the reminders still to come.
// Making it names the organizer's tables among those the main password protects.
struct OrganizerState {
    OrganizerState(AppState& app, Services& services);
    ~OrganizerState();
    OrganizerState(const OrganizerState&) = delete;
    OrganizerState& operator=(const OrganizerState&) = delete;

    AppState& app;
    Services& services;

    // The organizer tables stay open for the run.
    dbf::DbfTable TableEvent;
    dbf::DbfTable TableTask;
    dbf::DbfTable TableCntc;

    // List filter state.
    QString CntcFilterCategory;
    QString CntcFilterLetter;
    int CntcFilterArchive = 0;
    QString TaskFilterProject;
    int TaskFilterArchive = 0;
    // Whether the last picker was closed by its select or all button; whether the record dialog
    // opens for a new record.
    bool FilterChosen = false;
    bool AddingRecord = false;

    // The day the diary shows (Calendar1).
    QDate DiaryDay;
    // The reminders still to come, each "yyyymmddhhnn" and the event's subject; in memory only.
    QStringList ReminderList;
};
