// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The settings file. Every call opens the file, reads or writes one key and closes it again,
// so each write reaches the disk at once and nothing is cached between uses.
//
// - A missing key gives the caller's default; a key present with an empty value gives "".
// - Integers are written in decimal; truth values as 1 or 0, read as true for anything but 0.
// - Section and key names match without regard to letter case and keep their spelling.
// - Where a key occurs twice in a section, the first occurrence counts (and is the one written).
// - The file is UTF-8; a file that is not valid UTF-8 is read as Windows-1251 and is written
//   back as UTF-8 at the next write.
// - A missing file reads as empty and is created by the first write. Each write replaces the
//   whole file through a temporary file and a rename, so a crash never leaves half a file.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    bool sectionExists(const QString& section) const;

    // Each returns false, with the reason in *error when given, if the file cannot be written,
    // or if a name could not be read back as written (a line break, blanks at either end, a ']'
    // in a section's name; in a key's an '=', or '[' or ';' first, or no name at all) and the
    // file is left as it was.
    bool writeString(const QString& section, const QString& key, const QString& value,
                     QString* error = nullptr);
    bool writeInteger(const QString& section, const QString& key, int value,
                      QString* error = nullptr);
    bool writeBool(const QString& section, const QString& key, bool value,
                   QString* error = nullptr);

private:
    QString m_path;
};
