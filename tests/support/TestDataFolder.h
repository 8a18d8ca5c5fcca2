// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/paths/DataPaths.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A data folder of its own for one test, removed with it. Holds exactly the files the test
// writes; paths() gives the program's names inside it (its temporary folder is inside too).
class TestDataFolder {
public:
    TestDataFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    DataPaths paths() const;

    // Writes a file (making its folders) and returns its full path.
    QString write(const QString& relative, const QByteArray& content) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};
