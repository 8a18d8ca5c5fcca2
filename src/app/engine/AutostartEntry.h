// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The entry that starts the program when the user logs in: a desktop entry in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), made from the
// program's installed desktop entry, which starts the program file given here with
// "--minimized" (to the tray, without the splash).
class AutostartEntry {
public:
    // `program` is the program file to start; `installedEntry` the installed desktop entry the
    // autostart entry is made from (a program run from its build folder has none: the entry is
    // then made from scratch).
    AutostartEntry(QString program, QString installedEntry);

    // The installed desktop entry beside a program installed as bin/mydvorlin.
    static QString InstalledEntryFor(const QString& program);
    // The autostart entry's file.
    static QString EntryPath();

    // Whether the program starts at login: the entry is there and not hidden.
    bool present() const;
    // Writes the entry (through a temporary file); false with the reason.
    bool write(QString* error) const;
    // Removes the entry; a missing entry is no error.
    bool remove(QString* error) const;

    // What write() puts in the file.
    QByteArray contents() const;

    // The program file and its argument as an Exec value (quoted and escaped as the desktop
    // entry rules ask, for a path with blanks, quotes or "%" in it).
    static QString ExecLine(const QString& program);

private:
    QString m_program;
    QString m_installedEntry;
};
