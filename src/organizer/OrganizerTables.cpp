// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/OrganizerTables.h"

#include "organizer/ListFilters.h"
#include "organizer/Reminders.h"
#include "platform/clock/Clock.h"
#include "shell/core/TableLayouts.h"

bool OpenOrganizerTables(AppState& state, QString* error)
{
    // Each table is tried even when one before it fails, so that one damaged file does not
    // keep the other lists closed.
    QStringList failures;
    QString reason;
    if (!dbf::OpenTable(state.TableCntc, state.paths.ContactTable, state.MainPassword,
                        &ContactTableLayout(), &reason))
        failures << reason;
    else
        ApplyListFilter(state.TableCntc,
                        ContactListFilter(state.CntcFilterCategory, state.CntcFilterLetter,
                                          state.CntcFilterArchive));
    if (!dbf::OpenTable(state.TableTask, state.paths.TaskTable, state.MainPassword,
                        &TaskTableLayout(), &reason))
        failures << reason;
    else
        ApplyListFilter(state.TableTask,
                        TaskListFilter(state.TaskFilterProject, state.TaskFilterArchive));
    if (!dbf::OpenTable(state.TableEvent, state.paths.EventTable, state.MainPassword,
                        &EventTableLayout(), &reason))
        failures << reason;
    else {
        state.ReminderList = BuildReminderList(state.TableEvent, Clock::current().now());
        ApplyListFilter(state.TableEvent, EventDayFilter(state.DiaryDay));
    }
    if (failures.isEmpty())
        return true;
    if (error)
        *error = failures.join(u'\n');
    return false;
}
