// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/engine/DirectorySettings.h"

#include "platform/ini/IniFile.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kSection = QStringLiteral("RADIO");
const QString kKey = QStringLiteral("DIRECTORY");

} // namespace

DirectorySettings::DirectorySettings(const QString& iniFile, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    const IniFile ini(m_iniFile);
    DirectoryValues read;
    read.directory = ini.readString(kSection, kKey).trimmed();
    setRead(read);
    // The site the splash names, so that the directory's keepers know whom to ask.
    const QString site = ini.readString(QStringLiteral("ABOUT"), QStringLiteral("SITE"),
                                        QStringLiteral("https://mydvorlin.example.org"));
    m_userAgent =
        QByteArrayLiteral("MyDvorlin/" MYDVORLIN_VERSION " (+") + site.simplified().toUtf8() + ')';
}

bool DirectorySettings::isOff() const
{
    return values().directory.trimmed() == u"-";
}

bool DirectorySettings::findsServers() const
{
    return values().directory.trimmed().isEmpty();
}

QStringList DirectorySettings::servers() const
{
    QStringList servers;
    if (isOff())
        return servers;
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    for (const QString& part : values().directory.split(separators, Qt::SkipEmptyParts)) {
        const QUrl url(part, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
            continue;
        // The paths of the API are put after it: "http://host:port/" would ask for "//json/...".
        QString server = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
        while (server.endsWith(u'/'))
            server.chop(1);
        servers << server;
    }
    return servers;
}

bool DirectorySettings::save(QString* error)
{
    return IniFile(m_iniFile).writeString(kSection, kKey, values().directory, error);
}
