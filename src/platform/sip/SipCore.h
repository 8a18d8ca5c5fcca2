// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <linphone++/linphone.hh>

#include <memory>

// The liblinphone core of one of the program's SIP user agents (the telephone line, the IP
// phone), made and ended the same way for each.

// A core that keeps its files in `workFolder` and loads media plugins from a folder of ours that
// holds none: the system's plugin folder has plugins built for Qt 5, which must not come into
// this Qt 6 program. The UDP port (-1: one the system chooses) is in the configuration the core is
// made with, so that it never opens the usual SIP port on the way; it keeps no database (call
// history and messages are the program's own business). Not started yet.
std::shared_ptr<linphone::Core>
MakeSipCore(const QString& workFolder, int udpPort,
            const std::shared_ptr<linphone::CoreListener>& listener);

// Listens on the UDP port only (0: not at all, -1: one the system chooses); false when the port
// cannot be had.
bool ListenOnSipPort(linphone::Core& core, int udpPort);

// Lets what the calls left run out (a few rounds of the core), then stops the core.
void StopSipCore(const std::shared_ptr<linphone::Core>& core,
                 const std::shared_ptr<linphone::CoreListener>& listener);
