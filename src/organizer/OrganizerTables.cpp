// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/OrganizerTables.h"

#include "shell/core/TableLayouts.h"

bool OpenOrganizerTables(AppState& state, QString* error) {
    // The list filters, the sorted columns, the reminder list and the diary's day filter are
    // applied here as the lists that own them arrive.
    if (!dbf::OpenTable(state.TableCntc, state.paths.ContactTable, state.MainPassword,
                        &ContactTableLayout(), error))
        return false;
    if (!dbf::OpenTable(state.TableTask, state.paths.TaskTable, state.MainPassword,
                        &TaskTableLayout(), error))
        return false;
    if (!dbf::OpenTable(state.TableEvent, state.paths.EventTable, state.MainPassword,
                        &EventTableLayout(), error))
        return false;
    state.TableEvent.setFilter(dbf::Filter());
    return true;
}
