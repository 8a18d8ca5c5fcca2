// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SkinCatalog.h"

#include "platform/ini/IniFile.h"

#include "platform/text/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QList<SkinInfo> ListSkins(const QString& skinsFolder)
{
    QList<SkinInfo> skins;
    const QDir folder(skinsFolder);
    if (!folder.exists())
        return skins;
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (entry.isDir()) {
            const QString sheet = entry.filePath() + QStringLiteral("/skin.qss");
            if (QFileInfo(sheet).isFile())
                skins.append({entry.fileName(), sheet, false});
        } else if (entry.suffix().compare(QStringLiteral("qss"), Qt::CaseInsensitive) == 0) {
            skins.append({entry.completeBaseName(), entry.filePath(), true});
        }
    }
    std::sort(skins.begin(), skins.end(), [](const SkinInfo& a, const SkinInfo& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return skins;
}

QString LoadSkinStyleSheet(const SkinInfo& skin, QString* error)
{
    QFile file(skin.styleSheetPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QString sheet = DecodeText(file.readAll());
    const QDir base = QFileInfo(skin.styleSheetPath).dir();
    static const QRegularExpression url(QStringLiteral("url\\(\\s*['\"]?([^'\")]+?)['\"]?\\s*\\)"));
    QString resolved;
    qsizetype last = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const auto match = it.next();
        const QString target = match.captured(1);
        resolved += sheet.mid(last, match.capturedStart() - last);
        if (target.startsWith(u':') || QFileInfo(target).isAbsolute())
            resolved += match.captured(0);
        else
            resolved += QStringLiteral("url(\"%1\")").arg(base.absoluteFilePath(target));
        last = match.capturedEnd();
    }
    resolved += sheet.mid(last);
    return resolved;
}

QString SavedSkinStyleSheet(const QString& skinsFolder, const QString& iniFile)
{
    const IniFile ini(iniFile);
    if (!ini.readBool(QStringLiteral("SKINS"), QStringLiteral("CHECK"), true))
        return {};
    const QString name =
        ini.readString(QStringLiteral("SKINS"), QStringLiteral("NAME"), QStringLiteral("Retro"));
    for (const SkinInfo& skin : ListSkins(skinsFolder)) {
        if (skin.name == name)
            return LoadSkinStyleSheet(skin);
    }
    return {};
}
