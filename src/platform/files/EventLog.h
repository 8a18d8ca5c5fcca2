// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A text from outside (a caller's name, a peer's reason) made fit for one line of a log: control
// characters and line separators become spaces, and it is cut at `longest` characters.
QString OneLogLine(const QString& text, int longest = 200);

// Appends "yyyy-MM-dd HH:mm:ss<tab>text" (the program's clock; the text made one line of at most
// 1000 characters) to an event log of the program's; false when the file cannot be written, the
// line then going to the program's warnings.
bool AppendEventLine(const QString& file, const QString& text);
