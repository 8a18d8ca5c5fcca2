// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What an error number of the system says, in Russian: the program runs with the C locale, in
// which the system's own texts are English. A number without a text of ours keeps the
// system's text after its number.
QString SystemErrorText(int error);
