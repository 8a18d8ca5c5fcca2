// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Keeps a test's files in one temporary directory and resolves relative names against it; tmp is
// made at once because paths() names it as the temporary folder.
TestDataFolder::TestDataFolder()
{
    QDir(m_dir.path()).mkdir(QStringLiteral("tmp"));
}

DataPaths TestDataFolder::paths() const
{
    return DataPaths::forFolder(m_dir.path(), m_dir.filePath(QStringLiteral("tmp")));
}

QString TestDataFolder::write(const QString& relative, const QByteArray& content) const
{
    const QString full = m_dir.filePath(relative);
    // Opening a QFile makes no folders, so the parent has to be there first.
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return full;
}

QByteArray TestDataFolder::read(const QString& relative) const
{
    QFile file(m_dir.filePath(relative));
    // A missing file reads as empty; exists() tells the two apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TestDataFolder::exists(const QString& relative) const
{
    return QFileInfo::exists(m_dir.filePath(relative));
}
