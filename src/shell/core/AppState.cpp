// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/core/AppState.h"

// Hands the key file path on to the secret store.
AppState::AppState(const DataPaths& dataPaths, const QString& secretKeyFile)
    : paths(dataPaths)
    , secrets(secretKeyFile)
{}
