// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipcall/engine/VoipSettings.h"

#include "platform/ini/IniFile.h"

namespace {

// Loads the SIP port from the settings file on construction and writes it back on save. Video and
// preview are neither read nor written here, so a new object starts them from the defaults in
// VoipValues.
const QString kSection = QStringLiteral("VOIP");
const QString kPort = QStringLiteral("SipPort");

} // namespace

VoipSettings::VoipSettings(const QString& iniFile, QObject* parent)
    : SettingsAreaOf(parent)
    , m_iniFile(iniFile)
{
    VoipValues read;
    // Without a file name the default port, 5062, stands.
    if (!m_iniFile.isEmpty())
        read.sipPort = IniFile(m_iniFile).readInteger(kSection, kPort, kDefaultSipPort);
    setRead(read);
}

bool VoipSettings::save(QString* error)
{
    if (m_iniFile.isEmpty()) {
        *error = QStringLiteral("Настройки VoIP некуда записать.");
        return false;
    }
    return IniFile(m_iniFile).writeInteger(kSection, kPort, values().sipPort, error);
}
