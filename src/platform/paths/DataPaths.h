// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every folder and file of the program's data, computed once at start-up. Folder paths end
// with "/".
struct DataPaths {
    QString AppFolder;
    QString TempFolder;

    QString SkinsFolder;
    QString TelFolder;
    QString FaxFolder;
    QString FaxInFolder;
    QString FaxOutFolder;
    QString MailFolder;
    QString BaseFolder;
    QString DictFolder;
    QString WavFolder;

    QString IniFile;      // dvorlin.ini
    QString CfgTable;     // dvorlin.dbf
    QString MailCfgTable; // mailcfg.dbf
    QString IcqList;      // dvorlin.icq
    QString StationList;  // dvorlin.fm
    QString CameraImage;  // Image.bmp

    QString ContactTable;  // BASE/contact.dbf
    QString TaskTable;     // BASE/task.dbf
    QString EventTable;    // BASE/event.dbf
    QString NotebookFile;  // BASE/notebook.rtf, the default notebook
    QString PingTable;     // BASE/ping.dbf
    QString PongTable;     // BASE/pong.dbf
    QString PongIndex;     // BASE/pong.ntx
    QString CategoryTable; // DICT/category.dbf
    QString ProjectTable;  // DICT/project.dbf

    QString EventIndex; // temporary sort indexes in TempFolder
    QString TaskIndex;
    QString ContactIndex;

    static DataPaths forFolder(const QString& appFolder, const QString& tempFolder);

    // Creates whichever of these is missing, in this order: the temporary folder (for the user
    // alone), TEL/, FAX/, FAX/IN/, FAX/OUT/, BASE/, DICT/, WAV/. A folder that cannot be made is
    // not reported: the file operations that need it fail later with their own message.
    void createStartupFolders() const;
};

// The folder of the program's temporary files: one of the user's own, in the user's runtime
// folder, never a fixed name in the shared /tmp where another user could plant a file or link.
QString UserTempFolder();

// The data folder: the program's own folder when it is writable (the build output or a
// portable copy); otherwise (installed system-wide) the user's data folder, into which the
// shipped data is copied the first time.
QString ResolveAppFolder(const QString& programFolder, const QString& shippedDataFolder,
                         const QString& userDataFolder);

// Copies every file of the source tree that the target tree lacks; existing files are kept.
bool CopyMissingFiles(const QString& sourceFolder, const QString& targetFolder);
