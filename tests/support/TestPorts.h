// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A free UDP and TCP port on 127.0.0.1, as far as one can tell before using it, never the
// same twice in a process, and from a range no program takes ports from by itself.
int FreeLocalPort();
