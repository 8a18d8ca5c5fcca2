// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths/DataPaths.h"

#include "platform/files/FileUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

DataPaths DataPaths::forFolder(const QString& appFolder, const QString& tempFolder)
{
    DataPaths p;
    p.AppFolder = WithTrailingSlash(QDir::cleanPath(appFolder));
    p.TempFolder = WithTrailingSlash(QDir::cleanPath(tempFolder));

    p.SkinsFolder = p.AppFolder + QStringLiteral("Skins/");
    p.TelFolder = p.AppFolder + QStringLiteral("TEL/");
    p.FaxFolder = p.AppFolder + QStringLiteral("FAX/");
    p.FaxInFolder = p.FaxFolder + QStringLiteral("IN/");
    p.FaxOutFolder = p.FaxFolder + QStringLiteral("OUT/");
    p.MailFolder = p.AppFolder + QStringLiteral("MAIL/");
    p.BaseFolder = p.AppFolder + QStringLiteral("BASE/");
    p.DictFolder = p.AppFolder + QStringLiteral("DICT/");
    p.WavFolder = p.AppFolder + QStringLiteral("WAV/");

    p.IniFile = p.AppFolder + QStringLiteral("dvorlin.ini");
    p.CfgTable = p.AppFolder + QStringLiteral("dvorlin.dbf");
    p.MailCfgTable = p.AppFolder + QStringLiteral("mailcfg.dbf");
    p.IcqList = p.AppFolder + QStringLiteral("dvorlin.icq");
    p.StationList = p.AppFolder + QStringLiteral("dvorlin.fm");
    p.CameraImage = p.AppFolder + QStringLiteral("Image.bmp");

    p.ContactTable = p.BaseFolder + QStringLiteral("contact.dbf");
    p.TaskTable = p.BaseFolder + QStringLiteral("task.dbf");
    p.EventTable = p.BaseFolder + QStringLiteral("event.dbf");
    p.NotebookFile = p.BaseFolder + QStringLiteral("notebook.rtf");
    p.PingTable = p.BaseFolder + QStringLiteral("ping.dbf");
    p.PongTable = p.BaseFolder + QStringLiteral("pong.dbf");
    p.PongIndex = p.BaseFolder + QStringLiteral("pong.ntx");
    p.CategoryTable = p.DictFolder + QStringLiteral("category.dbf");
    p.ProjectTable = p.DictFolder + QStringLiteral("project.dbf");

    p.EventIndex = p.TempFolder + QStringLiteral("event.ntx");
    p.TaskIndex = p.TempFolder + QStringLiteral("task.ntx");
    p.ContactIndex = p.TempFolder + QStringLiteral("contact.ntx");
    return p;
}

void DataPaths::createStartupFolders() const
{
    if (QDir().mkpath(TempFolder))
        QFile::setPermissions(TempFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    for (const QString* folder : {&TelFolder, &FaxFolder, &FaxInFolder, &FaxOutFolder, &BaseFolder,
                                  &DictFolder, &WavFolder})
        QDir().mkdir(*folder);
}

QString UserTempFolder()
{
    // Qt makes the runtime folder the user's own (0700) when the session does not provide one.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/MyDvorlin");
}

QString ResolveAppFolder(const QString& programFolder, const QString& shippedDataFolder,
                         const QString& userDataFolder)
{
    if (QFileInfo(programFolder).isWritable())
        return WithTrailingSlash(programFolder);
    if (!QFileInfo::exists(userDataFolder)) {
        QDir().mkpath(userDataFolder);
        CopyMissingFiles(shippedDataFolder, userDataFolder);
    }
    return WithTrailingSlash(userDataFolder);
}

bool CopyMissingFiles(const QString& sourceFolder, const QString& targetFolder)
{
    // Absolute paths throughout: a relative source would leave its own name in every path.
    const QDir source(QFileInfo(sourceFolder).absoluteFilePath());
    const QDir target(QFileInfo(targetFolder).absoluteFilePath());
    bool allCopied = true;
    QDirIterator it(source.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = target.filePath(source.relativeFilePath(from));
        if (QFileInfo::exists(to))
            continue;
        QDir().mkpath(QFileInfo(to).path());
        allCopied = QFile::copy(from, to) && allCopied;
    }
    return allCopied;
}
