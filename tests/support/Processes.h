// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QProcess;

// Ends a server a test started: SIGTERM and up to 5 s to finish (servers write their state on
// the way out), then SIGKILL.
void StopProcess(QProcess& process);
