// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class Prompter;
class TMyDvorlin;

// The program from start to end: one copy at a time, the splash, the main window and its
// start-up, the message loop. Returns 0 in every case. A prompter may be given (a test build
// answers its boxes itself); `running` is called once the main window is up.
int RunProgram(int argc, char* argv[], Prompter* prompter = nullptr,
               const std::function<void(TMyDvorlin&)>& running = {});
