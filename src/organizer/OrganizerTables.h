// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/core/AppState.h"

#include <QString>

// Opens the event, task and contact tables with the main password in force (creating any that
// is missing) and brings the three lists up to date. Runs at start-up and again after the main
// password has changed.
bool OpenOrganizerTables(AppState& state, QString* error);
