// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AppState.h"
#include "core/Services.h"
#include "organizer/OrganizerState.h"

// The shared state and services a test's organizer stands on; a base so that they are made
// before the organizer's state and go after it.
struct TestOrganizerBase {
    TestOrganizerBase(const DataPaths& paths, const QString& keyFile)
        : sharedState(paths, keyFile)
    {}
    AppState sharedState;
    Services sharedServices;
};

// The organizer's state with a shared state and services of its own, for tests of the
// organizer alone.
struct TestOrganizer : TestOrganizerBase, OrganizerState {
    TestOrganizer(const DataPaths& paths, const QString& keyFile)
        : TestOrganizerBase(paths, keyFile)
        , OrganizerState(sharedState, sharedServices)
    {}
};
