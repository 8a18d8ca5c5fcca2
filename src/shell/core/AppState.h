// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbf/DbfTable.h"
#include "platform/paths/DataPaths.h"
#include "platform/secrets/SecretStore.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

// The state the main window owns for the whole run and the subsystems share.
struct AppState {
    explicit AppState(const DataPaths& dataPaths,
                      const QString& secretKeyFile = SecretStore::defaultKeyFilePath());

    DataPaths paths;
    SecretStore secrets;

    // The main password in force, and whether the start-up password gate failed.
    QString MainPassword;
    bool StartupFailed = false;

    // The organizer tables stay open for the run; TableCfg serves the configuration table, the
    // mail accounts and the pick lists in turn; TableTMP holds the copy a re-key makes.
    dbf::DbfTable TableEvent;
    dbf::DbfTable TableTask;
    dbf::DbfTable TableCntc;
    dbf::DbfTable TableCfg;
    dbf::DbfTable TableTMP;

    // List filter state, kept in the configuration table between runs.
    QString CntcFilterCategory;
    QString CntcFilterLetter;
    int CntcFilterArchive = 0;
    QString TaskFilterProject;
    int TaskFilterArchive = 0;
    // Whether the last picker was closed by its select or all button; whether the record dialog
    // opens for a new record.
    bool FilterChosen = false;
    bool AddingRecord = false;
    // The number the dial pad dials when it opens, and the operation that opens it (set by
    // the telephony pages; empty until they are there).
    QString DialNumber;
    std::function<void()> ShowDialPad;
    // Switches output n (1 to 8) of the control pad as its key does; false when the switch
    // could not be written (set by the pad page).
    std::function<bool(int)> TogglePad;
    // Position of the current mail account in mailcfg.dbf.
    int MailCfgPosition = 0;

    // The day the diary shows (Calendar1).
    QDate DiaryDay;
    // The reminders still to come, each "yyyymmddhhnn" and the event's subject; in memory only.
    QStringList ReminderList;
    // How reminders are announced: the item of "Звуковая система" (0 the warning sound, 2 the
    // voice; 1 and 3 announce nothing).
    int SoundSystem = 0;
    // The desktop's warning sound, and speech (unavailable until a voice is there).
    std::function<void()> PlayWarningSound;
    std::function<bool()> SpeechAvailable;
    std::function<void(const QString&)> Speak;
};
