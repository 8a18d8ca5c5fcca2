// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

// The program speaks Russian whatever the environment says: Qt's own Russian translations
// (standard dialogs, message box buttons, the calendar) are loaded into the application, and
// dates, times and numbers take the Russian form ("1500,50"). False when the translations are
// not installed; the locale is set either way.
bool UseRussian(QCoreApplication& app);
