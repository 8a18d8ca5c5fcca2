// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// Skins are Qt style sheets in the folder Skins/: either a file NAME.qss, or a folder NAME/
// holding skin.qss and the pictures it names.
struct SkinInfo {
    QString name;
    QString styleSheetPath;
    bool packed = false; // a single .qss file rather than a folder
};

// The skins found in the folder, by name (letter case ignored).
QList<SkinInfo> ListSkins(const QString& skinsFolder);

// The style sheet of a skin, with the addresses of its pictures made absolute so that they
// are found wherever the program runs. Empty, with the reason, when it cannot be read.
QString LoadSkinStyleSheet(const SkinInfo& skin, QString* error = nullptr);

// The style sheet of the skin the settings file names (section SKINS: NAME, default "Retro";
// CHECK, default on), or empty when the skin engine is off or no skin has that name; for the
// windows that come up before the skins page.
QString SavedSkinStyleSheet(const QString& skinsFolder, const QString& iniFile);
