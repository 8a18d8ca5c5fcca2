// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Processes.h"

#include <QProcess>

void StopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}
