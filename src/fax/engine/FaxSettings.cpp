// SPDX-License-Identifier: GPL-3.0-or-later
#include "fax/engine/FaxSettings.h"

#include "platform/ini/IniFile.h"

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("FAX");

QString WithSlash(QString folder)
{
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder;
}

// A number stored as text: the default when it is none.
int StoredNumber(const IniFile& ini, const QString& key, int defaultValue)
{
    bool ok = false;
    const int value = ini.readString(kSection, key).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

QString FlagKey(int bit)
{
    return QStringLiteral("cfBox%1FaxPage").arg(bit + 1);
}

} // namespace

FaxSettings::FaxSettings(const QString& iniFile, const QString& inFolder, const QString& outFolder,
                         QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    const IniFile ini(m_iniFile);
    FaxValues read;
    read.stationId = ini.readString(kSection, QStringLiteral("sfStationID"), read.stationId);
    read.modemInit = ini.readString(kSection, QStringLiteral("sfModemInit"), read.modemInit);
    read.connectedInit = ini.readString(kSection, QStringLiteral("sfATX3D"), read.connectedInit);
    read.header = ini.readString(kSection, QStringLiteral("sfHeader"), read.header);
    read.dialAttempts = StoredNumber(ini, QStringLiteral("sfDialAttempts"), read.dialAttempts);
    read.retryWait = StoredNumber(ini, QStringLiteral("sfRetryWait"), read.retryWait);
    read.enhancedText = ini.readBool(kSection, QStringLiteral("sfEnhText"), false);
    read.receiveInit = ini.readString(kSection, QStringLiteral("rfModemInit"), read.receiveInit);
    read.nameStyle = std::clamp(ini.readInteger(kSection, QStringLiteral("rfNameStyle"), 0), 0, 1);
    setRead(read);
    m_outFolder = WithSlash(ini.readString(kSection, QStringLiteral("sfDirectory"), outFolder));
    m_inFolder = WithSlash(ini.readString(kSection, QStringLiteral("rfDirectory"), inFolder));
}

bool FaxSettings::save(QString* error)
{
    IniFile ini(m_iniFile);
    const FaxValues& now = values();
    return ini.writeString(kSection, QStringLiteral("sfStationID"), now.stationId, error) &&
           ini.writeString(kSection, QStringLiteral("sfModemInit"), now.modemInit, error) &&
           ini.writeString(kSection, QStringLiteral("sfATX3D"), now.connectedInit, error) &&
           ini.writeString(kSection, QStringLiteral("sfHeader"), now.header, error) &&
           ini.writeString(kSection, QStringLiteral("sfDialAttempts"),
                           QString::number(now.dialAttempts), error) &&
           ini.writeString(kSection, QStringLiteral("sfRetryWait"), QString::number(now.retryWait),
                           error) &&
           ini.writeBool(kSection, QStringLiteral("sfEnhText"), now.enhancedText, error) &&
           ini.writeString(kSection, QStringLiteral("rfModemInit"), now.receiveInit, error) &&
           ini.writeInteger(kSection, QStringLiteral("rfNameStyle"), now.nameStyle, error);
}

FaxConvertOptions ConvertValues::options() const
{
    FaxConvertOptions options;
    options.highResolution = resolution == 1;
    options.wide = width == 1;
    options.scaling = scaling;
    options.centered = position == 0;
    options.smallFont = font == 1;
    options.enhancedFont = enhancedFont;
    return options;
}

ConvertSettings::ConvertSettings(const QString& iniFile, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    const IniFile ini(m_iniFile);
    ConvertValues read;
    read.resolution =
        std::clamp(ini.readInteger(kSection, QStringLiteral("cfResolution"), 0), 0, 1);
    read.width = std::clamp(ini.readInteger(kSection, QStringLiteral("cfWidth"), 0), 0, 1);
    read.scaling = std::clamp(ini.readInteger(kSection, QStringLiteral("cfScaling"), 1), 0, 2);
    read.position = std::clamp(ini.readInteger(kSection, QStringLiteral("Position"), 1), 0, 1);
    read.font = std::clamp(ini.readInteger(kSection, QStringLiteral("cfFont"), 0), 0, 1);
    read.enhanced = ini.readBool(kSection, QStringLiteral("cfEnhTextBox"), true);
    for (int bit = 0; bit < 3; ++bit)
        read.pageFlags[bit] = ini.readBool(kSection, FlagKey(bit), false);
    setRead(read);
}

void ConvertSettings::showPageFlags(int flags)
{
    change([flags](ConvertValues& values) {
        for (int bit = 0; bit < 3; ++bit)
            values.pageFlags[bit] = flags & (1 << bit);
    });
}

bool ConvertSettings::save(QString* error)
{
    IniFile ini(m_iniFile);
    const ConvertValues& now = values();
    bool ok = ini.writeInteger(kSection, QStringLiteral("cfResolution"), now.resolution, error) &&
              ini.writeInteger(kSection, QStringLiteral("cfWidth"), now.width, error) &&
              ini.writeInteger(kSection, QStringLiteral("cfScaling"), now.scaling, error) &&
              ini.writeInteger(kSection, QStringLiteral("Position"), now.position, error) &&
              ini.writeInteger(kSection, QStringLiteral("cfFont"), now.font, error) &&
              ini.writeBool(kSection, QStringLiteral("cfEnhTextBox"), now.enhanced, error);
    for (int bit = 0; bit < 3 && ok; ++bit)
        ok = ini.writeBool(kSection, FlagKey(bit), now.pageFlags[bit], error);
    return ok;
}
