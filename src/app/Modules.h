// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Module.h"

#include <memory>
#include <vector>

class AppState;
class Services;

// Every subsystem of the program, in the order their pages and steps are taken.
std::vector<std::unique_ptr<Module>> MakeModules(AppState& state, Services& services);
