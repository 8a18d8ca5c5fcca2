// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A question no test said to expect fails the run at once: inside a test function that
// function fails with `what`; outside one (before the tests start, after they end) the
// program stops with `what` on its error output.
void FailUnexpectedQuestion(const QString& what);
