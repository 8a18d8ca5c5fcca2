// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Initialises libgcrypt once per process; every user of the library calls this first.
void EnsureGcrypt();
