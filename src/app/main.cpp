// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Program.h"

// Passes the arguments to RunProgram and exits with its result.
int main(int argc, char* argv[])
{
    return RunProgram(argc, argv);
}
