// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPrinter;

// Prints a fax file, one fax page per sheet, each with the header "FILE: " and the file's name
// and the footer "PAGE: n of m", in the printer's page range. False with the reason in *error.
bool PrintFax(QPrinter& printer, const QString& file, QString* error);
